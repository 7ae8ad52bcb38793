import { oc } from "@orpc/contract";
import { z } from "zod";
import { idSchema } from "./shared";

export const profileSchema = z.object({
  id: idSchema,
  identity: z.object({ id: idSchema }),
  name: z.string(),
  email: z.string(),
  image: z.string().nullish(),
  roles: z.array(z.object({ roleName: z.string() })),
});
export type ProfileResult = z.infer<typeof profileSchema>;

export const profile = {
  me: oc.output(profileSchema),
};
