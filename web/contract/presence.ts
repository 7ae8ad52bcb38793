import { oc } from "@orpc/contract";
import { z } from "zod";
import { okSchema } from "./shared";

// Only whole seconds since the last keyboard or mouse input travel; the
// server keeps the latest report alone.
export const presenceReportSchema = z.object({ idleSeconds: z.number().int().min(0) });
export type PresenceReport = z.infer<typeof presenceReportSchema>;

export const presence = {
  report: oc.input(presenceReportSchema).output(okSchema),
};
