import { oc } from "@orpc/contract";
import { z } from "zod";
import { idSchema, pageMetaSchema } from "./shared";

export const kbCategorySchema = z.object({ id: idSchema, name: z.string() });
export type KbCategory = z.infer<typeof kbCategorySchema>;

export const kbTagSchema = z.object({ id: idSchema, name: z.string() });

export const kbArticleCardSchema = z.object({
  id: idSchema,
  title: z.string(),
  excerpt: z.string().nullable(),
  categoryId: z.string().nullable(),
  tags: z.array(kbTagSchema),
  isPinned: z.boolean(),
});
export type KbArticleCard = z.infer<typeof kbArticleCardSchema>;

export const kbArticleSchema = z.object({
  id: idSchema,
  title: z.string(),
  excerpt: z.string().nullable(),
  categoryName: z.string().nullable(),
  tags: z.array(kbTagSchema),
  isPinned: z.boolean(),
  content: z.string(),
});
export type KbArticle = z.infer<typeof kbArticleSchema>;

export const kbArticlesPageInputSchema = z.object({
  category: z.string().min(1).optional(),
  search: z.string().min(1).optional(),
  page: z.number().int().min(1).optional(),
  limit: z.number().int().min(1).max(100).optional(),
});
export type KbArticlesPageInput = z.infer<typeof kbArticlesPageInputSchema>;

export const portalKnowledgeBase = {
  listCategories: oc.output(z.array(kbCategorySchema)),
  listArticlesPage: oc
    .input(kbArticlesPageInputSchema)
    .output(z.object({ items: z.array(kbArticleCardSchema), meta: pageMetaSchema })),
  getArticle: oc.input(z.object({ id: idSchema })).output(kbArticleSchema),
};
