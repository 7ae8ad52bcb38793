import { oc } from "@orpc/contract";
import { z } from "zod";
import { countSchema, idSchema, okSchema } from "./shared";

export const serverNotificationSchema = z.object({
  id: idSchema,
  userId: idSchema,
  type: z.string(),
  title: z.string(),
  message: z.string().nullish(),
  link: z.string().nullish(),
  isRead: z.boolean(),
  readAt: z.date().nullable(),
  createdAt: z.date().nullable(),
});
export type ServerNotification = z.infer<typeof serverNotificationSchema>;

export const notifications = {
  unreadCount: oc.output(countSchema),
  listWithUnread: oc
    .input(z.object({ limit: z.number().int().min(1).max(200).optional() }).optional())
    .output(z.object({ items: z.array(serverNotificationSchema), unreadCount: z.number().int().min(0) })),
  markAsRead: oc.input(z.object({ notificationId: idSchema })).output(okSchema),
  markAllAsRead: oc.output(okSchema),
};
