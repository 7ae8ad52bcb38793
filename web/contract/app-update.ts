import { oc } from "@orpc/contract";
import { z } from "zod";

export const updatePolicySchema = z.object({
  version: z.string(),
  minVersion: z.string(),
  releaseNotes: z.string(),
  forceUpdate: z.boolean(),
});
export type UpdatePolicy = z.infer<typeof updatePolicySchema>;

export const appUpdate = {
  // Asked signed in or not.
  check: oc
    .input(z.object({ platform: z.enum(["windows", "macos", "linux"]).optional(), target: z.string().optional() }).optional())
    .output(updatePolicySchema),
};
