// The main window's relays: the tray, its tooltip and the desktop
// notifications know nothing of the server, so these hooks tell them. Each
// refreshes on its native tick and sends the result to the native listeners.
import * as React from "react";
import { useQuery, useQueryClient, type QueryClient } from "@tanstack/react-query";
import { useAuth } from "@/session/use-auth";
import { queryUtils } from "@/session/query-utils";
import { emit, notification } from "@/shell/bridge/ipc";
import { currentPlatform, type Platform } from "@/shell/bridge/platform";
import { useNativeEvent } from "@/shell/bridge/use-native-event";
import { useActiveTimer, TIMER_STARTED_EVENT, TIMER_STOPPED_EVENT } from "@/tasks/hooks";
import type { ActiveTimer } from "@/tasks/records";
import { useWhatsappUnread } from "@/screens/whatsapp/whatsapp-hooks";
import { useSidebarWeather } from "@/screens/weather/weather-hooks";
import { productDisplayName } from "@/ui/brand";
import { NotificationEvents, notificationsKey } from "./hooks";

export const TimerEvents = {
  STARTED: TIMER_STARTED_EVENT,
  STOPPED: TIMER_STOPPED_EVENT,
  STATE: "timer-state",
  NAVIGATE_TO_TASK: "navigate-to-task",
  TRIGGER_SYNC: "trigger-timer-sync",
} as const;

export const BackgroundEvents = {
  TRIGGER_PRESENCE_HEARTBEAT: "trigger-presence-heartbeat",
  TRIGGER_POMODORO_SYNC: "trigger-pomodoro-sync",
} as const;

export const OFFICE_POMODORO_STATE_EVENT = "office-pomodoro-state";

export const osNotificationSound: Record<Platform, string> = {
  windows: "Default",
  macos: "default",
  linux: "message-new-instant",
};

// More new items than this give one summary instead of one notification each.
export const NOTIFICATION_SUMMARY_THRESHOLD = 3;
const NEW_ITEMS_LIST_LIMIT = 20;

function emitQuietly(event: string, payload: unknown): void {
  void emit(event, payload).catch(() => undefined);
}

// What the desktop-notification effect remembers between counts.
export interface NotificationMemory {
  previous: number | null;
}

export function newNotificationMemory(): NotificationMemory {
  return { previous: null };
}

// Raises desktop notifications for the items behind a rising unread count.
// The first count after start or sign-in, and a count that does not rise,
// raise none; every failure is swallowed.
export async function notifyNewNotifications(
  data: { count: number } | undefined,
  signedIn: boolean,
  client: QueryClient,
  memory: NotificationMemory,
  platform: Platform = currentPlatform,
): Promise<void> {
  if (!signedIn) {
    memory.previous = null;
    return;
  }
  if (!data) return;
  const old = memory.previous;
  const count = data.count;
  memory.previous = count;
  if (old === null || count <= old) return;
  try {
    const list = await client.fetchQuery(
      queryUtils.notifications.listWithUnread.queryOptions({ input: { limit: NEW_ITEMS_LIST_LIMIT } }),
    );
    const fresh = list.items.filter((item) => item.isRead !== true).slice(0, count - old);
    if (fresh.length === 0) return;
    let granted = await notification.isPermissionGranted();
    if (!granted) granted = (await notification.requestPermission()) === "granted";
    if (!granted) return;
    const sound = osNotificationSound[platform];
    if (fresh.length > NOTIFICATION_SUMMARY_THRESHOLD) {
      await notification.send({ title: productDisplayName, body: `${fresh.length} yeni bildiriminiz var`, sound });
      return;
    }
    for (const item of fresh) {
      await notification.send({ title: item.title, body: item.message || undefined, sound });
    }
  } catch {
    // A desktop notification is a courtesy; the badge and the panel still tell.
  }
}

export interface UnreadPollerResult {
  unreadCount: number;
  waUnreadCount: number;
  weather: { temperature: number; iconName: string } | null;
}

export function useUnreadPoller(): UnreadPollerResult {
  const { authenticated, loading } = useAuth();
  const client = useQueryClient();
  const countKey = queryUtils.notifications.unreadCount.queryKey();
  const query = useQuery({
    ...queryUtils.notifications.unreadCount.queryOptions(),
    staleTime: 10 * 1000,
    enabled: authenticated,
  });
  const whatsapp = useWhatsappUnread({ enabled: authenticated });
  const weather = useSidebarWeather(authenticated);

  useNativeEvent(NotificationEvents.TRIGGER_POLL, () => {
    void client.invalidateQueries({ queryKey: countKey, exact: true });
  });
  useNativeEvent<{ unreadCount?: unknown } | null>(NotificationEvents.CHANGED, (payload) => {
    const unread = payload && typeof payload === "object" ? payload.unreadCount : undefined;
    if (typeof unread === "number") client.setQueryData(countKey, { count: unread });
    void client.invalidateQueries({ queryKey: notificationsKey() });
  });

  const count = query.data?.count;
  React.useEffect(() => {
    // While the stored session is still being read, the tray keeps what it shows.
    if (loading) return;
    if (!authenticated) emitQuietly(NotificationEvents.UPDATE_TRAY_BADGE, { count: 0 });
    else if (count !== undefined) emitQuietly(NotificationEvents.UPDATE_TRAY_BADGE, { count });
  }, [authenticated, loading, count]);

  const memory = React.useRef(newNotificationMemory());
  React.useEffect(() => {
    void notifyNewNotifications(count === undefined ? undefined : { count }, authenticated, client, memory.current);
  }, [authenticated, count, client]);

  return {
    unreadCount: authenticated ? (count ?? 0) : 0,
    waUnreadCount: authenticated ? (whatsapp.data?.count ?? 0) : 0,
    weather,
  };
}

function startedAtMs(value: string | Date | null | undefined): number | null {
  if (value === null || value === undefined) return null;
  const ms = new Date(value).getTime();
  return Number.isNaN(ms) ? null : ms;
}

// Reports the running task timer once when it starts or changes, and its
// end once; a timer that keeps running is not reported again at each refetch.
export function useTimerRelay(): void {
  const { authenticated, loading } = useAuth();
  const client = useQueryClient();
  const timer = useActiveTimer({ enabled: authenticated });
  const reported = React.useRef<string | null>(null);

  const refresh = () => {
    if (authenticated) void client.invalidateQueries({ queryKey: queryUtils.tasks.activeTimer.key() });
  };
  useNativeEvent(TimerEvents.STARTED, refresh);
  useNativeEvent(TimerEvents.STOPPED, refresh);
  useNativeEvent(TimerEvents.TRIGGER_SYNC, refresh);

  const data: ActiveTimer | null | undefined = timer.data;
  React.useEffect(() => {
    if (loading) return;
    if (!authenticated) {
      if (reported.current !== null) emitQuietly(TimerEvents.STATE, { active: false });
      reported.current = null;
      return;
    }
    // Nothing known yet (first load, or a failed one): leave the last report.
    if (data === undefined) return;
    const current = data?.id ?? null;
    if (data && current !== reported.current) {
      const normalised = { ...data, projectName: null };
      emitQuietly(TimerEvents.STATE, {
        active: true,
        startedAtMs: startedAtMs(normalised.startedAt),
        taskTitle: normalised.taskTitle,
      });
    }
    if (!data && reported.current !== null) emitQuietly(TimerEvents.STATE, { active: false });
    reported.current = current;
  }, [authenticated, loading, data]);
}

export function usePomodoroState(options: { enabled?: boolean } = {}) {
  return useQuery({ ...queryUtils.pomodoro.get.queryOptions(), enabled: options.enabled ?? true });
}

export function usePomodoroRelay(): void {
  const { authenticated, loading } = useAuth();
  const client = useQueryClient();
  const query = usePomodoroState({ enabled: authenticated });

  useNativeEvent(BackgroundEvents.TRIGGER_POMODORO_SYNC, () => {
    if (authenticated) void client.invalidateQueries({ queryKey: queryUtils.pomodoro.get.queryKey() });
  });

  const data = query.data;
  React.useEffect(() => {
    if (loading) return;
    if (!authenticated) {
      emitQuietly(OFFICE_POMODORO_STATE_EVENT, { running: false, startedAtMs: null, workMin: 0, breakMin: 0 });
      return;
    }
    if (!data) return;
    emitQuietly(OFFICE_POMODORO_STATE_EVENT, {
      running: data.running,
      startedAtMs: startedAtMs(data.startedAt),
      workMin: data.workMin,
      breakMin: data.breakMin,
    });
  }, [authenticated, loading, data]);
}
