import { oc } from "@orpc/contract";
import { z } from "zod";
import { countSchema, idSchema } from "./shared";

export const whatsappLastMessageSchema = z.object({
  content: z.string().nullable(),
  direction: z.string(),
  status: z.string().nullable(),
});

export const whatsappConversationSchema = z.object({
  id: idSchema,
  contactName: z.string(),
  customerName: z.string().nullable(),
  customerId: z.string().nullable(),
  waPhone: z.string(),
  lastMessageAt: z.string().nullable(),
  sessionActive: z.boolean(),
  isOptedIn: z.boolean(),
  lastMessage: whatsappLastMessageSchema.nullable(),
  unreadCount: z.number().int().min(0),
});
export type ServerWhatsappConversation = z.infer<typeof whatsappConversationSchema>;

export const whatsappMessageSchema = z.object({
  id: idSchema,
  direction: z.string(),
  messageType: z.string(),
  templateName: z.string().nullable(),
  content: z.string().nullable(),
  status: z.string().nullable(),
  createdAt: z.string().nullable(),
  taskId: z.string().nullable(),
  taskTitle: z.string().nullable(),
});
export type WhatsappMessage = z.infer<typeof whatsappMessageSchema>;

export const whatsappThreadSchema = z.object({
  conversation: whatsappConversationSchema.extend({ lastCustomerMessageAt: z.string().nullable() }),
  messages: z.array(whatsappMessageSchema),
});
export type WhatsappThread = z.infer<typeof whatsappThreadSchema>;

export const whatsapp = {
  unreadCount: oc.output(countSchema),
  listConversations: oc.output(z.array(whatsappConversationSchema)),
  getConversationMessages: oc.input(z.object({ conversationId: idSchema })).output(whatsappThreadSchema),
  sendReply: oc
    .input(z.object({ conversationId: idSchema, message: z.string().trim().min(1).max(4096) }))
    .output(whatsappMessageSchema),
};
