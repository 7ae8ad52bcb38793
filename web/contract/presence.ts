import { oc } from "@orpc/contract";
import { z } from "zod";
import { okSchema } from "./shared";

export const presence = {
  report: oc.input(z.object({ idleSeconds: z.number().int().min(0) })).output(okSchema),
};
