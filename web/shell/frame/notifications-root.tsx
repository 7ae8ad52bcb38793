// The tray popup's screen: the running timer and the notification panel,
// hidden again as soon as the window loses focus or Escape is pressed.
import * as React from "react";
import { useQueryClient } from "@tanstack/react-query";
import { nativeBridge } from "@/session/native-bridge";
import { SessionEvents } from "@/session/events";
import { resolveApiUrl } from "@/session/flavour";
import { setRpcAuth } from "@/session/rpc";
import { ActiveTimerStrip } from "@/notifications/active-timer-strip";
import {
  NotificationEvents,
  notificationsKey,
  readNotification,
  useMarkAllNotificationsRead,
  useMarkNotificationRead,
  useNotifications,
} from "@/notifications/hooks";
import { NotificationPanel } from "@/notifications/panel";
import { emit, getCurrentWindow } from "../bridge/ipc";
import { isWindows } from "../bridge/platform";
import { useNativeEvent } from "../bridge/use-native-event";

// A link that is not already an http(s) URL is a path on the server.
export function popupLinkUrl(link: string, apiOrigin: string): string {
  return link.startsWith("http") ? link : apiOrigin + link;
}

function hideWindow() {
  void getCurrentWindow().hide().catch(() => undefined);
}

export function NotificationsRoot() {
  const apiUrl = React.useMemo(resolveApiUrl, []);
  const client = useQueryClient();
  const [token, setToken] = React.useState<string | null>(null);
  const container = React.useRef<HTMLDivElement>(null);
  const signedIn = token !== null;

  const store = React.useCallback(
    (next: string | null) => {
      setRpcAuth({ apiUrl, token: next });
      setToken(next);
    },
    [apiUrl],
  );

  React.useEffect(() => {
    document.documentElement.classList.add("notifications-window");
    nativeBridge
      .getAuthToken()
      .then((stored) => store(stored ?? null))
      .catch(() => store(null));
  }, [store]);

  useNativeEvent<{ accessToken?: string }>(SessionEvents.REFRESHED, (payload) => store(payload?.accessToken ?? null));
  useNativeEvent(SessionEvents.EXPIRED, () => {
    store(null);
    client.clear();
  });
  useNativeEvent(NotificationEvents.CHANGED, () => void client.invalidateQueries({ queryKey: notificationsKey() }));

  const query = useNotifications({ enabled: signedIn, limit: 50 });
  const markOne = useMarkNotificationRead();
  const markAll = useMarkAllNotificationsRead();
  const items = React.useMemo(() => (query.data?.items ?? []).map(readNotification), [query.data]);

  React.useEffect(() => {
    if (query.data) void emit(NotificationEvents.UPDATE_TRAY_BADGE, { count: query.data.unreadCount }).catch(() => undefined);
  }, [query.data]);

  const signedInRef = React.useRef(signedIn);
  signedInRef.current = signedIn;
  React.useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      // Handled here: a key the page leaves unhandled goes back to the window,
      // which is hidden by then, and the web view would drop the next key press.
      event.preventDefault();
      hideWindow();
    };
    window.addEventListener("keydown", onKey);
    // Subscribed last: the shell shows a freshly made popup only once its page
    // listens to the focus changes, and by then Escape is handled too.
    let unlisten: (() => void) | undefined;
    let active = true;
    getCurrentWindow()
      .onFocusChanged(({ payload: focused }) => {
        if (!focused) return hideWindow();
        container.current?.focus({ preventScroll: true });
        if (signedInRef.current) void client.invalidateQueries();
      })
      .then((stop) => (active ? (unlisten = stop) : stop()))
      .catch(() => undefined);
    return () => {
      active = false;
      unlisten?.();
      window.removeEventListener("keydown", onKey);
    };
  }, [client]);

  const openLink = (link: string) => {
    void emit(NotificationEvents.OPEN_IN_MAIN_WINDOW, { url: popupLinkUrl(link, apiUrl) }).catch(() => undefined);
    hideWindow();
  };

  if (!signedIn) {
    return (
      <main data-slot="notifications-root" ref={container} tabIndex={-1} className="flex h-screen items-center justify-center bg-background text-sm text-muted-foreground outline-none">
        Oturum açmanız gerekiyor
      </main>
    );
  }
  return (
    <main data-slot="notifications-root" ref={container} tabIndex={-1} className="h-screen p-0 outline-none">
      <div
        className={
          "flex h-full flex-col overflow-hidden rounded-[12px] bg-background text-foreground" +
          (isWindows ? " border border-black/10 dark:border-white/10" : "")
        }
      >
        <ActiveTimerStrip />
        <NotificationPanel
          notifications={items}
          unreadCount={query.data?.unreadCount ?? 0}
          loading={query.isPending && query.fetchStatus !== "idle"}
          error={query.isError}
          onRetry={() => void query.refetch()}
          onMarkAsRead={(notificationId) => markOne.mutate({ notificationId })}
          onMarkAllAsRead={() => markAll.mutate(undefined)}
          onOpenLink={openLink}
          onClose={hideWindow}
        />
      </div>
    </main>
  );
}
