import type { ServerNotification } from "../../../web/contract/notifications";
import type { Store } from "../store";
import { notFound, signedIn } from "./base";
import { perStore } from "./per-store";

const HOUR = 60 * 60 * 1000;

function seedNotifications(now: number): ServerNotification[] {
  return [
    {
      id: "ntf_1",
      userId: "usr_ayse",
      type: "task_assigned",
      title: "Yeni görev atandı",
      message: "Kadıköy çekimi için ekipman listesi hazırlanmalı.",
      link: "/tasks/tsk_101",
      isRead: false,
      readAt: null,
      createdAt: new Date(now - 2 * HOUR),
    },
    {
      id: "ntf_2",
      userId: "usr_ayse",
      type: "approval_requested",
      title: "Onay bekleyen teslim",
      message: "Moda Kafe tanıtım videosu onayınızı bekliyor.",
      link: null,
      isRead: false,
      readAt: null,
      createdAt: new Date(now - 26 * HOUR),
    },
    {
      id: "ntf_3",
      userId: "usr_ayse",
      type: "comment",
      title: "Yeni yorum",
      message: null,
      link: null,
      isRead: true,
      readAt: new Date(now - 40 * HOUR),
      createdAt: new Date(now - 48 * HOUR),
    },
  ];
}

// The user's notifications, newest first; marking changes them for later calls.
const inbox = perStore((store) => seedNotifications(store.now()));

export interface NewNotification {
  type?: string;
  title: string;
  message?: string | null;
  link?: string | null;
}

// For tests and local runs: a notification that arrives now, unread, at the top.
export function addNotification(store: Store, fields: NewNotification): ServerNotification {
  const item: ServerNotification = {
    id: store.nextId("ntf"),
    userId: "usr_ayse",
    type: fields.type ?? "system",
    title: fields.title,
    message: fields.message ?? null,
    link: fields.link ?? null,
    isRead: false,
    readAt: null,
    createdAt: new Date(store.now()),
  };
  inbox(store).unshift(item);
  return item;
}

export const notifications = signedIn.notifications.router({
  unreadCount: signedIn.notifications.unreadCount.handler(({ context }) => ({
    count: inbox(context.store).filter((item) => !item.isRead).length,
  })),
  listWithUnread: signedIn.notifications.listWithUnread.handler(({ input, context }) => {
    const items = inbox(context.store);
    return {
      items: items.slice(0, input?.limit ?? items.length),
      unreadCount: items.filter((item) => !item.isRead).length,
    };
  }),
  markAsRead: signedIn.notifications.markAsRead.handler(({ input, context }) => {
    const item = inbox(context.store).find((entry) => entry.id === input.notificationId);
    if (!item) throw notFound("Bildirim");
    if (!item.isRead) {
      item.isRead = true;
      item.readAt = new Date(context.store.now());
    }
    return { ok: true };
  }),
  markAllAsRead: signedIn.notifications.markAllAsRead.handler(({ context }) => {
    for (const item of inbox(context.store)) {
      if (item.isRead) continue;
      item.isRead = true;
      item.readAt = new Date(context.store.now());
    }
    return { ok: true };
  }),
});
