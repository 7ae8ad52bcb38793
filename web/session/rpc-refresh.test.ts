import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeIpc, type FakeIpc } from "@/shell/bridge/ipc-fake";
import { fetch as shellFetch } from "@/shell/bridge/http";
import { createFakeBackend, type FakeBackend } from "../../tools/fake-server/server.mjs";
import { describeError } from "@/ui/format";
import type { RefreshOutcome } from "./native-types";
import { REQUEST_TIMEOUT_MS } from "./request-timeout";
import type * as RpcModule from "./rpc";

vi.mock("@/shell/bridge/http", () => ({ fetch: vi.fn() }));

const API_URL = "http://127.0.0.1:8787";
const TRANSIENT = "Token refresh failed transiently; original request not retried";

function status(code: number) {
  return new Response(JSON.stringify({ json: { defined: false, code: "X", status: code, message: "" } }), {
    status: code,
    headers: { "content-type": "application/json" },
  });
}

function postRequest(token: string) {
  return new Request(`${API_URL}/api/rpc/tasks/list`, {
    method: "POST",
    headers: { authorization: `Bearer ${token}`, "content-type": "application/json", "x-app-version": "1.1.0" },
    body: '{"json":{"status":"all","limit":20}}',
  });
}

let ipc: FakeIpc;
let rpc: typeof RpcModule;

beforeAll(async () => {
  ipc = installFakeIpc({ handlers: { "plugin:app|version": () => "1.1.0" } });
  // Loaded after the bridge exists: the module asks for the version when it loads.
  rpc = await import("./rpc");
});
afterAll(() => ipc.uninstall());

describe("withSessionRefresh", () => {
  interface Seen {
    authorization: string | null;
    body: string;
  }

  function scripted(statuses: number[]) {
    const seen: Seen[] = [];
    const fetch = vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
      const request = new Request(input, init);
      seen.push({ authorization: request.headers.get("authorization"), body: await request.text() });
      return status(statuses[seen.length - 1]);
    });
    return { fetch, seen };
  }

  it.each<[string, number[], RefreshOutcome | null, number, number, number]>([
    // name, answers, refresh outcome, final status, fetches, session-expired calls
    ["a success passes through", [200], null, 200, 1, 0],
    ["a non-401 failure passes through", [500], null, 500, 1, 0],
    ["a rotation retries once", [401, 200], { outcome: "rotated", token: "new-token-0123456789ab" }, 200, 2, 0],
    ["a retry that is refused too ends the session", [401, 401], { outcome: "rotated", token: "new-token-0123456789ab" }, 401, 2, 1],
    ["a dead session ends it and returns the first 401", [401], { outcome: "session-dead" }, 401, 1, 1],
  ])("%s", async (_name, answers, outcome, finalStatus, fetches, expiredCalls) => {
    const { fetch, seen } = scripted(answers);
    const refresh = vi.fn(async () => outcome!);
    const onExpired = vi.fn(async () => {});
    const response = await rpc.withSessionRefresh(refresh, onExpired, fetch)(postRequest("old-token"));
    expect(response.status).toBe(finalStatus);
    expect(fetch).toHaveBeenCalledTimes(fetches);
    expect(refresh).toHaveBeenCalledTimes(answers[0] === 401 ? 1 : 0);
    expect(onExpired).toHaveBeenCalledTimes(expiredCalls);
    if (fetches === 2) {
      expect(seen[1]).toEqual({
        authorization: "Bearer new-token-0123456789ab",
        body: '{"json":{"status":"all","limit":20}}',
      });
    }
  });

  it("keeps the other headers of the retried request", async () => {
    const headers: Array<string | null> = [];
    const fetch = vi.fn(async (input: RequestInfo | URL) => {
      headers.push((input as Request).headers.get("x-app-version"));
      return status(headers.length === 1 ? 401 : 200);
    });
    await rpc.withSessionRefresh(async () => ({ outcome: "rotated", token: "t".repeat(30) }), () => {}, fetch)(postRequest("old"));
    expect(headers).toEqual(["1.1.0", "1.1.0"]);
  });

  it("fails a transient refresh without retrying", async () => {
    const { fetch } = scripted([401, 200]);
    const onExpired = vi.fn();
    const call = rpc.withSessionRefresh(async () => ({ outcome: "transient" }), onExpired, fetch)(postRequest("old"));
    await expect(call).rejects.toThrow(new TypeError(TRANSIENT));
    expect(fetch).toHaveBeenCalledTimes(1);
    expect(onExpired).not.toHaveBeenCalled();
  });

  it("waits for the session to end before answering", async () => {
    const { fetch } = scripted([401]);
    const order: string[] = [];
    const onExpired = async () => {
      await new Promise((resolve) => setTimeout(resolve, 0));
      order.push("session ended");
    };
    await rpc.withSessionRefresh(async () => ({ outcome: "session-dead" }), onExpired, fetch)(postRequest("old"));
    order.push("answered");
    expect(order).toEqual(["session ended", "answered"]);
  });
});

describe("withUpgradeWatch", () => {
  it.each([
    [426, 1],
    [200, 0],
    [401, 0],
  ])("status %i calls the upgrade signal %i time(s) and returns the answer unchanged", async (code, calls) => {
    const answer = status(code);
    const onUpgrade = vi.fn(async () => {});
    const response = await rpc.withUpgradeWatch(onUpgrade, async () => answer)(postRequest("t"));
    expect(response).toBe(answer);
    expect(onUpgrade).toHaveBeenCalledTimes(calls);
  });
});

// The module's own client: shell fetch to the fake server, refresh through the bridge.
describe("rpcClient", () => {
  let backend: FakeBackend;
  let stored: { refreshToken: string | null };

  // Stands in for the native refresh command: calls queue behind one lock, and
  // one that waited reuses the rotation that just happened.
  function nativeRefresh() {
    let queue: Promise<unknown> = Promise.resolve();
    let lastRotation: string | null = null;
    return () => {
      const run = queue.then(async (): Promise<RefreshOutcome> => {
        if (lastRotation) return { outcome: "rotated", token: lastRotation };
        if (!stored.refreshToken) return { outcome: "session-dead" };
        const response = await backend.fetch(
          new Request(`${API_URL}/api/auth/refresh-token`, {
            method: "POST",
            headers: { "content-type": "application/json" },
            body: JSON.stringify({ refreshToken: stored.refreshToken }),
          }),
        );
        if (response.status === 401) return { outcome: "session-dead" };
        if (!response.ok) return { outcome: "transient" };
        const pair = await response.json();
        stored.refreshToken = pair.refreshToken;
        lastRotation = pair.accessToken;
        return { outcome: "rotated", token: pair.accessToken };
      });
      queue = run.catch(() => {});
      return run;
    };
  }

  function requestsTo(path: string) {
    return backend.requests.filter((request) => request.path === path);
  }

  beforeEach(() => {
    backend = createFakeBackend();
    vi.mocked(shellFetch).mockImplementation((input, init) => backend.fetch(new Request(input, init)));
    ipc.invokes.length = 0;
    const session = backend.issueSession();
    stored = { refreshToken: session.refreshToken };
    backend.expireAccessTokens();
    rpc.setRpcAuth({ apiUrl: API_URL, token: session.accessToken });
    ipc.handle("refresh_session", nativeRefresh());
    ipc.handle("end_session", () => null);
  });

  it("sends the application headers once the version is known", async () => {
    rpc.setRpcAuth({ apiUrl: API_URL, token: backend.issueSession().accessToken });
    await rpc.rpcClient.profile.me();
    expect(requestsTo("/api/rpc/profile/me")[0].headers).toMatchObject({
      authorization: "Bearer",
      "x-app-version": "1.1.0",
      "x-app-platform": "linux",
      "x-app-target": "mirvane",
    });
  });

  it("retries a refused call once with the rotated token and the same body", async () => {
    const result = await rpc.rpcClient.notifications.listWithUnread({ limit: 20 });
    expect(result.unreadCount).toBe(2);
    const calls = requestsTo("/api/rpc/notifications/listWithUnread");
    expect(calls.map((call) => call.status)).toEqual([401, 200]);
    expect(calls[1].body).toEqual(calls[0].body);
    expect(requestsTo("/api/auth/refresh-token")).toHaveLength(1);
    expect(ipc.invokes.filter((entry) => entry.cmd === "refresh_session")).toEqual([
      { cmd: "refresh_session", args: { apiUrl: API_URL } },
    ]);
  });

  it("lets two calls refused at the same moment both succeed after one rotation", async () => {
    const [profile, counts] = await Promise.all([rpc.rpcClient.profile.me(), rpc.rpcClient.notifications.unreadCount()]);
    expect(profile.name).toBe("Ayşe Yılmaz");
    expect(counts).toEqual({ count: 2 });
    expect(requestsTo("/api/auth/refresh-token")).toHaveLength(1);
    expect(requestsTo("/api/rpc/profile/me").map((call) => call.status)).toEqual([401, 200]);
    expect(requestsTo("/api/rpc/notifications/unreadCount").map((call) => call.status)).toEqual([401, 200]);
  });

  it("asks the native side once for a burst of refused calls", async () => {
    const refresh = nativeRefresh();
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    ipc.handle("refresh_session", async () => {
      await gate;
      return refresh();
    });
    const calls = Promise.all([
      rpc.rpcClient.profile.me(),
      rpc.rpcClient.notifications.unreadCount(),
      rpc.rpcClient.whatsapp.unreadCount(),
    ]);
    await vi.waitFor(() => expect(backend.requests.filter((request) => request.status === 401)).toHaveLength(3));
    release();
    const [profile] = await calls;
    expect(profile.name).toBe("Ayşe Yılmaz");
    expect(ipc.invokes.filter((entry) => entry.cmd === "refresh_session")).toHaveLength(1);
    // A refusal after that refresh has finished asks again.
    backend.expireAccessTokens();
    ipc.handle("refresh_session", nativeRefresh());
    await rpc.rpcClient.profile.me();
    expect(ipc.invokes.filter((entry) => entry.cmd === "refresh_session")).toHaveLength(2);
  });

  it("ends the session quietly when the refresh token is dead", async () => {
    stored.refreshToken = "fake-rt-revoked";
    ipc.handle("end_session", () => Promise.reject("ignored"));
    await expect(rpc.rpcClient.profile.me()).rejects.toMatchObject({ code: "UNAUTHORIZED", status: 401 });
    expect(ipc.invokes.filter((entry) => entry.cmd === "end_session")).toHaveLength(1);
    expect(requestsTo("/api/rpc/profile/me")).toHaveLength(1);
  });

  it("fails without a retry when the refresh command itself fails", async () => {
    ipc.handle("refresh_session", () => Promise.reject("bridge down"));
    await expect(rpc.rpcClient.profile.me()).rejects.toThrow(TRANSIENT);
    expect(requestsTo("/api/rpc/profile/me")).toHaveLength(1);
    expect(ipc.invokes.some((entry) => entry.cmd === "end_session")).toBe(false);
  });

  it("fails before sending anything while no API URL is set", async () => {
    rpc.setRpcAuth({ apiUrl: "", token: "whatever" });
    await expect(rpc.rpcClient.profile.me()).rejects.toThrow();
    expect(backend.requests).toHaveLength(0);
  });

  it("gives the token, or the empty string", () => {
    rpc.setRpcAuth({ apiUrl: API_URL, token: null });
    expect(rpc.getRpcToken()).toBe("");
    rpc.setRpcAuth({ apiUrl: API_URL, token: "abc" });
    expect(rpc.getRpcToken()).toBe("abc");
  });
});

describe("onUpgradeRequired", () => {
  beforeEach(() => {
    vi.mocked(shellFetch).mockImplementation(async () => Response.json({ json: { upgrade: true } }, { status: 426 }));
    rpc.setRpcAuth({ apiUrl: API_URL, token: "t".repeat(30) });
  });

  it("runs every listener once per 426, in registration order, and still fails the call", async () => {
    const order: string[] = [];
    const stopFirst = rpc.onUpgradeRequired(() => void order.push("first"));
    const stopSecond = rpc.onUpgradeRequired(async () => void order.push("second"));
    await expect(rpc.rpcClient.appUpdate.check({})).rejects.toMatchObject({ status: 426 });
    await expect(rpc.rpcClient.appUpdate.check({})).rejects.toMatchObject({ status: 426 });
    expect(order).toEqual(["first", "second", "first", "second"]);
    stopFirst();
    stopSecond();
  });

  it("does not call a listener removed before the call", async () => {
    const removed = vi.fn();
    const kept = vi.fn();
    const stop = rpc.onUpgradeRequired(removed);
    const stopKept = rpc.onUpgradeRequired(kept);
    stop();
    stop();
    await expect(rpc.rpcClient.appUpdate.check({})).rejects.toMatchObject({ status: 426 });
    expect(removed).not.toHaveBeenCalled();
    expect(kept).toHaveBeenCalledTimes(1);
    stopKept();
  });
});

describe("a server that stops answering", () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    rpc.setRpcAuth({ apiUrl: API_URL, token: "t".repeat(30) });
  });
  afterEach(() => vi.useRealTimers());

  const stalledBody = () =>
    new Response(new ReadableStream({ start: (controller) => controller.enqueue(new TextEncoder().encode('{"json":')) }), {
      status: 200,
      headers: { "content-type": "application/json" },
    });

  it.each<[string, (signal: AbortSignal) => Promise<Response>]>([
    ["before the head arrives", () => new Promise(() => {})],
    ["in the middle of the body", async () => stalledBody()],
  ])("times a call out %s and cancels the request", async (_name, answer) => {
    const signals: AbortSignal[] = [];
    vi.mocked(shellFetch).mockImplementation((_input, init) => {
      signals.push(init!.signal!);
      return answer(init!.signal!);
    });
    const call = rpc.rpcClient.profile.me().catch((error: unknown) => error);
    await vi.advanceTimersByTimeAsync(REQUEST_TIMEOUT_MS - 1);
    expect(signals[0].aborted).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    const error = await call;
    expect(error).toMatchObject({ name: "TimeoutError" });
    expect(describeError(error)).toBe("Bir bağlantı sorunu oluştu. Lütfen tekrar deneyin.");
    expect(signals[0].aborted).toBe(true);
  });

  it("leaves a call that answers in time alone", async () => {
    vi.mocked(shellFetch).mockImplementation(async () => Response.json({ json: { count: 4 } }));
    await expect(rpc.rpcClient.notifications.unreadCount()).resolves.toEqual({ count: 4 });
    expect(vi.getTimerCount()).toBe(0);
  });

  it("keeps the caller's own abort", async () => {
    vi.mocked(shellFetch).mockImplementation(
      (_input, init) =>
        new Promise((_resolve, reject) => {
          const signal = init!.signal!;
          if (signal.aborted) reject(signal.reason);
          signal.addEventListener("abort", () => reject(signal.reason));
        }),
    );
    const controller = new AbortController();
    const call = rpc.rpcClient.profile.me(undefined, { signal: controller.signal }).catch((error: unknown) => error);
    controller.abort(new DOMException("Sayfa kapandı", "AbortError"));
    expect(await call).toMatchObject({ name: "AbortError" });
  });
});
