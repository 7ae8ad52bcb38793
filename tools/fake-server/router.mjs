// The remote procedures the desktop client calls from its start-up, shell and
// background hooks, with fixture data.
import { ORPCError, os } from "@orpc/server";

const HOUR = 60 * 60 * 1000;

function fixtureNotifications(now) {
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

export function createRouter({ user, userForAuthorization, now = () => Date.now() }) {
  const base = os.$context();
  const signedIn = base.use(({ context, next }) => {
    const current = userForAuthorization(context.authorization);
    if (!current) throw new ORPCError("UNAUTHORIZED", { message: "Oturum geçersiz" });
    return next({ context: { user: current } });
  });

  return {
    profile: {
      me: signedIn.handler(({ context }) => ({
        id: context.user.id,
        name: context.user.name,
        email: context.user.email,
        image: context.user.image,
        roles: context.user.roles,
      })),
    },
    // Asked signed in or not; answers that the running version is the newest.
    appUpdate: {
      check: base.handler(({ context }) => {
        const current = context.appVersion || "1.1.0";
        return { version: current, minVersion: "1.0.0", releaseNotes: "", forceUpdate: false };
      }),
    },
    notifications: {
      unreadCount: signedIn.handler(() => ({
        count: fixtureNotifications(now()).filter((item) => !item.isRead).length,
      })),
      listWithUnread: signedIn.handler(({ input }) => {
        const items = fixtureNotifications(now());
        const limit = typeof input?.limit === "number" ? input.limit : items.length;
        return { items: items.slice(0, limit), unreadCount: items.filter((item) => !item.isRead).length };
      }),
    },
    whatsapp: {
      unreadCount: signedIn.handler(() => ({ count: 1 })),
    },
    weather: {
      companyCurrent: signedIn.handler(() => ({
        lat: 41.0082,
        lng: 28.9784,
        current: {
          time: new Date(now()).toISOString(),
          temperature: 21.5,
          windSpeed: 4.2,
          windGust: 6.8,
          humidity: 58,
          visibility: 16,
          cloudCover: 35,
          cloudBase: 1.4,
          precipitationIntensity: 0,
          precipitationProbability: 5,
          weatherCode: 1101,
        },
      })),
    },
    tasks: {
      activeTimer: signedIn.handler(() => null),
    },
    pomodoro: {
      get: signedIn.handler(() => ({ running: false, startedAt: null, workMin: 25, breakMin: 5 })),
    },
    workHours: {
      mySchedule: signedIn.handler(() => ({ template: null })),
    },
    presence: {
      report: signedIn.handler(() => ({ ok: true })),
    },
  };
}
