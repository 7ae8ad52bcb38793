import { signedIn } from "./base";

const HOUR = 60 * 60 * 1000;

function fixtureNotifications(now: number) {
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

export const notifications = signedIn.notifications.router({
  unreadCount: signedIn.notifications.unreadCount.handler(({ context }) => ({
    count: fixtureNotifications(context.store.now()).filter((item) => !item.isRead).length,
  })),
  listWithUnread: signedIn.notifications.listWithUnread.handler(({ input, context }) => {
    const items = fixtureNotifications(context.store.now());
    return {
      items: items.slice(0, input?.limit ?? items.length),
      unreadCount: items.filter((item) => !item.isRead).length,
    };
  }),
});
