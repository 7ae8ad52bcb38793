import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { QueryClientProvider } from "@tanstack/react-query";
import { AuthContext, DEFAULT_SETTINGS, type AuthContextValue } from "@/session/auth-context";
import { installFakeIpc, shellStartHandlers, type FakeIpc } from "../bridge/ipc-fake";
import { createAppQueryClient } from "../bridge/query-client";
import { ThemeProvider } from "./theme";
import { App, appDisplay } from "./app";
import { currentZoom, zoomReset } from "./keyboard";

// The shell does not need the server client here; only the version query.
// Screens that ask the server get a client whose every call fails.
vi.mock("@/session/rpc", async () => {
  const { createORPCClient } = await import("@orpc/client");
  const { RPCLink } = await import("@orpc/client/fetch");
  const link = new RPCLink({ url: "http://127.0.0.1:9/api/rpc", fetch: async () => new Response("", { status: 503 }) });
  return {
    getAppVersion: () => Promise.resolve("1.1.0"),
    platformFromUserAgent: () => "linux",
    onUpgradeRequired: () => () => {},
    rpcClient: createORPCClient(link),
    getRpcToken: () => "",
  };
});
// The media page has its own tests; here it only has to be in its slot.
// It counts its renders.
const mediaRenders = vi.hoisted(() => ({ count: 0 }));
vi.mock("@/media/media-ingest-page", () => ({
  MediaIngestPage: () => {
    mediaRenders.count++;
    return <div data-slot="media-ingest-page" />;
  },
}));

const API = "https://app.example.test";
let ipc: FakeIpc;

function auth(overrides: Partial<AuthContextValue> = {}): AuthContextValue {
  return {
    loading: false,
    authenticated: true,
    isOwner: false,
    token: "t",
    apiUrl: API,
    settings: { ...DEFAULT_SETTINGS, user_name: "Ayşe Yılmaz" },
    login: vi.fn(async () => {}),
    logout: vi.fn(async () => {}),
    updateSettings: vi.fn(async () => {}),
    ...overrides,
  };
}

function renderApp(value: AuthContextValue) {
  const client = createAppQueryClient();
  const tree = (v: AuthContextValue) => (
    <ThemeProvider>
      <QueryClientProvider client={client}>
        <AuthContext.Provider value={v}>
          <App />
        </AuthContext.Provider>
      </QueryClientProvider>
    </ThemeProvider>
  );
  const result = render(tree(value));
  return { ...result, update: (v: AuthContextValue) => result.rerender(tree(v)) };
}

function windowCalls() {
  return ipc.invokes
    .filter((i) => ["plugin:window|set_min_size", "plugin:window|set_size", "plugin:window|center"].includes(i.cmd))
    .map((i) => (i.cmd === "plugin:window|center" ? "center" : `${i.cmd.slice(14)} ${i.args.width}x${i.args.height}`));
}

function currentPage(container: HTMLElement) {
  const shown = [...container.querySelectorAll<HTMLElement>("[data-page]")].filter((el) => el.style.display !== "none");
  return shown.map((el) => el.dataset.page);
}

beforeEach(() => {
  ipc = installFakeIpc({
    handlers: { ...shellStartHandlers, open_url_in_browser: () => null },
  });
});
afterEach(() => {
  ipc.uninstall();
  zoomReset();
});

describe("appDisplay", () => {
  it.each([
    [{ loading: true, forcedUpdate: true, authenticated: true }, "loading"],
    [{ loading: false, forcedUpdate: true, authenticated: true }, "forced-update"],
    [{ loading: false, forcedUpdate: true, authenticated: false }, "forced-update"],
    [{ loading: false, forcedUpdate: false, authenticated: true }, "signed-in"],
    [{ loading: false, forcedUpdate: false, authenticated: false }, "signed-out"],
  ])("%o -> %s", (state, display) => {
    expect(appDisplay(state)).toBe(display);
  });
});

describe("App displays", () => {
  it("shows the loading text, then the sign-in screen", async () => {
    const { update } = renderApp(auth({ loading: true, authenticated: false }));
    expect(screen.getByText("Yükleniyor...")).toBeInTheDocument();
    update(auth({ authenticated: false }));
    expect(screen.getByRole("button", { name: "Tarayıcıda Giriş Yap" })).toBeInTheDocument();
  });

  it("signed in, mounts every page with the dashboard current and the sidebar's version", async () => {
    const { container } = renderApp(auth());
    const slots = [...container.querySelectorAll<HTMLElement>("[data-page]")].map((el) => el.dataset.page);
    expect(slots).toEqual([
      "dashboard", "tasks", "work-hours", "media", "ai", "settings",
      "whatsapp", "weather", "knowledge-base", "briefings", "notifications",
    ]);
    expect(currentPage(container)).toEqual(["dashboard"]);
    expect(await screen.findByText("v1.1.0")).toBeInTheDocument();
  });

  it("renders a page from its first visit on and keeps it mounted after", async () => {
    const { container } = renderApp(auth());
    const slot = (page: string) => container.querySelector<HTMLElement>(`[data-page="${page}"]`)!;
    await waitFor(() => expect(slot("dashboard").childElementCount).toBeGreaterThan(0));
    expect(slot("settings")).toBeEmptyDOMElement();
    expect(slot("media")).toBeEmptyDOMElement();
    await waitFor(() => expect(ipc.listenerCount("menu://settings")).toBe(1));
    act(() => ipc.fire("menu://settings"));
    expect(await screen.findByRole("heading", { name: "Ayarlar" })).toBeInTheDocument();
    const settingsContent = slot("settings").firstElementChild;
    act(() => ipc.fire("navigate", "mirvane://open/dashboard"));
    expect(currentPage(container)).toEqual(["dashboard"]);
    expect(slot("settings").firstElementChild).toBe(settingsContent);
    expect(slot("media")).toBeEmptyDOMElement();
  });
});

describe("page switching", () => {
  it("renders no page again that was visited before: not while others show, not on its return", async () => {
    const { container } = renderApp(auth());
    const entry = (label: string) => screen.getByRole("button", { name: label });
    await waitFor(() => expect(ipc.listenerCount("menu://settings")).toBe(1));
    fireEvent.click(entry("Medya Aktarımı"));
    await waitFor(() => expect(container.querySelector("[data-slot=media-ingest-page]")).not.toBeNull());
    expect(currentPage(container)).toEqual(["media"]);
    const rendered = mediaRenders.count;

    fireEvent.click(entry("Kontrol Paneli"));
    fireEvent.click(entry("Ayarlar"));
    expect(await screen.findByRole("heading", { name: "Ayarlar" })).toBeInTheDocument();
    fireEvent.click(entry("Medya Aktarımı"));
    expect(currentPage(container)).toEqual(["media"]);
    expect((await screen.findAllByText("v1.1.0")).length).toBeGreaterThan(0);
    expect(mediaRenders.count).toBe(rendered);
  });
});

describe("relays", () => {
  it("are mounted by the shell: signed out, the tray hears a zero count and a stopped pomodoro; every tick has a listener", async () => {
    renderApp(auth({ authenticated: false }));
    await waitFor(() => expect(ipc.emits.map((e) => e.event)).toEqual(expect.arrayContaining(["update-tray-badge", "office-pomodoro-state"])));
    expect(ipc.emits.find((e) => e.event === "update-tray-badge")?.payload).toEqual({ count: 0 });
    expect(ipc.emits.find((e) => e.event === "office-pomodoro-state")?.payload).toEqual({ running: false, startedAtMs: null, workMin: 0, breakMin: 0 });
    for (const tick of ["trigger-notification-poll", "trigger-timer-sync", "trigger-pomodoro-sync", "trigger-presence-heartbeat"]) {
      await waitFor(() => expect(ipc.listenerCount(tick)).toBe(1));
    }
  });
});

describe("window size", () => {
  it("follows the sign-in state and enlarges once per sign-in", async () => {
    const { update } = renderApp(auth({ loading: true, authenticated: false }));
    await act(async () => {});
    expect(windowCalls()).toEqual([]);

    update(auth({ authenticated: false }));
    await waitFor(() => expect(windowCalls()).toEqual(["set_min_size 420x520", "set_size 420x520", "center"]));

    ipc.invokes.length = 0;
    update(auth({ authenticated: true }));
    await waitFor(() => expect(windowCalls()).toEqual(["set_min_size 800x600", "set_size 1100x750", "center"]));

    // A later change while signed in keeps the size the user may have chosen.
    ipc.invokes.length = 0;
    update(auth({ authenticated: true, loading: true }));
    update(auth({ authenticated: true }));
    await waitFor(() => expect(windowCalls()).toEqual(["set_min_size 800x600"]));

    ipc.invokes.length = 0;
    update(auth({ authenticated: false }));
    await waitFor(() => expect(windowCalls()).toEqual(["set_min_size 420x520", "set_size 420x520", "center"]));

    ipc.invokes.length = 0;
    update(auth({ authenticated: true }));
    await waitFor(() => expect(windowCalls()).toEqual(["set_min_size 800x600", "set_size 1100x750", "center"]));
  });

  it("goes on after a window call fails", async () => {
    ipc.handle("plugin:window|set_min_size", () => {
      throw "no such window";
    });
    renderApp(auth({ authenticated: false }));
    await waitFor(() => expect(windowCalls()).toEqual(["set_min_size 420x520", "set_size 420x520", "center"]));
  });
});

describe("deep links", () => {
  it("takes the pending link only after the navigate listener is installed, and routes it", async () => {
    const listenersAtTake: number[] = [];
    ipc.handle("take_pending_deep_link", () => {
      listenersAtTake.push(ipc.listenerCount("navigate"));
      return listenersAtTake.length === 1 ? "/dashboard/tasks/42" : null;
    });
    const { container } = renderApp(auth());
    await waitFor(() => expect(currentPage(container)).toEqual(["tasks"]));
    expect(listenersAtTake[0]).toBe(1);
    // The tasks page's code arrives on its first visit.
    await waitFor(() => expect(container.querySelector("[data-task-id]")).toHaveAttribute("data-task-id", "42"));
  });

  it.each([
    ["/portal/tasks/42?tab=1", `${API}/portal/tasks/42?tab=1`],
    ["https://other.example.org/x", "https://other.example.org/x"],
  ])("a navigate event for %s opens the browser", async (link, url) => {
    renderApp(auth());
    await waitFor(() => expect(ipc.invokes.some((i) => i.cmd === "take_pending_deep_link")).toBe(true));
    act(() => ipc.fire("navigate", link));
    await waitFor(() =>
      expect(ipc.invokes.filter((i) => i.cmd === "open_url_in_browser").map((i) => i.args)).toEqual([{ url }]),
    );
  });

  it("a navigate event for the dashboard switches back to it", async () => {
    const { container } = renderApp(auth());
    await waitFor(() => expect(ipc.listenerCount("navigate")).toBe(1));
    act(() => ipc.fire("menu://settings"));
    expect(currentPage(container)).toEqual(["settings"]);
    act(() => ipc.fire("navigate", "mirvane://open/dashboard"));
    expect(currentPage(container)).toEqual(["dashboard"]);
  });

  it("ignores a failing take and removes the listener on unmount", async () => {
    ipc.handle("take_pending_deep_link", () => {
      throw "bridge down";
    });
    const { unmount, container } = renderApp(auth());
    await waitFor(() => expect(ipc.listenerCount("navigate")).toBe(1));
    expect(currentPage(container)).toEqual(["dashboard"]);
    unmount();
    expect(ipc.listenerCount("navigate")).toBe(0);
  });
});

describe("menu events and keyboard", () => {
  it("menu://settings makes the settings page current", async () => {
    const { container } = renderApp(auth());
    await waitFor(() => expect(ipc.listenerCount("menu://settings")).toBe(1));
    act(() => ipc.fire("menu://settings"));
    expect(currentPage(container)).toEqual(["settings"]);
  });

  it.each([
    [{ key: ",", ctrlKey: true }, ["menu://settings"]],
    [{ key: "\\", ctrlKey: true }, ["menu://toggle-sidebar"]],
    [{ key: ",", ctrlKey: true, altKey: true }, []],
    [{ key: ",", ctrlKey: false }, []],
  ])("key %o emits %o", async (init, events) => {
    renderApp(auth());
    await waitFor(() => expect(ipc.listenerCount("menu://settings")).toBe(1));
    const event = new KeyboardEvent("keydown", { ...init, cancelable: true });
    act(() => void window.dispatchEvent(event));
    await waitFor(() => expect(ipc.emits.map((e) => e.event).filter((e) => e.startsWith("menu://"))).toEqual(events));
    expect(event.defaultPrevented).toBe(events.length > 0);
  });

  it("Ctrl+, ends on the settings page", async () => {
    const { container } = renderApp(auth());
    await waitFor(() => expect(ipc.listenerCount("menu://settings")).toBe(1));
    act(() => void fireEvent.keyDown(window, { key: ",", ctrlKey: true }));
    await waitFor(() => expect(currentPage(container)).toEqual(["settings"]));
  });

  it.each([
    [{ key: "=", ctrlKey: true, shiftKey: true }, 1.1],
    [{ key: "-", ctrlKey: true }, 0.9],
    [{ key: "-", ctrlKey: true, shiftKey: true }, 1],
  ])("key %o sets the zoom to %s", async (init, zoom) => {
    renderApp(auth());
    act(() => void fireEvent.keyDown(window, init));
    expect(currentZoom()).toBe(zoom);
  });

  it.each([
    ["menu://zoom-in", 1.1],
    ["menu://zoom-out", 0.9],
    ["menu://zoom-reset", 1],
  ])("%s sets the zoom to %s", async (event, zoom) => {
    renderApp(auth());
    await waitFor(() => expect(ipc.listenerCount(event)).toBe(1));
    act(() => ipc.fire(event));
    expect(currentZoom()).toBe(zoom);
  });

  it("tray-logout signs out", async () => {
    const value = auth();
    renderApp(value);
    await waitFor(() => expect(ipc.listenerCount("tray-logout")).toBe(1));
    act(() => ipc.fire("tray-logout"));
    expect(value.logout).toHaveBeenCalledOnce();
  });
});
