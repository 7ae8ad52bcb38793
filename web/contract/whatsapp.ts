import { oc } from "@orpc/contract";
import { countSchema } from "./shared";

export const whatsapp = {
  unreadCount: oc.output(countSchema),
};
