// The task hooks against the fake server's real handler, in-process.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import * as React from "react";
import { act, renderHook, waitFor } from "@testing-library/react";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { toast } from "sonner";
import { installFakeIpc, type FakeIpc } from "@/shell/bridge/ipc-fake";
import { queryUtils } from "@/session/query-utils";
import type { FakeBackend } from "../../tools/fake-server/server.mjs";
import { plainQueryClient, startFakeBackend } from "@/screens/rpc-fake";
import {
  taskDetailKey,
  useAddTaskComment,
  useCompleteTask,
  useDecideInternalReview,
  useSendToInternalReview,
  useShoots,
  useStopTimer,
  useUpdateTaskStatus,
} from "./hooks";

const server = vi.hoisted(() => ({ backend: null as unknown as FakeBackend, token: "" }));

vi.mock("@/shell/bridge/http", () => ({ fetch: vi.fn() }));
vi.mock("sonner", () => ({ toast: { success: vi.fn(), error: vi.fn(), info: vi.fn(), warning: vi.fn() }, Toaster: () => null }));
vi.mock("@/session/rpc", async (importOriginal) =>
  (await import("@/screens/rpc-fake")).rpcModuleOver(await importOriginal<typeof import("@/session/rpc")>(), server),
);

let ipc: FakeIpc;
let queryClient: QueryClient;

function wrapper({ children }: { children: React.ReactNode }) {
  return <QueryClientProvider client={queryClient}>{children}</QueryClientProvider>;
}

// Fills the cache with queries a screen would hold, so invalidations can be read back.
async function primeCache() {
  const { rpcClient } = await import("@/session/rpc");
  const fill = async (key: readonly unknown[], load: () => Promise<unknown>) => queryClient.setQueryData(key, await load());
  await fill(taskDetailKey("tsk_102"), () => rpcClient.tasks.getWithRelations({ id: "tsk_102" }));
  await fill(taskDetailKey("tsk_201"), () => rpcClient.tasks.getWithRelations({ id: "tsk_201" }));
  await fill(queryUtils.tasks.list.queryKey({ input: { status: "all", page: 2 } }), () => rpcClient.tasks.list({ status: "all", page: 2 }));
  await fill(queryUtils.tasks.listShoots.queryKey({ input: { status: "wrapped" } }), () => rpcClient.tasks.listShoots({ status: "wrapped" }));
  await fill(queryUtils.tasks.stats.queryKey(), () => rpcClient.tasks.stats());
  await fill(queryUtils.tasks.activeTimer.queryKey(), () => rpcClient.tasks.activeTimer());
}

function invalidated() {
  return queryClient
    .getQueryCache()
    .getAll()
    .filter((query) => query.state.isInvalidated)
    .map((query) => JSON.stringify(query.queryKey))
    .sort();
}

const keys = {
  detail102: JSON.stringify(taskDetailKey("tsk_102")),
  detail201: JSON.stringify(taskDetailKey("tsk_201")),
  list: JSON.stringify(queryUtils.tasks.list.queryKey({ input: { status: "all", page: 2 } })),
  shoots: JSON.stringify(queryUtils.tasks.listShoots.queryKey({ input: { status: "wrapped" } })),
  timer: JSON.stringify(queryUtils.tasks.activeTimer.queryKey()),
};

beforeEach(async () => {
  ipc = installFakeIpc();
  await startFakeBackend(server);
  // No refetch of invalidated queries: they stay invalidated for the test to read.
  queryClient = plainQueryClient({ idle: true });
  vi.mocked(toast.success).mockClear();
  vi.mocked(toast.error).mockClear();
});

afterEach(() => {
  ipc.uninstall();
  queryClient.clear();
});

describe("task mutations", () => {
  it.each<[string, () => { mutateAsync: (input: any) => Promise<unknown> }, unknown, string, string]>([
    ["a status change", useUpdateTaskStatus, { id: "tsk_201", status: "transferred" }, 'Durum "Aktarıldı" olarak güncellendi', "transferred"],
    ["a send to internal review", useSendToInternalReview, { id: "tsk_201" }, "İç onaya gönderildi", "internal_review"],
    [
      "an internal review decision",
      useDecideInternalReview,
      { id: "tsk_201", versionId: "ver_1", qualityScore: 4, exit: { kind: "approve_without_asking", reason: "customer_waived" } },
      "Müşteriye sormadan onaylandı",
      "approved",
    ],
    ["a completion", useCompleteTask, { id: "tsk_201" }, "Görev tamamlandı", "done"],
  ])("%s refreshes the task's detail, every list and every shoot list", async (_name, useHook, input, message, stored) => {
    await primeCache();
    const { result } = renderHook(useHook, { wrapper });
    await act(() => result.current.mutateAsync(input));

    expect(invalidated()).toEqual([keys.detail201, keys.list, keys.shoots].sort());
    expect(toast.success).toHaveBeenCalledWith(message);
    expect(server.backend.store.findTask("tsk_201")?.status).toBe(stored);
  });

  it("shows the old status again when the server refuses the change", async () => {
    await primeCache();
    const key = taskDetailKey("tsk_201");
    // The server refuses the change; the cached detail shows the new status meanwhile.
    const { result } = renderHook(useUpdateTaskStatus, { wrapper });
    let seenDuring: unknown;
    const original = server.backend.fetch;
    server.backend = {
      ...server.backend,
      fetch: async () => {
        seenDuring = (queryClient.getQueryData(key) as any).task.status;
        return new Response(JSON.stringify({ json: { defined: false, code: "FORBIDDEN", status: 403, message: "Yetkiniz yok" } }), {
          status: 403,
          headers: { "content-type": "application/json" },
        });
      },
    } as FakeBackend;
    await act(() => result.current.mutateAsync({ id: "tsk_201", status: "done" }).catch(() => {}));
    server.backend = { ...server.backend, fetch: original } as FakeBackend;

    expect(seenDuring).toBe("done");
    expect((queryClient.getQueryData(key) as any).task.status).toBe("wrapped");
    expect(toast.error).toHaveBeenCalledWith("Durum değiştirilemedi", { description: "Yetkiniz yok" });
    expect(toast.success).not.toHaveBeenCalled();
  });

  it.each([
    [true, 1],
    [false, 0],
  ])("a failed comment with notifyOnError %s shows %i toasts", async (notifyOnError, toasts) => {
    const { result } = renderHook(() => useAddTaskComment({ notifyOnError }), { wrapper });
    await act(() => result.current.mutateAsync({ taskId: "tsk_missing", comment: "Deneme" }).catch(() => {}));
    expect(vi.mocked(toast.error).mock.calls).toHaveLength(toasts);
    if (toasts) expect(toast.error).toHaveBeenCalledWith("Yorum gönderilemedi", { description: "Görev bulunamadı" });
  });

  it("a comment refreshes only that task's detail", async () => {
    await primeCache();
    const { result } = renderHook(() => useAddTaskComment({ notifyOnError: false }), { wrapper });
    await act(() => result.current.mutateAsync({ taskId: "tsk_201", comment: "Kartlar arşive alındı" }));
    expect(invalidated()).toEqual([keys.detail201]);
    expect(server.backend.store.findTask("tsk_201")?.comments.at(-1)).toMatchObject({
      comment: "Kartlar arşive alındı",
      userName: "Ayşe Yılmaz",
      audience: null,
    });
    expect(toast.success).not.toHaveBeenCalled();
  });

  it.each([
    [45, "Sayaç durduruldu — 45 dk"],
    [61, "Sayaç durduruldu — 1 sa 1 dk"],
  ])("stopping a timer after %i minutes tells every window and the toast", async (minutes, message) => {
    // The server's clock stands still: the minutes it counts are the arranged
    // ones however long the stop takes to reach it on a loaded machine.
    const now = Date.parse("2026-12-16T09:00:00.000Z");
    await startFakeBackend(server, { now: () => now });
    await primeCache();
    const task = server.backend.store.findTask("tsk_102")!;
    task.timeLogs.push({
      id: "log_9",
      userId: "usr_ayse",
      minutes: null,
      description: null,
      startedAt: new Date(now - minutes * 60 * 1000 - 10 * 1000),
      isRunning: true,
    });
    const { result } = renderHook(useStopTimer, { wrapper });
    await act(() => result.current.mutateAsync({ logId: "log_9", taskId: "tsk_102" }));

    expect(toast.success).toHaveBeenCalledWith(message);
    expect(invalidated()).toEqual([keys.detail102, keys.timer].sort());
    await waitFor(() => expect(ipc.emits).toContainEqual({ event: "timer-stopped", payload: {} }));
  });
});

describe("shoot list", () => {
  it("reads shoots with their defaults and dates as ISO text", async () => {
    queryClient = plainQueryClient();
    const { result } = renderHook(() => useShoots({ status: "wrapped", includeAllAssignees: true }), { wrapper });
    await waitFor(() => expect(result.current.isSuccess).toBe(true));
    const shoots = result.current.data!;
    expect(shoots.map((shoot) => shoot.id)).toEqual(["tsk_201", "tsk_202", "tsk_203", "tsk_204"]);
    expect(shoots.every((shoot) => shoot.status === "wrapped")).toBe(true);
    expect(shoots[0].dueDate).toMatch(/^\d{4}-\d\d-\d\dT/);
    expect(shoots[3].customerName).toBeNull();
    expect(server.backend.requests.at(-1)?.body).toEqual({ json: { limit: 100, status: "wrapped", includeAllAssignees: true } });
  });
});
