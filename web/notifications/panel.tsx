// The notification list shown in the tray popup and on the notifications page.
import { Bell, Check, RefreshCw, TriangleAlert, X } from "lucide-react";
import { Button } from "@/ui/button";
import { cn } from "@/ui/cn";
import { CountBadge } from "@/ui/count-badge";
import { notificationTypeColour } from "@/ui/format";
import { formatNotificationTime, notificationTypeIcon } from "./format";
import type { NotificationItem } from "./hooks";

export interface NotificationPanelProps {
  notifications: NotificationItem[];
  unreadCount: number;
  loading: boolean;
  error: boolean;
  onRetry: () => void;
  onMarkAsRead: (id: string) => void;
  onMarkAllAsRead: () => void;
  onOpenLink: (link: string) => void;
  onClose?: () => void;
  className?: string;
}

function NotificationRow({
  item,
  onMarkAsRead,
  onOpenLink,
}: {
  item: NotificationItem;
  onMarkAsRead: (id: string) => void;
  onOpenLink: (link: string) => void;
}) {
  const Icon = notificationTypeIcon(item.type);
  const open = () => {
    if (!item.isRead) onMarkAsRead(item.id);
    if (item.link) onOpenLink(item.link);
  };
  return (
    <li>
      <button
        type="button"
        data-slot="notification-row"
        data-variant={item.isRead ? "read" : "unread"}
        onClick={open}
        className={cn(
          "flex w-full gap-3 px-4 py-3 text-left transition-colors hover:bg-muted/60",
          !item.isRead && "bg-primary/5",
        )}
      >
        <Icon aria-hidden className={cn("mt-0.5 size-4 shrink-0", notificationTypeColour(item.type))} />
        <span className="flex min-w-0 flex-1 flex-col gap-0.5">
          <span className="flex items-center gap-2">
            <span className={cn("truncate text-sm font-medium", item.isRead && "text-muted-foreground")}>{item.title}</span>
            {!item.isRead && <span data-slot="unread-dot" className="size-2 shrink-0 rounded-full bg-primary" />}
          </span>
          {item.message && <span className="line-clamp-2 text-xs text-muted-foreground">{item.message}</span>}
          <span className="text-[11px] text-muted-foreground">{formatNotificationTime(item.createdAt)}</span>
        </span>
      </button>
    </li>
  );
}

export function NotificationPanel({
  notifications,
  unreadCount,
  loading,
  error,
  onRetry,
  onMarkAsRead,
  onMarkAllAsRead,
  onOpenLink,
  onClose,
  className,
}: NotificationPanelProps) {
  let body: React.ReactNode;
  if (loading) {
    body = <p className="p-6 text-center text-sm text-muted-foreground">Yükleniyor...</p>;
  } else if (error) {
    body = (
      <div className="flex flex-col items-center gap-3 p-6 text-center text-sm text-muted-foreground">
        <TriangleAlert aria-hidden className="size-6 text-destructive" />
        <p>Bildirimler yüklenemedi</p>
        <Button variant="outline" size="sm" onClick={onRetry}>
          <RefreshCw aria-hidden />
          Tekrar dene
        </Button>
      </div>
    );
  } else if (notifications.length === 0) {
    body = (
      <div className="flex flex-col items-center gap-2 p-8 text-center text-sm text-muted-foreground">
        <Bell aria-hidden className="size-6" />
        <p>Henüz bildirim yok</p>
      </div>
    );
  } else {
    body = (
      <ul className="divide-y divide-border">
        {notifications.map((item) => (
          <NotificationRow key={item.id} item={item} onMarkAsRead={onMarkAsRead} onOpenLink={onOpenLink} />
        ))}
      </ul>
    );
  }
  return (
    <section data-slot="notification-panel" className={cn("flex min-h-0 flex-1 flex-col bg-background text-foreground", className)}>
      <header className="flex items-center gap-2 border-b border-border px-4 py-3">
        <Bell aria-hidden className="size-4" />
        <h2 className="text-sm font-semibold">Bildirimler</h2>
        <CountBadge count={unreadCount} max={99} size="sm" />
        <span className="ml-auto flex items-center gap-1">
          {unreadCount > 0 && (
            <Button variant="ghost" size="xs" onClick={onMarkAllAsRead}>
              <Check aria-hidden />
              Tümü Okundu
            </Button>
          )}
          {onClose && (
            <Button variant="ghost" size="icon-xs" aria-label="Kapat" onClick={onClose}>
              <X aria-hidden />
            </Button>
          )}
        </span>
      </header>
      <div className="min-h-0 flex-1 overflow-y-auto">{body}</div>
    </section>
  );
}
