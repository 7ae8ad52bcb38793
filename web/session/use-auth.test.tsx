import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, render, renderHook, waitFor } from "@testing-library/react";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import * as Sentry from "@sentry/react";
import { toast } from "sonner";
import { installFakeIpc, type FakeIpc } from "@/shell/bridge/ipc-fake";
import { fetch as shellFetch } from "@/shell/bridge/http";
import { createFakeBackend, type FakeBackend } from "../../tools/fake-server/server.mjs";
import { getRpcToken } from "./rpc";
import { AuthProvider } from "./auth-provider";
import { beginStoredSessionRead } from "./stored-session";
import { useAuth, type AuthContextValue } from "./use-auth";
import type { AppSettings, RefreshOutcome } from "./native-types";
import { INVALID_ENVELOPE_MESSAGE, UNPARSABLE_BODY_MESSAGE } from "./rpc-envelope";
import { REQUEST_TIMEOUT_MS } from "./request-timeout";
import { PROFILE_RETRY_FIRST_MS, PROFILE_RETRY_LONGEST_MS, STARTUP_PROFILE_WAIT_MS, profileRetryDelay } from "./profile-retry";

vi.mock("@/shell/bridge/http", () => ({ fetch: vi.fn() }));
vi.mock("sonner", () => ({ toast: { error: vi.fn() } }));
vi.mock("@sentry/react", () => ({ captureException: vi.fn(), captureMessage: vi.fn() }));

const PORT = 49152;
const CALLBACK = `http://127.0.0.1:${PORT}/auth/callback`;

const storedSettings: AppSettings = {
  base_folder: "D:\\Çekimler",
  user_name: "Eski Ad",
  user_email: "eski@orvesta.test",
  user_image: "https://cdn.example.test/eski.png",
  auto_start: true,
  verify_source: true,
};

let ipc: FakeIpc;
let backend: FakeBackend;
let queryClient: QueryClient;
let native: { accessToken: string | null; refreshToken: string | null; settings: Partial<AppSettings> };
let latest: AuthContextValue;
// Whether the stored session's read was begun before the provider mounts, as the main window's entry does.
let readBegunAtStart = false;

function Probe() {
  latest = useAuth();
  return null;
}

// The native session commands as the native side keeps them: tokens in the
// credential store, events to every window.
function installNative() {
  ipc = installFakeIpc({
    handlers: {
      "plugin:app|version": () => "1.1.0",
      get_settings: () => native.settings,
      save_settings: ({ settings }) => {
        native.settings = settings as AppSettings;
        return null;
      },
      get_auth_token: () => native.accessToken,
      get_refresh_token: () => native.refreshToken,
      start_session: ({ accessToken, refreshToken, expiresIn }) => {
        if (String(accessToken).length < 21 || refreshToken === "") {
          return Promise.reject("start_session: the token pair is empty or truncated");
        }
        native.accessToken = String(accessToken);
        native.refreshToken = String(refreshToken);
        ipc.fire("session-refreshed", { accessToken, expiresIn });
        return null;
      },
      end_session: () => {
        native.accessToken = null;
        native.refreshToken = null;
        ipc.fire("session-expired", null);
        return null;
      },
      refresh_session: async (): Promise<RefreshOutcome> => {
        if (!native.refreshToken) return { outcome: "session-dead" };
        const response = await backend.fetch(
          new Request("https://app.quillfen.com/api/auth/refresh-token", {
            method: "POST",
            headers: { "content-type": "application/json" },
            body: JSON.stringify({ refreshToken: native.refreshToken }),
          }),
        );
        if (response.status === 401) return { outcome: "session-dead" };
        const pair = await response.json();
        native.accessToken = pair.accessToken;
        native.refreshToken = pair.refreshToken;
        ipc.fire("session-refreshed", { accessToken: pair.accessToken, expiresIn: pair.expiresIn });
        return { outcome: "rotated", token: pair.accessToken };
      },
      start_auth_listener: () => PORT,
      open_url_in_browser: () => null,
    },
  });
}

async function renderSignedIn() {
  const pair = backend.issueSession();
  native.accessToken = pair.accessToken;
  native.refreshToken = pair.refreshToken;
  await renderAuth();
  return pair;
}

// Lets every pending bridge answer and server call run; works under fake intervals too.
async function settle() {
  await act(async () => {
    for (let turn = 0; turn < 20; turn++) await new Promise((resolve) => setTimeout(resolve, 0));
  });
}

function mountAuth() {
  return render(
    <QueryClientProvider client={queryClient}>
      <AuthProvider>
        <Probe />
      </AuthProvider>
    </QueryClientProvider>,
  );
}

async function renderAuth() {
  if (readBegunAtStart) beginStoredSessionRead();
  mountAuth();
  await settle();
  expect(latest.loading).toBe(false);
}

function invoked(cmd: string) {
  return ipc.invokes.filter((entry) => entry.cmd === cmd);
}

function serverCalls(path: string) {
  return backend.requests.filter((request) => request.path === path);
}

// Starts a sign-in and follows the sign-in page's redirect as the browser would.
async function startSignIn() {
  await act(() => latest.login());
  const opened = String(invoked("open_url_in_browser").at(-1)!.args.url);
  const redirect = await backend.fetch(new Request(opened));
  const callback = new URL(redirect.headers.get("location")!);
  return {
    opened: new URL(opened),
    code: callback.searchParams.get("code")!,
    state: callback.searchParams.get("state")!,
  };
}

async function deliverCallback(payload: { code: string; state: string | null }) {
  await act(async () => {
    ipc.fire("auth-callback", payload);
  });
}

beforeEach(() => {
  backend = createFakeBackend();
  native = { accessToken: null, refreshToken: null, settings: { ...storedSettings } };
  queryClient = new QueryClient();
  installNative();
  vi.mocked(shellFetch).mockImplementation((input, init) => backend.fetch(new Request(input, init)));
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  readBegunAtStart = false;
  ipc.uninstall();
  vi.useRealTimers();
  vi.clearAllMocks();
  vi.restoreAllMocks();
});

describe.each([
  ["read by the provider", false],
  ["read as the window's entry starts", true],
])("start-up restore, the stored session %s", (_name, early) => {
  beforeEach(() => {
    readBegunAtStart = early;
  });

  it("starts signed out without a stored token, with the stored settings over the defaults", async () => {
    native.settings = { base_folder: "D:\\Medya" };
    await renderAuth();
    expect(latest.authenticated).toBe(false);
    expect(latest.token).toBeNull();
    expect(latest.settings).toEqual({
      base_folder: "D:\\Medya",
      user_name: null,
      user_email: null,
      user_image: null,
      auto_start: false,
      verify_source: false,
    });
    expect(latest.apiUrl).toBe("https://app.quillfen.com");
  });

  it("signs in with a stored token and writes the profile into the settings", async () => {
    const pair = await renderSignedIn();
    expect(latest.authenticated).toBe(true);
    expect(latest.token).toBe(pair.accessToken);
    await waitFor(() => expect(latest.settings.user_name).toBe("Ayşe Yılmaz"));
    expect(native.settings).toEqual({
      ...storedSettings,
      user_name: "Ayşe Yılmaz",
      user_email: "ayse.yilmaz@orvesta.test",
      user_image: null,
    });
    expect(latest.isOwner).toBe(false);
    expect(getRpcToken()).toBe(pair.accessToken);
  });

  it("recognises an owner", async () => {
    backend = createFakeBackend({ owner: true });
    await renderSignedIn();
    await waitFor(() => expect(latest.isOwner).toBe(true));
  });

  it("signs out when the stored session is dead, clearing the user fields", async () => {
    native.accessToken = "fake-at-long-gone-0123456789";
    native.refreshToken = "fake-rt-long-gone";
    await renderAuth();
    expect(latest.authenticated).toBe(false);
    expect(native.settings).toMatchObject({ user_name: null, user_email: null, user_image: null, base_folder: "D:\\Çekimler" });
    expect(invoked("end_session")).toHaveLength(1);
  });

  it("stays signed in with the stored user when the server is unreachable", async () => {
    vi.mocked(shellFetch).mockRejectedValue(new TypeError("Failed to fetch"));
    native.accessToken = "fake-at-stored-0123456789abc";
    await renderAuth();
    expect(latest.authenticated).toBe(true);
    expect(latest.settings.user_name).toBe("Eski Ad");
    expect(native.settings).toEqual(storedSettings);
  });

  it("keeps the stored settings and shows the store's message when the token cannot be read", async () => {
    const message = "Keychain erişilemedi: the Secret Service did not answer within 5 s";
    ipc.handle("get_auth_token", () => Promise.reject(message));
    native.accessToken = "fake-at-stored-0123456789abc";
    await renderAuth();
    expect(latest.loading).toBe(false);
    expect(latest.authenticated).toBe(false);
    expect(latest.settings).toEqual(storedSettings);
    expect(toast.error).toHaveBeenCalledWith(message);
    // Nothing is cleared: the session is still there for when the store answers.
    expect(native.settings).toEqual(storedSettings);
    expect(invoked("end_session")).toHaveLength(0);
  });

  it("starts signed out with the defaults when the settings cannot be read", async () => {
    ipc.handle("get_settings", () => Promise.reject("Ayarlar okunamadı: erişim engellendi"));
    native.accessToken = "fake-at-stored-0123456789abc";
    await renderAuth();
    expect(latest.authenticated).toBe(false);
    expect(latest.settings.base_folder).toBeNull();
    expect(console.error).toHaveBeenCalledWith("Settings load error:", "Ayarlar okunamadı: erişim engellendi");
  });
});

describe("the stored session read as the window's entry starts", () => {
  it("is taken by the provider in place of a read of its own, and a provider mounted later reads anew", async () => {
    const pair = backend.issueSession();
    native.accessToken = pair.accessToken;
    beginStoredSessionRead();
    const first = mountAuth();
    await settle();
    expect(latest.authenticated).toBe(true);
    expect(latest.token).toBe(pair.accessToken);
    expect(invoked("get_settings")).toHaveLength(1);
    expect(invoked("get_auth_token")).toHaveLength(1);
    first.unmount();

    // Signed out elsewhere since: the start's answers are not the session's any more.
    native.accessToken = null;
    mountAuth();
    await settle();
    expect(latest.authenticated).toBe(false);
    expect(invoked("get_auth_token")).toHaveLength(2);
  });
});

describe("browser sign-in", () => {
  it("opens the sign-in page with the loopback callback and an S256 challenge", async () => {
    await renderAuth();
    const { opened } = await startSignIn();
    expect(`${opened.origin}${opened.pathname}`).toBe("https://app.quillfen.com/login");
    expect([...opened.searchParams.keys()]).toEqual(["callback", "code_challenge", "code_challenge_method", "state"]);
    expect(opened.searchParams.get("callback")).toBe(CALLBACK);
    expect(opened.searchParams.get("code_challenge_method")).toBe("S256");
    expect(opened.searchParams.get("code_challenge")).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(opened.searchParams.get("state")).toMatch(/^[A-Za-z0-9_-]{22}$/);
    expect(opened.search).toContain(`callback=${encodeURIComponent(CALLBACK)}`);
  });

  it("exchanges the code with its verifier and lands signed in", async () => {
    await renderAuth();
    const { code, state } = await startSignIn();
    await deliverCallback({ code, state });
    await waitFor(() => expect(latest.authenticated).toBe(true));
    expect(latest.token).toBe(native.accessToken);
    await waitFor(() => expect(native.settings.user_name).toBe("Ayşe Yılmaz"));

    const [exchange] = serverCalls("/api/auth/token-exchange");
    expect(exchange.status).toBe(200);
    expect(exchange.headers.authorization).toBeUndefined();
    expect(exchange.headers["content-type"]).toBe("application/json");
    expect(Object.keys(exchange.body as object)).toEqual(["code", "code_verifier"]);
    expect(invoked("start_session")[0].args).toEqual({
      accessToken: native.accessToken,
      refreshToken: native.refreshToken,
      expiresIn: 900,
    });
    expect(toast.error).not.toHaveBeenCalled();
  });

  it("lets only the latest attempt complete", async () => {
    await renderAuth();
    const older = await startSignIn();
    const latestAttempt = await startSignIn();
    await deliverCallback(older);
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith("Giriş doğrulanamadı (güvenlik uyuşmazlığı). Lütfen tekrar deneyin."));
    // The older tab's callback used up the pending sign-in.
    await deliverCallback(latestAttempt);
    expect(latest.authenticated).toBe(false);
    expect(serverCalls("/api/auth/token-exchange")).toHaveLength(0);
  });

  it.each<[string, { code: string; state: string | null } | null]>([
    ["without a code", { code: "", state: "x" }],
    ["without a payload", null],
  ])("ignores a callback %s", async (_name, payload) => {
    await renderAuth();
    const attempt = await startSignIn();
    await act(async () => ipc.fire("auth-callback", payload));
    await deliverCallback(attempt);
    await waitFor(() => expect(latest.authenticated).toBe(true));
  });

  it("ignores a callback when no sign-in is pending", async () => {
    await renderAuth();
    await deliverCallback({ code: "stray", state: "stray" });
    expect(toast.error).not.toHaveBeenCalled();
    expect(ipc.emits).toEqual([]);
    expect(serverCalls("/api/auth/token-exchange")).toHaveLength(0);
  });
});

describe("sign-in failures", () => {
  const exchangeAnswer = (answer: () => Response | Promise<Response>) => {
    vi.mocked(shellFetch).mockImplementation(async (input, init) => {
      const request = new Request(input, init);
      if (new URL(request.url).pathname === "/api/auth/token-exchange") return answer();
      return backend.fetch(request);
    });
  };

  it.each<[string, (attempt: { code: string; state: string }) => { code: string; state: string | null }, () => void, string, string, "exception" | "message"]>([
    [
      "a state that differs",
      ({ code, state }) => ({ code, state: `${state}x` }),
      () => {},
      "Giriş doğrulanamadı (güvenlik uyuşmazlığı). Lütfen tekrar deneyin.",
      "state-mismatch",
      "message",
    ],
    [
      "a missing state",
      ({ code }) => ({ code, state: null }),
      () => {},
      "Giriş doğrulanamadı (güvenlik uyuşmazlığı). Lütfen tekrar deneyin.",
      "state-mismatch",
      "message",
    ],
    [
      "an exchange answering 400",
      ({ state }) => ({ code: "fake-code-unknown", state }),
      () => {},
      "Giriş tamamlanamadı (sunucu 400 döndürdü). Lütfen tekrar deneyin.",
      "token-exchange-400",
      "exception",
    ],
    [
      "an exchange answering 503",
      (attempt) => attempt,
      () => exchangeAnswer(() => new Response("bakımda", { status: 503 })),
      "Giriş tamamlanamadı (sunucu 503 döndürdü). Lütfen tekrar deneyin.",
      "token-exchange-503",
      "exception",
    ],
    [
      "expiresIn written as a string",
      (attempt) => attempt,
      () => exchangeAnswer(() => Response.json({ accessToken: "a".repeat(40), refreshToken: "r".repeat(40), expiresIn: "900" })),
      "Giriş tamamlanamadı (beklenmeyen sunucu yanıtı). Uygulama sürümünüz eski olabilir.",
      "token-exchange-shape",
      "exception",
    ],
    [
      "an empty refresh token",
      (attempt) => attempt,
      () => exchangeAnswer(() => Response.json({ accessToken: "a".repeat(40), refreshToken: "", expiresIn: 900 })),
      "Giriş tamamlanamadı (beklenmeyen sunucu yanıtı). Uygulama sürümünüz eski olabilir.",
      "token-exchange-shape",
      "exception",
    ],
    [
      "an answer that is not JSON",
      (attempt) => attempt,
      () => exchangeAnswer(() => new Response("<html>", { status: 200 })),
      "Giriş tamamlanamadı. Bağlantınızı kontrol edip tekrar deneyin.",
      "callback-exception",
      "exception",
    ],
    [
      "a network failure",
      (attempt) => attempt,
      () => exchangeAnswer(() => Promise.reject(new TypeError("Failed to fetch"))),
      "Giriş tamamlanamadı. Bağlantınızı kontrol edip tekrar deneyin.",
      "callback-exception",
      "exception",
    ],
    [
      "a 20-character access token that the session start refuses",
      (attempt) => attempt,
      () => {
        const pair = backend.issueSession();
        exchangeAnswer(() => Response.json({ ...pair, accessToken: pair.accessToken.slice(0, 20) }));
        // The profile answers for the short token as the server would.
        const real = vi.mocked(shellFetch).getMockImplementation()!;
        vi.mocked(shellFetch).mockImplementation((input, init) => {
          const request = new Request(input, init);
          if (request.headers.get("authorization") === `Bearer ${pair.accessToken.slice(0, 20)}`) {
            request.headers.set("authorization", `Bearer ${pair.accessToken}`);
          }
          return real(request);
        });
      },
      "Giriş tamamlanamadı. Bağlantınızı kontrol edip tekrar deneyin.",
      "callback-exception",
      "message",
    ],
  ])("%s", async (_name, payloadFor, arrange, message, reason, report) => {
    await renderAuth();
    const attempt = await startSignIn();
    arrange();
    await deliverCallback(payloadFor(attempt));
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith(message));
    expect(toast.error).toHaveBeenCalledTimes(1);
    if (report === "exception") {
      expect(Sentry.captureException).toHaveBeenCalledWith(expect.any(Error), { tags: { context: `auth:${reason}` } });
    } else {
      expect(Sentry.captureMessage).toHaveBeenCalledWith(`Auth callback failed: ${reason}`, "error");
    }
    const printed = vi.mocked(console.error).mock.calls.find(([first]) => first === `Auth callback failed [${reason}]`);
    expect(printed).toBeDefined();
    if (report === "exception") expect(printed![1]).toBeInstanceOf(Error);
    expect(ipc.emits).toContainEqual({ event: "auth-flow-failed", payload: null });
    expect(latest.authenticated).toBe(false);
    expect(native.accessToken).toBeNull();
    expect(getRpcToken()).toBe("");
  });

  it("never puts the code or the verifier into the console", async () => {
    await renderAuth();
    const attempt = await startSignIn();
    exchangeAnswer(() => new Response("x", { status: 500 }));
    await deliverCallback(attempt);
    await waitFor(() => expect(toast.error).toHaveBeenCalled());
    const printed = JSON.stringify(vi.mocked(console.error).mock.calls, (_key, value) => (value instanceof Error ? value.message : value));
    expect(printed).not.toContain(attempt.code);
    const verifierSent = vi.mocked(shellFetch).mock.calls.map(([, init]) => String(init?.body ?? "")).join("");
    const verifier = /"code_verifier":"([^"]+)"/.exec(verifierSent)![1];
    expect(printed).not.toContain(verifier);
  });
});

// Success statuses whose body is not the server's answer: a captive portal, a
// maintenance page, an empty or foreign JSON body.
const foreignAnswers: Array<[string, () => Response, string]> = [
  ["an HTML page", () => new Response("<!doctype html><title>Giriş</title>", { status: 200, headers: { "content-type": "text/html" } }), UNPARSABLE_BODY_MESSAGE],
  ["an empty body", () => new Response("", { status: 200, headers: { "content-type": "application/json" } }), UNPARSABLE_BODY_MESSAGE],
  ["JSON of another shape", () => Response.json({ name: "Portal", roles: [] }), INVALID_ENVELOPE_MESSAGE],
  ["JSON null", () => Response.json(null), INVALID_ENVELOPE_MESSAGE],
];

function profileAnswers(answer: () => Response) {
  vi.mocked(shellFetch).mockImplementation(async (input, init) => {
    const request = new Request(input, init);
    if (new URL(request.url).pathname === "/api/rpc/profile/me") return answer();
    return backend.fetch(request);
  });
}

describe("answers that are not the server's", () => {
  it.each(foreignAnswers)("keep the stored user at start-up: %s", async (_name, answer) => {
    profileAnswers(answer);
    native.accessToken = "fake-at-stored-0123456789abc";
    await renderAuth();
    expect(latest.authenticated).toBe(true);
    expect(latest.settings.user_name).toBe("Eski Ad");
    expect(native.settings).toEqual(storedSettings);
    expect(invoked("save_settings")).toHaveLength(0);
  });

  it.each(foreignAnswers)("fail the sign-in without touching the stored user: %s", async (_name, answer, reason) => {
    await renderAuth();
    const attempt = await startSignIn();
    profileAnswers(answer);
    await deliverCallback(attempt);
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith("Giriş tamamlanamadı. Bağlantınızı kontrol edip tekrar deneyin."));
    expect(Sentry.captureException).toHaveBeenCalledWith(
      expect.objectContaining({ message: reason }),
      { tags: { context: "auth:callback-exception" } },
    );
    expect(latest.authenticated).toBe(false);
    expect(native.accessToken).toBeNull();
    expect(native.settings).toEqual(storedSettings);
  });
});

describe("a server that never answers", () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
  });

  async function waitOut(ms: number) {
    await act(async () => {
      await vi.advanceTimersByTimeAsync(ms);
    });
  }

  it("shows the signed-in shell after the start-up wait, then fills in the profile when it comes", async () => {
    const requests: AbortSignal[] = [];
    vi.mocked(shellFetch).mockImplementation((_input, init) => {
      requests.push(init!.signal!);
      return new Promise(() => {});
    });
    native.accessToken = "fake-at-stored-0123456789abc";
    render(
      <QueryClientProvider client={queryClient}>
        <AuthProvider>
          <Probe />
        </AuthProvider>
      </QueryClientProvider>,
    );
    await waitOut(STARTUP_PROFILE_WAIT_MS - 100);
    expect(latest.loading).toBe(true);
    await waitOut(100);
    expect(latest.loading).toBe(false);
    expect(latest.authenticated).toBe(true);
    expect(latest.settings.user_name).toBe("Eski Ad");
    expect(requests).toHaveLength(1);

    // The hung call is given up at the request limit and asked again later; this time the server answers.
    backend = createFakeBackend({ owner: true });
    const pair = backend.issueSession();
    native.accessToken = pair.accessToken;
    await act(async () => ipc.fire("session-refreshed", { accessToken: pair.accessToken, expiresIn: 900 }));
    vi.mocked(shellFetch).mockImplementation((input, init) => backend.fetch(new Request(input, init)));
    await waitOut(REQUEST_TIMEOUT_MS);
    expect(requests[0].aborted).toBe(true);
    await waitOut(PROFILE_RETRY_FIRST_MS);
    expect(latest.isOwner).toBe(true);
    expect(latest.settings.user_name).toBe("Ayşe Yılmaz");
    expect(native.settings.user_name).toBe("Ayşe Yılmaz");
  });

  it("fails a sign-in whose token exchange never answers, so the button is ready again", async () => {
    render(
      <QueryClientProvider client={queryClient}>
        <AuthProvider>
          <Probe />
        </AuthProvider>
      </QueryClientProvider>,
    );
    await waitOut(0);
    const attempt = await startSignIn();
    vi.mocked(shellFetch).mockImplementation(() => new Promise(() => {}));
    await deliverCallback(attempt);
    await waitOut(REQUEST_TIMEOUT_MS);
    expect(toast.error).toHaveBeenCalledWith("Giriş tamamlanamadı. Bağlantınızı kontrol edip tekrar deneyin.");
    expect(ipc.emits).toContainEqual({ event: "auth-flow-failed", payload: null });
    expect(latest.authenticated).toBe(false);
  });
});

describe("a profile call that fails at start-up", () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
  });

  async function waitOut(ms: number) {
    await act(async () => {
      await vi.advanceTimersByTimeAsync(ms);
    });
  }

  // The profile answers with the given statuses in turn, then as the server does.
  function profileStatuses(...statuses: number[]) {
    const asked: number[] = [];
    vi.mocked(shellFetch).mockImplementation(async (input, init) => {
      const request = new Request(input, init);
      if (new URL(request.url).pathname === "/api/rpc/profile/me") {
        const status = statuses[asked.length];
        asked.push(status ?? 200);
        if (status !== undefined) return Response.json({ json: { defined: false, code: "X", status, message: "sunucu hatası" } }, { status });
      }
      return backend.fetch(request);
    });
    return asked;
  }

  async function renderOwnerSignedIn() {
    backend = createFakeBackend({ owner: true });
    const pair = backend.issueSession();
    native.accessToken = pair.accessToken;
    native.refreshToken = pair.refreshToken;
    render(
      <QueryClientProvider client={queryClient}>
        <AuthProvider>
          <Probe />
        </AuthProvider>
      </QueryClientProvider>,
    );
    await waitOut(0);
  }

  it("asks again with a growing interval until the profile comes", async () => {
    const asked = profileStatuses(503, 500, 502);
    await renderOwnerSignedIn();
    expect(latest.loading).toBe(false);
    expect(latest.authenticated).toBe(true);
    expect(latest.isOwner).toBe(false);
    expect(asked).toHaveLength(1);
    await waitOut(profileRetryDelay(1));
    expect(asked).toHaveLength(2);
    // The second interval is longer than the first.
    await waitOut(profileRetryDelay(1));
    expect(asked).toHaveLength(2);
    await waitOut(profileRetryDelay(2) - profileRetryDelay(1));
    expect(asked).toHaveLength(3);
    await waitOut(profileRetryDelay(3));
    expect(asked).toHaveLength(4);
    expect(latest.isOwner).toBe(true);
    expect(native.settings.user_name).toBe("Ayşe Yılmaz");
    // Once known, it is not asked again.
    await waitOut(PROFILE_RETRY_LONGEST_MS * 2);
    expect(asked).toHaveLength(4);
  });

  it("asks at once when the computer resumes", async () => {
    const asked = profileStatuses(503);
    await renderOwnerSignedIn();
    expect(asked).toHaveLength(1);
    await act(async () => ipc.fire("app-resumed", null));
    await waitOut(0);
    expect(asked).toHaveLength(2);
    expect(latest.isOwner).toBe(true);
    // The pending interval was dropped with the success.
    await waitOut(PROFILE_RETRY_LONGEST_MS);
    expect(asked).toHaveLength(2);
  });

  it("signs out when a later attempt finds the session rejected", async () => {
    profileStatuses(503);
    await renderOwnerSignedIn();
    native.refreshToken = null;
    vi.mocked(shellFetch).mockImplementation(async (input, init) => {
      const request = new Request(input, init);
      if (new URL(request.url).pathname === "/api/rpc/profile/me") {
        return Response.json({ json: { defined: false, code: "UNAUTHORIZED", status: 401, message: "oturum yok" } }, { status: 401 });
      }
      return backend.fetch(request);
    });
    await waitOut(profileRetryDelay(1));
    expect(latest.authenticated).toBe(false);
    expect(native.settings).toMatchObject({ user_name: null, user_email: null, user_image: null });
  });

  it("stops asking once the session ends", async () => {
    const asked = profileStatuses(503, 503, 503, 503);
    await renderOwnerSignedIn();
    await act(async () => ipc.fire("session-expired", null));
    await waitOut(PROFILE_RETRY_LONGEST_MS * 2);
    expect(asked).toHaveLength(1);
    await act(async () => ipc.fire("app-resumed", null));
    await waitOut(0);
    expect(asked).toHaveLength(1);
  });
});

it.each([
  [1, 5_000],
  [2, 10_000],
  [3, 20_000],
  [7, 300_000],
  [60, 300_000],
])("the profile is asked again %i failures in after %i ms", (failures, ms) => {
  expect(profileRetryDelay(failures)).toBe(ms);
});

describe("proactive refresh", () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "Date"] });
    ipc.handle("refresh_session", () => ({ outcome: "transient" }));
  });

  it("refreshes at the first tick with less than 300 s left", async () => {
    await renderAuth();
    await act(async () => ipc.fire("session-refreshed", { accessToken: "fake-at-fresh-0123456789abcdef", expiresIn: 600 }));
    await act(async () => vi.advanceTimersByTime(300_000));
    // At 300 s exactly 300 s are left, which is not less.
    expect(invoked("refresh_session")).toHaveLength(0);
    await act(async () => vi.advanceTimersByTime(60_000));
    expect(invoked("refresh_session")).toEqual([{ cmd: "refresh_session", args: { apiUrl: "https://app.quillfen.com" } }]);
  });

  it("starts the timer again when the token changes", async () => {
    await renderAuth();
    await act(async () => ipc.fire("session-refreshed", { accessToken: "fake-at-first-0123456789abcdef", expiresIn: 600 }));
    await act(async () => vi.advanceTimersByTime(330_000));
    await act(async () => ipc.fire("session-refreshed", { accessToken: "fake-at-second-0123456789abcde", expiresIn: 600 }));
    // Ticks now fall at 390 s, 450 s, ... 690 s; the old phase would have fired at 660 s.
    await act(async () => vi.advanceTimersByTime(330_000));
    expect(invoked("refresh_session")).toHaveLength(0);
    await act(async () => vi.advanceTimersByTime(30_000));
    expect(invoked("refresh_session")).toHaveLength(1);
  });

  it("waits for a 401 after a restart with a stored token, which carries no expiry", async () => {
    await renderSignedIn();
    await act(async () => vi.advanceTimersByTime(3_600_000));
    expect(invoked("refresh_session")).toHaveLength(0);
  });

  it("stops when the session ends", async () => {
    await renderAuth();
    await act(async () => ipc.fire("session-refreshed", { accessToken: "fake-at-fresh-0123456789abcdef", expiresIn: 60 }));
    await act(async () => ipc.fire("session-expired", null));
    await act(async () => vi.advanceTimersByTime(600_000));
    expect(invoked("refresh_session")).toHaveLength(0);
  });
});

describe("sign-out and session end", () => {
  it("sends the logout request, deletes the tokens, clears the user and the query cache", async () => {
    const pair = await renderSignedIn();
    await waitFor(() => expect(latest.settings.user_name).toBe("Ayşe Yılmaz"));
    queryClient.setQueryData([["tasks", "list"], { type: "query" }], ["görev"]);
    await act(() => latest.logout());
    expect(latest.authenticated).toBe(false);
    expect(native.accessToken).toBeNull();
    expect(native.settings).toMatchObject({ user_name: null, user_email: null, user_image: null, base_folder: "D:\\Çekimler" });
    expect(queryClient.getQueryCache().getAll()).toHaveLength(0);
    await waitFor(() => expect(serverCalls("/api/auth/logout")).toHaveLength(1));
    const [logout] = serverCalls("/api/auth/logout");
    expect(logout.body).toEqual({ refreshToken: "[redacted]" });
    expect(logout.headers.authorization).toBeUndefined();
    expect(backend.hasRefreshToken(pair.refreshToken)).toBe(false);
  });

  it("signs out at once when the server does not answer", async () => {
    await renderSignedIn();
    vi.mocked(shellFetch).mockImplementation(() => new Promise(() => {}));
    await act(() => latest.logout());
    expect(latest.authenticated).toBe(false);
    expect(native.accessToken).toBeNull();
  });

  it.each<[string, () => void]>([
    ["the refresh token cannot be read", () => ipc.handle("get_refresh_token", () => Promise.reject("Keychain erişilemedi"))],
    ["the logout request fails", () => vi.mocked(shellFetch).mockRejectedValue(new TypeError("Failed to fetch"))],
  ])("still ends the local session when %s", async (_name, arrange) => {
    await renderSignedIn();
    arrange();
    await act(() => latest.logout());
    expect(invoked("end_session")).toHaveLength(1);
    expect(latest.authenticated).toBe(false);
    expect(toast.error).not.toHaveBeenCalled();
  });

  it("follows a session end from elsewhere (the tray, a dead session)", async () => {
    await renderSignedIn();
    queryClient.setQueryData([["profile", "me"], { type: "query" }], { name: "Ayşe Yılmaz" });
    await act(async () => ipc.fire("session-expired", null));
    expect(latest.authenticated).toBe(false);
    expect(latest.isOwner).toBe(false);
    expect(queryClient.getQueryCache().getAll()).toHaveLength(0);
    expect(getRpcToken()).toBe("");
  });
});

describe("settings", () => {
  it("merges a change into the latest settings and saves the whole record", async () => {
    await renderAuth();
    await act(() => latest.updateSettings({ verify_source: false }));
    await act(() => latest.updateSettings({ base_folder: "E:\\Arşiv" }));
    expect(native.settings).toEqual({ ...storedSettings, verify_source: false, base_folder: "E:\\Arşiv" });
    expect(latest.settings).toEqual(native.settings);
  });
});

it("useAuth outside a provider throws", () => {
  expect(() => renderHook(() => useAuth())).toThrow("useAuth must be used within AuthProvider");
});
