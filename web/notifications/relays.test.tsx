// The relays that keep the tray in step: desktop notifications for a rising
// unread count, the badge, the timer and pomodoro reports, each refreshed on
// its native tick, and the sign-out reset. Against the fake server in-process.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import * as React from "react";
import { renderHook, waitFor } from "@testing-library/react";
import { QueryClientProvider, type QueryClient } from "@tanstack/react-query";
import { installFakeIpc, type FakeIpc } from "@/shell/bridge/ipc-fake";
import { AuthContext, type AuthContextValue } from "@/session/use-auth";
import { queryUtils } from "@/session/query-utils";
import type { ServerNotification } from "@/contract/notifications";
import type { FakeBackend } from "../../tools/fake-server/server.mjs";
import { startFakeBackend } from "../screens/rpc-fake";
import { testAuth, testQueryClient } from "../screens/test-support";
import {
  newNotificationMemory,
  notifyNewNotifications,
  usePomodoroRelay,
  useTimerRelay,
  useUnreadPoller,
  type NotificationMemory,
} from "./relays";

const server = vi.hoisted(() => ({ backend: null as unknown as FakeBackend, token: "" }));
vi.mock("@/shell/bridge/http", () => ({ fetch: vi.fn() }));
vi.mock("@/session/rpc", async (original) => (await import("../screens/rpc-fake")).rpcModuleOver(await original(), server));

let ipc: FakeIpc;
let client: QueryClient;

beforeEach(async () => {
  ipc = installFakeIpc({
    handlers: {
      "plugin:notification|is_permission_granted": () => true,
      "plugin:notification|request_permission": () => "granted",
    },
  });
  client = testQueryClient();
  await startFakeBackend(server);
});

afterEach(() => {
  ipc.uninstall();
  client.clear();
});

function sent() {
  return ipc.invokes
    .filter((call) => call.cmd === "plugin:notification|notify")
    .map(({ args }) => ({ title: args.title, body: args.body, sound: args.sound }));
}

function emitted(event: string) {
  return ipc.emits.filter((entry) => entry.event === event).map((entry) => entry.payload);
}

function notificationItem(index: number, isRead = false, message: string | null = `Mesaj ${index}`): ServerNotification {
  return {
    id: `n${index}`,
    userId: "usr_ayse",
    type: "task_assigned",
    title: `Bildirim ${index}`,
    message,
    link: null,
    isRead,
    readAt: null,
    createdAt: new Date(),
  };
}

// The list the effect reads through the cache, fresh so nothing is fetched.
function cacheList(items: ServerNotification[]) {
  const key = queryUtils.notifications.listWithUnread.queryKey({ input: { limit: 20 } });
  client.setQueryData(key, { items, unreadCount: items.filter((item) => !item.isRead).length });
}

async function counts(memory: NotificationMemory, sequence: Array<number | "signed-out">) {
  for (const step of sequence) {
    if (step === "signed-out") await notifyNewNotifications({ count: 0 }, false, client, memory);
    else await notifyNewNotifications({ count: step }, true, client, memory);
  }
}

const unread = (n: number) => Array.from({ length: n }, (_, i) => notificationItem(i + 1));

describe("notifyNewNotifications", () => {
  it.each([
    {
      name: "2 -> 5 with three unread items at the top gives one notification each",
      list: unread(3),
      sequence: [2, 5],
      expected: [1, 2, 3].map((i) => ({ title: `Bildirim ${i}`, body: `Mesaj ${i}`, sound: "message-new-instant" })),
    },
    {
      name: "read items in the list are passed over",
      list: [notificationItem(1), notificationItem(2, true), notificationItem(3)],
      sequence: [4, 6],
      expected: [1, 3].map((i) => ({ title: `Bildirim ${i}`, body: `Mesaj ${i}`, sound: "message-new-instant" })),
    },
    {
      name: "2 -> 9 with nine unread items gives one summary of the seven taken",
      list: unread(9),
      sequence: [2, 9],
      expected: [{ title: "Orvesta", body: "7 yeni bildiriminiz var", sound: "message-new-instant" }],
    },
    {
      name: "2 -> 9 with five unread items gives one summary of five",
      list: unread(5),
      sequence: [2, 9],
      expected: [{ title: "Orvesta", body: "5 yeni bildiriminiz var", sound: "message-new-instant" }],
    },
    {
      name: "exactly three new items stay single",
      list: unread(3),
      sequence: [0, 3],
      expected: [1, 2, 3].map((i) => ({ title: `Bildirim ${i}`, body: `Mesaj ${i}`, sound: "message-new-instant" })),
    },
    { name: "a count going down gives none", list: unread(5), sequence: [5, 3], expected: [] },
    { name: "an unchanged count gives none", list: unread(5), sequence: [5, 5], expected: [] },
    { name: "the first count after start gives none", list: unread(5), sequence: [5], expected: [] },
    { name: "the first count after a new sign-in gives none", list: unread(5), sequence: [2, "signed-out", 5], expected: [] },
    { name: "no unread item in the list gives none", list: [notificationItem(1, true)], sequence: [1, 2], expected: [] },
    {
      name: "an item without a message has no body",
      list: [notificationItem(1, false, null)],
      sequence: [0, 1],
      expected: [{ title: "Bildirim 1", body: null, sound: "message-new-instant" }],
    },
  ] as Array<{ name: string; list: ServerNotification[]; sequence: Array<number | "signed-out">; expected: unknown[] }>)(
    "$name",
    async ({ list, sequence, expected }) => {
      cacheList(list);
      await counts(newNotificationMemory(), sequence);
      expect(sent()).toEqual(expected);
    },
  );

  it.each([
    ["windows", "Default"],
    ["macos", "default"],
    ["linux", "message-new-instant"],
  ] as const)("uses the %s sound %s", async (platform, sound) => {
    cacheList(unread(1));
    const memory = newNotificationMemory();
    await notifyNewNotifications({ count: 0 }, true, client, memory, platform);
    await notifyNewNotifications({ count: 1 }, true, client, memory, platform);
    expect(sent()).toEqual([{ title: "Bildirim 1", body: "Mesaj 1", sound }]);
  });

  it.each([
    { name: "refused", answer: "denied", expected: 0 },
    { name: "left undecided", answer: "default", expected: 0 },
    { name: "granted on request", answer: "granted", expected: 1 },
  ])("permission $name: $expected notification(s), silently", async ({ answer, expected }) => {
    ipc.handle("plugin:notification|is_permission_granted", () => false);
    ipc.handle("plugin:notification|request_permission", () => answer);
    cacheList(unread(1));
    await expect(counts(newNotificationMemory(), [0, 1])).resolves.toBeUndefined();
    expect(ipc.invokes.some((call) => call.cmd === "plugin:notification|request_permission")).toBe(true);
    expect(sent()).toHaveLength(expected);
  });

  it("fetches the list from the server when the cache has none, and swallows a failure", async () => {
    const memory = newNotificationMemory();
    await counts(memory, [0, 2]);
    // The seed has two unread notifications.
    expect(sent().map((note) => note.title)).toEqual(["Yeni görev atandı", "Onay bekleyen teslim"]);

    ipc.handle("plugin:notification|notify", () => Promise.reject("no daemon"));
    client.clear();
    await expect(counts(memory, [3])).resolves.toBeUndefined();
    server.token = "";
    client.clear();
    await expect(counts(memory, [4])).resolves.toBeUndefined();
  });
});

function wrapperFor(authRef: { current: AuthContextValue }) {
  return function Wrapper({ children }: { children: React.ReactNode }) {
    return (
      <AuthContext.Provider value={authRef.current}>
        <QueryClientProvider client={client}>{children}</QueryClientProvider>
      </AuthContext.Provider>
    );
  };
}

function arrange(what: string, body: unknown) {
  return server.backend.fetch(
    new Request(`http://127.0.0.1:8787/__fake/${what}`, { method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify(body) }),
  );
}

function rpcCalls(path: string) {
  return server.backend.requests.filter((entry) => entry.path === `/api/rpc/${path}`).length;
}

describe("useUnreadPoller", () => {
  it("sends the count to the tray, refreshes on the tick, raises desktop notifications and resets on sign-out", async () => {
    const auth = { current: testAuth() };
    const { result, rerender } = renderHook(() => useUnreadPoller(), { wrapper: wrapperFor(auth) });
    await waitFor(() => expect(result.current.unreadCount).toBe(2));
    expect(emitted("update-tray-badge").at(-1)).toEqual({ count: 2 });
    expect(sent()).toEqual([]);

    await arrange("notifications", { type: "task_due", title: "Teslim yaklaşıyor", message: "Moda Kafe kurgusu yarın teslim." });
    ipc.fire("trigger-notification-poll");
    await waitFor(() => expect(result.current.unreadCount).toBe(3));
    expect(emitted("update-tray-badge").at(-1)).toEqual({ count: 3 });
    await waitFor(() => expect(sent()).toEqual([{ title: "Teslim yaklaşıyor", body: "Moda Kafe kurgusu yarın teslim.", sound: "message-new-instant" }]));

    // As the sign-in module does: signing out empties the cache.
    auth.current = testAuth({ authenticated: false, token: null });
    client.clear();
    rerender();
    await waitFor(() => expect(emitted("update-tray-badge").at(-1)).toEqual({ count: 0 }));
    expect(result.current.unreadCount).toBe(0);

    // Signed in again: the first count raises nothing, even though it is higher.
    await arrange("notifications", { title: "Sistem bakımı" });
    auth.current = testAuth();
    rerender();
    await waitFor(() => expect(emitted("update-tray-badge").at(-1)).toEqual({ count: 4 }));
    expect(sent()).toHaveLength(1);
  });

  it("takes the count another window relays and refetches every notification query", async () => {
    const { rpcClient } = await import("@/session/rpc");
    const auth = { current: testAuth() };
    const { result } = renderHook(() => useUnreadPoller(), { wrapper: wrapperFor(auth) });
    await waitFor(() => expect(result.current.unreadCount).toBe(2));
    const listKey = queryUtils.notifications.listWithUnread.queryKey({ input: { limit: 50 } });
    client.setQueryData(listKey, await rpcClient.notifications.listWithUnread({ limit: 50 }));

    // The popup marked everything read and tells the main window.
    await rpcClient.notifications.markAllAsRead();
    const before = rpcCalls("notifications/unreadCount");
    ipc.fire("notifications-changed", { unreadCount: 0 });
    expect(client.getQueryData(queryUtils.notifications.unreadCount.queryKey())).toEqual({ count: 0 });
    await waitFor(() => expect(result.current.unreadCount).toBe(0));
    expect(emitted("update-tray-badge").at(-1)).toEqual({ count: 0 });
    expect(rpcCalls("notifications/unreadCount")).toBeGreaterThan(before);
    expect(client.getQueryState(listKey)?.isInvalidated).toBe(true);
    expect(sent()).toEqual([]);
  });

  it("ignores a change without a numeric count but still refetches", async () => {
    const { result } = renderHook(() => useUnreadPoller(), { wrapper: wrapperFor({ current: testAuth() }) });
    await waitFor(() => expect(result.current.unreadCount).toBe(2));
    const before = rpcCalls("notifications/unreadCount");
    ipc.fire("notifications-changed", { unreadCount: "3" });
    expect(client.getQueryData(queryUtils.notifications.unreadCount.queryKey())).toEqual({ count: 2 });
    await waitFor(() => expect(rpcCalls("notifications/unreadCount")).toBeGreaterThan(before));
  });

  it("leaves the last count in place when a refresh fails", async () => {
    const auth = { current: testAuth() };
    const { result } = renderHook(() => useUnreadPoller(), { wrapper: wrapperFor(auth) });
    await waitFor(() => expect(result.current.unreadCount).toBe(2));
    const badges = emitted("update-tray-badge").length;
    server.token = "";
    ipc.fire("trigger-notification-poll");
    await waitFor(() => expect(client.getQueryState(queryUtils.notifications.unreadCount.queryKey())?.status).toBe("error"));
    expect(result.current.unreadCount).toBe(2);
    expect(emitted("update-tray-badge")).toHaveLength(badges);
  });

  it("feeds the sidebar the messaging count", async () => {
    const { result } = renderHook(() => useUnreadPoller(), { wrapper: wrapperFor({ current: testAuth() }) });
    await waitFor(() => expect(result.current.waUnreadCount).toBeGreaterThan(0));
  });
});

describe("useTimerRelay", () => {
  async function startTimer(taskId: string) {
    const { rpcClient } = await import("@/session/rpc");
    return rpcClient.tasks.startTimer({ taskId });
  }

  it("reports a timer once when it starts, its end once, and its end on sign-out", async () => {
    const auth = { current: testAuth() };
    const { rerender } = renderHook(() => useTimerRelay(), { wrapper: wrapperFor(auth) });
    await waitFor(() => expect(rpcCalls("tasks/activeTimer")).toBe(1));
    expect(emitted("timer-state")).toEqual([]);

    const started = await startTimer("tsk_201");
    ipc.fire("timer-started", {});
    await waitFor(() => expect(emitted("timer-state")).toHaveLength(1));
    expect(emitted("timer-state")[0]).toEqual({
      active: true,
      startedAtMs: new Date(started.startedAt).getTime(),
      taskTitle: "Moda Kafe tanıtım çekimi",
    });

    // Refetched on the tick, still the same timer: nothing new.
    const calls = rpcCalls("tasks/activeTimer");
    ipc.fire("trigger-timer-sync");
    await waitFor(() => expect(rpcCalls("tasks/activeTimer")).toBe(calls + 1));
    expect(emitted("timer-state")).toHaveLength(1);

    // Another task's timer replaces it: reported as new.
    await startTimer("tsk_202");
    ipc.fire("trigger-timer-sync");
    await waitFor(() => expect(emitted("timer-state")).toHaveLength(2));
    expect(emitted("timer-state")[1]).toMatchObject({ active: true, taskTitle: "Bosphorus Otel drone çekimi" });

    auth.current = testAuth({ authenticated: false, token: null });
    rerender();
    await waitFor(() => expect(emitted("timer-state")).toHaveLength(3));
    expect(emitted("timer-state")[2]).toEqual({ active: false });
    rerender();
    expect(emitted("timer-state")).toHaveLength(3);
  });

  it("reports the stop the popup announces", async () => {
    const { rpcClient } = await import("@/session/rpc");
    const started = await startTimer("tsk_201");
    renderHook(() => useTimerRelay(), { wrapper: wrapperFor({ current: testAuth() }) });
    await waitFor(() => expect(emitted("timer-state")).toHaveLength(1));
    await rpcClient.tasks.stopTimer({ logId: started.id });
    ipc.fire("timer-stopped", {});
    await waitFor(() => expect(emitted("timer-state")).toEqual([expect.objectContaining({ active: true }), { active: false }]));
  });

  it("says nothing on sign-out when no timer was reported", async () => {
    const auth = { current: testAuth() };
    const { rerender } = renderHook(() => useTimerRelay(), { wrapper: wrapperFor(auth) });
    await waitFor(() => expect(rpcCalls("tasks/activeTimer")).toBe(1));
    auth.current = testAuth({ authenticated: false, token: null });
    rerender();
    expect(emitted("timer-state")).toEqual([]);
  });
});

describe("usePomodoroRelay", () => {
  it("sends the state, refreshes on its tick and sends zeros on sign-out", async () => {
    const auth = { current: testAuth() };
    const { rerender } = renderHook(() => usePomodoroRelay(), { wrapper: wrapperFor(auth) });
    await waitFor(() =>
      expect(emitted("office-pomodoro-state").at(-1)).toEqual({ running: false, startedAtMs: null, workMin: 25, breakMin: 5 }),
    );

    const startedAt = Date.UTC(2026, 11, 16, 9, 0);
    await arrange("pomodoro", { running: true, startedAt, workMin: 50, breakMin: 10 });
    ipc.fire("trigger-pomodoro-sync");
    await waitFor(() =>
      expect(emitted("office-pomodoro-state").at(-1)).toEqual({ running: true, startedAtMs: startedAt, workMin: 50, breakMin: 10 }),
    );

    auth.current = testAuth({ authenticated: false, token: null });
    rerender();
    await waitFor(() =>
      expect(emitted("office-pomodoro-state").at(-1)).toEqual({ running: false, startedAtMs: null, workMin: 0, breakMin: 0 }),
    );
  });

  it("does not ask the server while signed out", async () => {
    renderHook(() => usePomodoroRelay(), { wrapper: wrapperFor({ current: testAuth({ authenticated: false, token: null }) }) });
    ipc.fire("trigger-pomodoro-sync");
    await waitFor(() => expect(emitted("office-pomodoro-state")).toHaveLength(1));
    expect(rpcCalls("pomodoro/get")).toBe(0);
  });
});

describe("while the stored session is still being read", () => {
  it("no relay tells the tray anything; signed out afterwards, each sends its reset", async () => {
    const auth = { current: testAuth({ loading: true, authenticated: false, token: null }) };
    const { rerender } = renderHook(
      () => {
        useUnreadPoller();
        useTimerRelay();
        usePomodoroRelay();
      },
      { wrapper: wrapperFor(auth) },
    );
    // Effects have run inside renderHook; an emit would be recorded by now.
    expect(ipc.emits).toEqual([]);
    auth.current = testAuth({ loading: false, authenticated: false, token: null });
    rerender();
    await waitFor(() => expect(emitted("update-tray-badge")).toEqual([{ count: 0 }]));
    expect(emitted("office-pomodoro-state")).toEqual([{ running: false, startedAtMs: null, workMin: 0, breakMin: 0 }]);
    expect(emitted("timer-state")).toEqual([]);
  });
});
