// The main window's notifications page.
import { useMemo } from "react";
import { NotificationPanel } from "./panel";
import { readNotification, useMarkAllNotificationsRead, useMarkNotificationRead, useNotifications } from "./hooks";

export function NotificationsPage({ onNavigateLink }: { onNavigateLink: (link: string) => void }) {
  const query = useNotifications({ limit: 50 });
  const markOne = useMarkNotificationRead();
  const markAll = useMarkAllNotificationsRead();
  const items = useMemo(() => (query.data?.items ?? []).map(readNotification), [query.data]);
  return (
    <div data-slot="notifications-page" className="flex h-full min-h-0 flex-col">
      <NotificationPanel
        notifications={items}
        unreadCount={query.data?.unreadCount ?? 0}
        loading={query.isPending && query.fetchStatus !== "idle"}
        error={query.isError}
        onRetry={() => void query.refetch()}
        onMarkAsRead={(notificationId) => markOne.mutate({ notificationId })}
        onMarkAllAsRead={() => markAll.mutate(undefined)}
        onOpenLink={onNavigateLink}
      />
    </div>
  );
}
