import { oc } from "@orpc/contract";
import { z } from "zod";
import { okSchema } from "./shared";

export const feedbackCategorySchema = z.enum(["bug", "feature_request", "question", "not_working"]);
export type FeedbackCategory = z.infer<typeof feedbackCategorySchema>;
export const feedbackPrioritySchema = z.enum(["low", "medium", "high", "urgent"]);
export type FeedbackPriority = z.infer<typeof feedbackPrioritySchema>;

export const feedbackClientContextSchema = z.object({
  route: z.string().optional(),
  app_version: z.string().optional(),
  environment: z.string(),
  viewport: z.string(),
  device_pixel_ratio: z.number(),
  color_scheme: z.enum(["dark", "light"]),
  locale: z.string(),
  timezone: z.string(),
});
export type FeedbackContext = z.infer<typeof feedbackClientContextSchema>;

const clientFields = {
  os: z.string(),
  browser: z.string(),
  screen_resolution: z.string(),
  client_context: feedbackClientContextSchema,
};

export const feedbackAnalysisSchema = z.object({
  title: z.string(),
  description: z.string(),
  category: feedbackCategorySchema,
  priority: feedbackPrioritySchema,
  original_text: z.string(),
});
export type FeedbackAnalysis = z.infer<typeof feedbackAnalysisSchema>;

export const feedback = {
  analyze: oc.input(z.object({ text: z.string().trim().min(1).max(5000), ...clientFields })).output(feedbackAnalysisSchema),
  submit: oc
    .input(
      z.object({
        title: z.string().min(1),
        description: z.string(),
        original_text: z.string(),
        category: feedbackCategorySchema,
        priority: feedbackPrioritySchema,
        submitter_name: z.string().min(1).optional(),
        submitter_email: z.string().min(1).optional(),
        ...clientFields,
      }),
    )
    .output(okSchema),
};
