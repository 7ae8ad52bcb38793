// Schemas several domains share. Dates travel as Date values: the wire form
// keeps their type, and readers turn them into ISO text where they need it.
import { z } from "zod";

export const idSchema = z.string().min(1);

export const pageMetaSchema = z.object({
  page: z.number().int().min(1),
  pageCount: z.number().int().min(0),
  limit: z.number().int().min(1),
  total: z.number().int().min(0),
});
export type PageMeta = z.infer<typeof pageMetaSchema>;

export const countSchema = z.object({ count: z.number().int().min(0) });

export const okSchema = z.object({ ok: z.boolean() });
