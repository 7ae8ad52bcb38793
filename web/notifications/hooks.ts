// The notification list and the two read mutations. The mutations change every
// cached notification query before the server answers, and tell the tray and
// the other window the new unread count.
import { useMutation, useQuery, useQueryClient, type QueryClient, type QueryKey } from "@tanstack/react-query";
import type { ServerNotification } from "@/contract/notifications";
import { emit } from "@/shell/bridge/ipc";
import { queryUtils } from "@/session/query-utils";

export const NotificationEvents = {
  TRIGGER_POLL: "trigger-notification-poll",
  CHANGED: "notifications-changed",
  UPDATE_TRAY_BADGE: "update-tray-badge",
  OPEN_IN_MAIN_WINDOW: "open-in-main-window",
  NAVIGATE: "navigate",
} as const;

export interface NotificationItem {
  id: string;
  userId: string;
  type: string;
  title: string;
  message?: string | null;
  link?: string | null;
  isRead: boolean;
  readAt: string | null;
  createdAt: string | null;
}

const SECOND = 1000;

function isoOrNull(value: Date | string | null | undefined): string | null {
  if (value === null || value === undefined) return null;
  const date = value instanceof Date ? value : new Date(value);
  return Number.isNaN(date.getTime()) ? null : date.toISOString();
}

export function readNotification(item: ServerNotification): NotificationItem {
  return { ...item, readAt: isoOrNull(item.readAt), createdAt: isoOrNull(item.createdAt) };
}

export function notificationsKey(): QueryKey {
  return queryUtils.notifications.key();
}

export function useNotifications({ enabled = true, ...input }: { enabled?: boolean; limit?: number } = {}) {
  return useQuery({
    ...queryUtils.notifications.listWithUnread.queryOptions({ input }),
    enabled,
    staleTime: 10 * SECOND,
  });
}

export function relayUnreadCount(count: number): void {
  void emit(NotificationEvents.UPDATE_TRAY_BADGE, { count }).catch(() => undefined);
  void emit(NotificationEvents.CHANGED, { unreadCount: count }).catch(() => undefined);
}

type CachedValue = { items?: Array<{ id: string; isRead: boolean; readAt?: unknown }>; unreadCount?: unknown; count?: unknown };

function asRecord(value: unknown): CachedValue | null {
  return value && typeof value === "object" ? (value as CachedValue) : null;
}

export function cachedUnreadCount(client: QueryClient): number | null {
  for (const [, value] of client.getQueriesData({ queryKey: notificationsKey() })) {
    const record = asRecord(value);
    if (!record) continue;
    if (typeof record.unreadCount === "number") return record.unreadCount;
    if (typeof record.count === "number") return record.count;
  }
  return null;
}

type Snapshot = Array<[QueryKey, unknown]>;

async function changeEveryCachedValue(client: QueryClient, change: (value: CachedValue) => CachedValue): Promise<Snapshot> {
  await client.cancelQueries({ queryKey: notificationsKey() });
  const snapshot = client.getQueriesData({ queryKey: notificationsKey() });
  for (const [key, value] of snapshot) {
    const record = asRecord(value);
    if (record) client.setQueryData(key, change(record));
  }
  return snapshot;
}

function restore(client: QueryClient, snapshot: Snapshot | undefined): void {
  for (const [key, value] of snapshot ?? []) client.setQueryData(key, value);
}

function relayCached(client: QueryClient): void {
  const count = cachedUnreadCount(client);
  if (typeof count === "number") relayUnreadCount(count);
}

export function useMarkNotificationRead() {
  const client = useQueryClient();
  return useMutation({
    ...queryUtils.notifications.markAsRead.mutationOptions(),
    onMutate: async ({ notificationId }: { notificationId: string }) => {
      const readAt = new Date();
      const snapshot = await changeEveryCachedValue(client, (value) => {
        if (Array.isArray(value.items)) {
          const unread = typeof value.unreadCount === "number" ? value.unreadCount : 0;
          return {
            ...value,
            items: value.items.map((item) => (item.id === notificationId ? { ...item, isRead: true, readAt } : item)),
            unreadCount: Math.max(0, unread - 1),
          };
        }
        if (typeof value.count === "number") return { ...value, count: Math.max(0, value.count - 1) };
        return value;
      });
      relayCached(client);
      return { snapshot };
    },
    onError: (_error, _input, context) => {
      restore(client, context?.snapshot);
      relayCached(client);
    },
    onSuccess: async () => {
      await client.invalidateQueries({ queryKey: notificationsKey() });
      relayCached(client);
    },
  });
}

export function useMarkAllNotificationsRead() {
  const client = useQueryClient();
  return useMutation({
    ...queryUtils.notifications.markAllAsRead.mutationOptions(),
    onMutate: async () => {
      const readAt = new Date();
      const snapshot = await changeEveryCachedValue(client, (value) => {
        if (Array.isArray(value.items))
          return { ...value, items: value.items.map((item) => ({ ...item, isRead: true, readAt: item.isRead ? item.readAt : readAt })), unreadCount: 0 };
        if (typeof value.count === "number") return { ...value, count: 0 };
        return value;
      });
      relayUnreadCount(0);
      return { snapshot };
    },
    onError: (_error, _input, context) => {
      restore(client, context?.snapshot);
      relayCached(client);
    },
    onSuccess: async () => {
      await client.invalidateQueries({ queryKey: notificationsKey() });
      relayUnreadCount(0);
    },
  });
}
