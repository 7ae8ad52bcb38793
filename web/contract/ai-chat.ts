import { oc } from "@orpc/contract";
import { z } from "zod";
import { idSchema, okSchema } from "./shared";

export const aiConversationSummarySchema = z.object({
  id: idSchema,
  title: z.string(),
  model: z.string(),
  updatedAt: z.string(),
});
export type AiConversationSummary = z.infer<typeof aiConversationSummarySchema>;

export const aiStoredMessageSchema = z.object({
  id: idSchema,
  // user, assistant, or roles the page does not show (system, tool)
  role: z.string(),
  content: z.string().nullable(),
});
export type AiStoredMessage = z.infer<typeof aiStoredMessageSchema>;

export const aiConversationSchema = z.object({
  conversation: z.object({ id: idSchema, title: z.string(), model: z.string() }),
  messages: z.array(aiStoredMessageSchema),
});
export type AiConversation = z.infer<typeof aiConversationSchema>;

export const aiChat = {
  listConversations: oc.output(z.array(aiConversationSummarySchema)),
  getConversation: oc.input(z.object({ id: idSchema })).output(aiConversationSchema),
  createConversation: oc.input(z.object({ model: z.string().min(1) })).output(z.object({ id: idSchema })),
  updateConversation: oc
    .input(
      z.union([
        z.object({ id: idSchema, model: z.string().min(1) }),
        z.object({ id: idSchema, title: z.string().trim().min(1).max(200) }),
      ]),
    )
    .output(okSchema),
  removeConversation: oc.input(z.object({ id: idSchema })).output(okSchema),
};
