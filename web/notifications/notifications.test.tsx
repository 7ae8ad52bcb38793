// The notification panel, its time text and icons, and the read mutations
// against the fake server's real handler, in-process.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import * as React from "react";
import { act, fireEvent, render, renderHook, screen, waitFor } from "@testing-library/react";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { Bell, Clock, FolderKanban } from "lucide-react";
import { installFakeIpc, type FakeIpc } from "@/shell/bridge/ipc-fake";
import { queryUtils } from "@/session/query-utils";
import type { FakeBackend } from "../../tools/fake-server/server.mjs";
import { formatNotificationTime, notificationTypeIcon } from "./format";
import { cachedUnreadCount, useMarkAllNotificationsRead, useMarkNotificationRead, type NotificationItem } from "./hooks";
import { NotificationPanel } from "./panel";
import { formatElapsed } from "./active-timer-strip";
import { popupLinkUrl } from "@/shell/frame/notifications-root";

const server = vi.hoisted(() => ({ backend: null as unknown as FakeBackend, token: "", failNext: false }));

vi.mock("@/shell/bridge/http", () => ({ fetch: vi.fn() }));
vi.mock("@/session/rpc", async (importOriginal) => {
  const actual = await importOriginal<typeof import("@/session/rpc")>();
  return {
    ...actual,
    rpcClient: actual.createRpcClient({
      url: "http://127.0.0.1:8787/api/rpc",
      getToken: () => server.token,
      client: null,
      fetch: (input, init) => {
        if (server.failNext) {
          server.failNext = false;
          return Promise.resolve(new Response(JSON.stringify({ json: { message: "down" } }), { status: 500 }));
        }
        return server.backend.fetch(new Request(input, init));
      },
    }),
  };
});

const { createFakeBackend } = await import("../../tools/fake-server/server.mjs");

const MINUTE = 60 * 1000;
let ipc: FakeIpc;
let queryClient: QueryClient;

function wrapper({ children }: { children: React.ReactNode }) {
  return <QueryClientProvider client={queryClient}>{children}</QueryClientProvider>;
}

const listKey = () => queryUtils.notifications.listWithUnread.queryKey({ input: { limit: 50 } });
const countKey = () => queryUtils.notifications.unreadCount.queryKey();

async function primeCache() {
  const { rpcClient } = await import("@/session/rpc");
  queryClient.setQueryData(listKey(), await rpcClient.notifications.listWithUnread({ limit: 50 }));
  queryClient.setQueryData(countKey(), await rpcClient.notifications.unreadCount());
}

function badgeCounts() {
  return ipc.emits.filter((e) => e.event === "update-tray-badge").map((e) => (e.payload as { count: number }).count);
}

beforeEach(() => {
  ipc = installFakeIpc();
  server.backend = createFakeBackend();
  server.token = server.backend.issueSession().accessToken;
  server.failNext = false;
  queryClient = new QueryClient({ defaultOptions: { queries: { retry: false, enabled: false }, mutations: { retry: false } } });
});

afterEach(() => {
  ipc.uninstall();
  queryClient.clear();
});

describe("formatNotificationTime", () => {
  const now = Date.UTC(2026, 5, 15, 12, 0, 0);
  it.each([
    ["59 seconds ago", now - 59 * 1000, "Az önce"],
    ["5 minutes ago", now - 5 * MINUTE, "5 dk önce"],
    ["61 minutes ago", now - 61 * MINUTE, "1 sa önce"],
    ["6 days 23 hours ago", now - (6 * 24 + 23) * 60 * MINUTE, "6 gün önce"],
  ])("%s", (_name, at, text) => expect(formatNotificationTime(new Date(at).toISOString(), now)).toBe(text));

  it("gives the date from 7 days on and nothing for no date", () => {
    const text = formatNotificationTime(new Date(now - 7 * 24 * 60 * MINUTE), now);
    expect(text).not.toMatch(/önce/);
    expect(text).toMatch(/2026/);
    expect(formatNotificationTime(null, now)).toBe("");
  });
});

describe("notificationTypeIcon", () => {
  it.each([
    ["task_due", Clock],
    ["task_assigned", FolderKanban],
    ["system", Bell],
    ["something_new", Bell],
  ])("%s", (type, icon) => expect(notificationTypeIcon(type)).toBe(icon));
});

describe("popup helpers", () => {
  it("prefixes server paths with the API origin and keeps http(s) links", () => {
    expect(popupLinkUrl("/tasks/tsk_1", "https://api.example")).toBe("https://api.example/tasks/tsk_1");
    expect(popupLinkUrl("https://x.example/a", "https://api.example")).toBe("https://x.example/a");
    expect(popupLinkUrl("http://x.example/a", "https://api.example")).toBe("http://x.example/a");
  });
  it.each([
    [3725, "1:02:05"],
    [65, "01:05"],
    [0, "00:00"],
  ])("elapsed %i s reads %s", (seconds, text) => expect(formatElapsed(seconds)).toBe(text));
});

function item(overrides: Partial<NotificationItem>): NotificationItem {
  return {
    id: "n1",
    userId: "u",
    type: "system",
    title: "Başlık",
    message: null,
    link: null,
    isRead: false,
    readAt: null,
    createdAt: new Date().toISOString(),
    ...overrides,
  };
}

function renderPanel(props: Partial<React.ComponentProps<typeof NotificationPanel>>) {
  const handlers = { onRetry: vi.fn(), onMarkAsRead: vi.fn(), onMarkAllAsRead: vi.fn(), onOpenLink: vi.fn() };
  render(<NotificationPanel notifications={[]} unreadCount={0} loading={false} error={false} {...handlers} {...props} />);
  return handlers;
}

describe("NotificationPanel", () => {
  it("shows loading, error and empty states in that precedence", () => {
    const { unmount } = render(
      <NotificationPanel notifications={[]} unreadCount={0} loading error onRetry={vi.fn()} onMarkAsRead={vi.fn()} onMarkAllAsRead={vi.fn()} onOpenLink={vi.fn()} />,
    );
    expect(screen.getByText("Yükleniyor...")).toBeTruthy();
    unmount();
    const handlers = renderPanel({ error: true });
    fireEvent.click(screen.getByRole("button", { name: /Tekrar dene/ }));
    expect(screen.getByText("Bildirimler yüklenemedi")).toBeTruthy();
    expect(handlers.onRetry).toHaveBeenCalledOnce();
  });

  it("shows the empty text and hides Tümü Okundu at zero unread", () => {
    renderPanel({});
    expect(screen.getByText("Henüz bildirim yok")).toBeTruthy();
    expect(screen.queryByText("Tümü Okundu")).toBeNull();
  });

  it("marks an unread row without a link and opens a read row's link without marking", () => {
    const handlers = renderPanel({
      unreadCount: 1,
      notifications: [item({ id: "a", title: "Okunmamış" }), item({ id: "b", title: "Okunmuş", isRead: true, link: "/tasks/t1" })],
    });
    fireEvent.click(screen.getByText("Okunmamış"));
    expect(handlers.onMarkAsRead).toHaveBeenCalledWith("a");
    expect(handlers.onOpenLink).not.toHaveBeenCalled();
    fireEvent.click(screen.getByText("Okunmuş"));
    expect(handlers.onMarkAsRead).toHaveBeenCalledTimes(1);
    expect(handlers.onOpenLink).toHaveBeenCalledWith("/tasks/t1");
    fireEvent.click(screen.getByText("Tümü Okundu"));
    expect(handlers.onMarkAllAsRead).toHaveBeenCalledOnce();
  });
});

describe("read mutations", () => {
  it("marking one lowers every cached count once and tells the tray", async () => {
    await primeCache();
    expect(cachedUnreadCount(queryClient)).toBe(2);
    const { result } = renderHook(useMarkNotificationRead, { wrapper });
    await act(() => result.current.mutateAsync({ notificationId: "ntf_1" }));
    const list = queryClient.getQueryData<{ items: Array<{ id: string; isRead: boolean }>; unreadCount: number }>(listKey());
    expect(list?.unreadCount).toBe(1);
    expect(list?.items.find((i) => i.id === "ntf_1")?.isRead).toBe(true);
    expect(queryClient.getQueryData<{ count: number }>(countKey())?.count).toBe(1);
    expect(badgeCounts()).toEqual([1, 1]);
    expect(ipc.emits.some((e) => e.event === "notifications-changed")).toBe(true);
    const { rpcClient } = await import("@/session/rpc");
    expect((await rpcClient.notifications.unreadCount()).count).toBe(1);
  });

  it("marking one at a cached count of 0 leaves it at 0", async () => {
    queryClient.setQueryData(countKey(), { count: 0 });
    queryClient.setQueryData(listKey(), { items: [], unreadCount: 0 });
    const { result } = renderHook(useMarkNotificationRead, { wrapper });
    await act(() => result.current.mutateAsync({ notificationId: "ntf_1" }));
    expect(queryClient.getQueryData<{ count: number }>(countKey())?.count).toBe(0);
    expect(badgeCounts()[0]).toBe(0);
  });

  it("a failed mark-all restores the dots and re-sends the previous count", async () => {
    await primeCache();
    server.failNext = true;
    const { result } = renderHook(useMarkAllNotificationsRead, { wrapper });
    await act(() => result.current.mutateAsync(undefined).catch(() => undefined));
    await waitFor(() => expect(badgeCounts()).toEqual([0, 2]));
    const list = queryClient.getQueryData<{ items: Array<{ isRead: boolean }>; unreadCount: number }>(listKey());
    expect(list?.unreadCount).toBe(2);
    expect(list?.items.filter((i) => !i.isRead)).toHaveLength(2);
  });

  it("mark-all reads everything on the server and relays 0", async () => {
    await primeCache();
    const { result } = renderHook(useMarkAllNotificationsRead, { wrapper });
    await act(() => result.current.mutateAsync(undefined));
    expect(badgeCounts()).toEqual([0, 0]);
    const { rpcClient } = await import("@/session/rpc");
    expect((await rpcClient.notifications.unreadCount()).count).toBe(0);
  });
});
