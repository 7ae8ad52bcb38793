import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, renderHook, screen, waitFor } from "@testing-library/react";
import * as Sentry from "@sentry/react";
import { installFakeIpc, type FakeIpc } from "../bridge/ipc-fake";
import { UPDATER_PROGRESS_EVENT } from "./updater";

const rpc = vi.hoisted(() => ({
  check: vi.fn(),
  upgradeListeners: [] as Array<() => void>,
}));

vi.mock("@sentry/react", () => ({ captureException: vi.fn() }));
vi.mock("@/ui/toaster", () => ({
  toast: { info: vi.fn(), loading: vi.fn(), success: vi.fn(), error: vi.fn() },
}));
vi.mock("@/session/rpc", () => ({
  getAppVersion: () => Promise.resolve("1.1.0"),
  platformFromUserAgent: () => "linux",
  rpcClient: { appUpdate: { check: (input: unknown) => rpc.check(input) } },
  onUpgradeRequired: (listener: () => void) => {
    rpc.upgradeListeners.push(listener);
    return () => rpc.upgradeListeners.splice(rpc.upgradeListeners.indexOf(listener), 1);
  },
}));

import { toast } from "@/ui/toaster";
import { ForceUpdateDialog } from "./force-update-dialog";
import {
  CHECK_INTERVAL_MS,
  FIRST_CHECK_DELAY_MS,
  FOCUS_RECHECK_AFTER_MS,
  SKIPPED_VERSION_KEY,
  UPDATE_TOAST_ID,
  checkUpdatePolicy,
  compareVersions,
  decideUpdate,
  installOfferedUpdate,
  offerUpdate,
  useUpdateCheck,
  type UpdateCheckDeps,
  type UpdateDecision,
  type UpdatePolicy,
} from "./update-check";

let ipc: FakeIpc;

beforeEach(() => {
  vi.clearAllMocks();
  rpc.upgradeListeners.length = 0;
  window.localStorage.clear();
  ipc = installFakeIpc({ handlers: { "plugin:app|version": () => "1.1.0" } });
});
afterEach(() => {
  ipc.uninstall();
  vi.useRealTimers();
});

function policy(overrides: Partial<UpdatePolicy> = {}): UpdatePolicy {
  return { version: "1.2.0", minVersion: "1.0.0", releaseNotes: "", forceUpdate: false, ...overrides };
}

describe("compareVersions", () => {
  it.each([
    ["1.1.0.5", "1.1.0", 0],
    ["1.10.0", "1.9.0", 1],
    ["1.9.0", "1.10.0", -1],
    ["1.2.0", "1.2.0", 0],
    ["1.2", "1.2.0", 0],
    ["2.0.0", "10.0.0", -1],
    ["1.x.0", "1.0.0", 0],
    ["1.2.3-beta", "1.2.0", 0],
    ["", "0.0.0", 0],
    ["1.2.1", "1.2.0.9", 1],
  ])("%s against %s is %d", (a, b, expected) => {
    expect(compareVersions(a, b)).toBe(expected);
  });
});

describe("the decision", () => {
  it.each([
    ["1.1.0", policy({ minVersion: "1.0.0", forceUpdate: true }), true, false],
    ["1.1.0", policy({ minVersion: "1.2.0", forceUpdate: true }), true, true],
    ["1.1.0", policy({ minVersion: "1.2.0", forceUpdate: false }), true, false],
    ["1.1.0", policy({ version: "1.1.0.5", minVersion: "1.1.0.5", forceUpdate: true }), false, false],
    ["1.9.0", policy({ version: "1.10.0" }), true, false],
    ["1.3.0", policy({ version: "1.2.0", minVersion: "1.4.0", forceUpdate: true }), false, false],
    ["1.1.0", null, false, false],
  ])("current %s with %j: update %s, forced %s", (current, p, needsUpdate, force) => {
    expect(decideUpdate(current, p)).toEqual({ current, policy: p, needsUpdate, force });
  });

  it("asks the server with the platform and the target", async () => {
    rpc.check.mockResolvedValue(policy({ version: "1.3.0" }));
    const decision = await checkUpdatePolicy();
    expect(rpc.check).toHaveBeenCalledWith({ platform: "linux", target: "mirvane" });
    expect(decision).toMatchObject({ current: "1.1.0", needsUpdate: true, force: false });
  });

  it.each([
    ["a failing call", () => rpc.check.mockRejectedValue(new Error("offline"))],
    ["an answer of another shape", () => rpc.check.mockResolvedValue({ version: 12 })],
  ])("counts %s as no update", async (_name, arrange) => {
    arrange();
    expect(await checkUpdatePolicy()).toEqual({ current: "1.1.0", policy: null, needsUpdate: false, force: false });
  });
});

describe("useUpdateCheck", () => {
  function offerDecision(version = "1.2.0", force = false): UpdateDecision {
    return { current: "1.1.0", policy: policy({ version, forceUpdate: force, minVersion: force ? version : "1.0.0" }), needsUpdate: true, force };
  }

  function setup(answer: () => Promise<UpdateDecision>) {
    vi.useFakeTimers();
    const check = vi.fn(answer);
    const offer = vi.fn<UpdateCheckDeps["offer"]>();
    const deps: UpdateCheckDeps = { check, offer, now: () => Date.now() };
    const hook = renderHook(() => useUpdateCheck(deps));
    return { check, offer, hook };
  }

  const flush = () => act(async () => {});

  it("checks 30 s after mounting and then every 6 hours", async () => {
    const { check } = setup(async () => decideUpdate("1.1.0", null));
    await act(() => vi.advanceTimersByTimeAsync(FIRST_CHECK_DELAY_MS - 1));
    expect(check).not.toHaveBeenCalled();
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(check).toHaveBeenCalledTimes(1);
    await act(() => vi.advanceTimersByTimeAsync(CHECK_INTERVAL_MS - FIRST_CHECK_DELAY_MS));
    expect(check).toHaveBeenCalledTimes(2);
    await act(() => vi.advanceTimersByTimeAsync(CHECK_INTERVAL_MS));
    expect(check).toHaveBeenCalledTimes(3);
  });

  it("checks on focus only when the last completed check is more than 4 hours old", async () => {
    vi.useFakeTimers();
    vi.setSystemTime(1_000_000_000_000);
    const { check } = setup(async () => decideUpdate("1.1.0", null));
    // Nothing has completed yet: a focus checks at once.
    fireEvent.focus(window);
    await flush();
    expect(check).toHaveBeenCalledTimes(1);
    await act(() => vi.advanceTimersByTimeAsync(FIRST_CHECK_DELAY_MS));
    expect(check).toHaveBeenCalledTimes(2); // the 30 s check
    await act(() => vi.advanceTimersByTimeAsync(FOCUS_RECHECK_AFTER_MS));
    fireEvent.focus(window);
    await flush();
    expect(check).toHaveBeenCalledTimes(2); // exactly 4 hours since the last completed: not more
    await act(() => vi.advanceTimersByTimeAsync(1));
    fireEvent.focus(window);
    await flush();
    expect(check).toHaveBeenCalledTimes(3);
    fireEvent.focus(window);
    await flush();
    expect(check).toHaveBeenCalledTimes(3); // that one just completed
  });

  it("runs two checks started together as one", async () => {
    let finish: (d: UpdateDecision) => void = () => {};
    const { check, offer } = setup(() => new Promise((resolve) => (finish = resolve)));
    await act(() => vi.advanceTimersByTimeAsync(FIRST_CHECK_DELAY_MS));
    fireEvent.focus(window);
    rpc.upgradeListeners.forEach((listener) => listener());
    await flush();
    expect(check).toHaveBeenCalledTimes(1);
    await act(async () => finish(offerDecision()));
    expect(offer).toHaveBeenCalledTimes(1);
    // Once it is done, the next one runs.
    rpc.upgradeListeners.forEach((listener) => listener());
    await flush();
    expect(check).toHaveBeenCalledTimes(2);
  });

  it("checks when the server says an upgrade is required", async () => {
    const { check } = setup(async () => decideUpdate("1.1.0", null));
    expect(rpc.upgradeListeners).toHaveLength(1);
    rpc.upgradeListeners[0]();
    await flush();
    expect(check).toHaveBeenCalledTimes(1);
  });

  it("locks on force and lifts the lock when a later check no longer forces, also when it fails", async () => {
    const answers = [offerDecision("1.2.0", true), decideUpdate("1.1.0", null)];
    const { hook, offer } = setup(async () => answers.shift()!);
    await act(() => vi.advanceTimersByTimeAsync(FIRST_CHECK_DELAY_MS));
    expect(hook.result.current.status).toBe("force");
    expect(hook.result.current.decision?.policy?.version).toBe("1.2.0");
    expect(offer).not.toHaveBeenCalled();
    rpc.upgradeListeners[0]();
    await flush();
    expect(hook.result.current).toEqual({ status: "idle", decision: null });
  });

  it("reports a failing check and carries on", async () => {
    const answers: Array<() => Promise<UpdateDecision>> = [
      () => Promise.reject(new Error("no version")),
      async () => offerDecision(),
    ];
    const { offer } = setup(() => answers.shift()!());
    await act(() => vi.advanceTimersByTimeAsync(FIRST_CHECK_DELAY_MS));
    expect(Sentry.captureException).toHaveBeenCalledWith(expect.any(Error), { tags: { context: "app-update:runCheck" } });
    rpc.upgradeListeners[0]();
    await flush();
    expect(offer).toHaveBeenCalledTimes(1);
  });

  it("does not offer a version dismissed in this session, and offers it again after a restart", async () => {
    const first = setup(async () => offerDecision());
    await act(() => vi.advanceTimersByTimeAsync(FIRST_CHECK_DELAY_MS));
    expect(first.offer).toHaveBeenCalledTimes(1);
    const sessionVersions = first.offer.mock.calls[0][1];
    sessionVersions.add("1.2.0"); // what dismissing the toast does
    rpc.upgradeListeners[0]();
    await flush();
    expect(first.check).toHaveBeenCalledTimes(2);
    expect(first.offer).toHaveBeenCalledTimes(1);
    first.hook.unmount();

    const second = setup(async () => offerDecision());
    await act(() => vi.advanceTimersByTimeAsync(FIRST_CHECK_DELAY_MS));
    expect(second.offer).toHaveBeenCalledTimes(1);
  });

  it("never offers the skipped version again, across restarts, but offers a newer one", async () => {
    window.localStorage.setItem(SKIPPED_VERSION_KEY, "1.2.0");
    const answers = [offerDecision("1.2.0"), offerDecision("1.2.1")];
    const { offer } = setup(async () => answers.shift()!);
    await act(() => vi.advanceTimersByTimeAsync(FIRST_CHECK_DELAY_MS));
    expect(offer).not.toHaveBeenCalled();
    rpc.upgradeListeners[0]();
    await flush();
    expect(offer).toHaveBeenCalledTimes(1);
    expect(offer.mock.calls[0][0].policy?.version).toBe("1.2.1");
  });

  it("stops with the shell", async () => {
    const { check, hook } = setup(async () => decideUpdate("1.1.0", null));
    hook.unmount();
    expect(rpc.upgradeListeners).toHaveLength(0);
    await act(() => vi.advanceTimersByTimeAsync(CHECK_INTERVAL_MS));
    fireEvent.focus(window);
    expect(check).not.toHaveBeenCalled();
  });
});

describe("the offer toast", () => {
  type ToastOptions = {
    id: string;
    description: string;
    duration: number;
    action: { label: string; onClick: () => void };
    cancel: { label: string; onClick: () => void };
    onDismiss: () => void;
  };
  const lastOffer = () => vi.mocked(toast.info).mock.calls.at(-1) as unknown as [string, ToastOptions];

  it("offers the version with its notes or the fallback text, without a timeout", () => {
    offerUpdate(decideUpdate("1.1.0", policy({ releaseNotes: "Hızlı kopyalama" })), new Set());
    expect(lastOffer()[0]).toBe("v1.2.0 mevcut");
    expect(lastOffer()[1]).toMatchObject({ id: UPDATE_TOAST_ID, description: "Hızlı kopyalama", duration: Infinity });
    expect(lastOffer()[1].action.label).toBe("Güncelle");
    expect(lastOffer()[1].cancel.label).toBe("Atla");
    offerUpdate(decideUpdate("1.1.0", policy()), new Set());
    expect(lastOffer()[1].description).toBe("Yeni bir güncelleme yayımlandı");
  });

  it("skip stores the version for good; dismiss only for the session", () => {
    const session = new Set<string>();
    offerUpdate(decideUpdate("1.1.0", policy()), session);
    lastOffer()[1].onDismiss();
    expect(session.has("1.2.0")).toBe(true);
    expect(window.localStorage.getItem(SKIPPED_VERSION_KEY)).toBeNull();

    const other = new Set<string>();
    offerUpdate(decideUpdate("1.1.0", policy({ version: "1.3.0" })), other);
    lastOffer()[1].cancel.onClick();
    expect(other.has("1.3.0")).toBe(true);
    expect(window.localStorage.getItem(SKIPPED_VERSION_KEY)).toBe("1.3.0");
  });

  it("skipping works when local storage refuses to write", () => {
    const setItem = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("quota");
    });
    const session = new Set<string>();
    offerUpdate(decideUpdate("1.1.0", policy()), session);
    expect(() => lastOffer()[1].cancel.onClick()).not.toThrow();
    expect(session.has("1.2.0")).toBe(true);
    setItem.mockRestore();
  });
});

describe("installing from the offer", () => {
  const update = { rid: 7, currentVersion: "1.1.0", version: "1.2.0", date: null, body: "" };

  function feed(events: unknown[], outcome: () => unknown = () => null) {
    ipc.handle("plugin:updater|check", () => update);
    ipc.handle("plugin:updater|download_and_install", (args) => {
      expect(args).toEqual({ rid: 7 });
      for (const event of events) ipc.fire(UPDATER_PROGRESS_EVENT, { rid: 7, ...(event as object) });
      // Another update's events do not count.
      ipc.fire(UPDATER_PROGRESS_EVENT, { rid: 8, event: "Progress", data: { chunkLength: 1 } });
      return outcome();
    });
    ipc.handle("plugin:process|restart", () => null);
  }

  const loadingTexts = () => vi.mocked(toast.loading).mock.calls.map((call) => call[0]);

  it("shows the progress of a download of known size, installs and restarts", async () => {
    feed([
      { event: "Started", data: { contentLength: 1000 } },
      { event: "Progress", data: { chunkLength: 500 } },
      { event: "Progress", data: { chunkLength: 499 } },
      { event: "Progress", data: { chunkLength: 1 } },
      { event: "Finished", data: {} },
    ]);
    await installOfferedUpdate("1.2.0");
    expect(loadingTexts()).toEqual([
      "Güncelleme hazırlanıyor...",
      "İndiriliyor %0",
      "İndiriliyor %50",
      "Kuruluyor...", // 99.9 % rounds to 100
      "Kuruluyor...",
      "Kuruluyor...",
    ]);
    for (const call of vi.mocked(toast.loading).mock.calls)
      expect(call[1]).toMatchObject({ id: UPDATE_TOAST_ID, duration: Infinity, action: undefined, cancel: undefined });
    expect(ipc.invokes.map((i) => i.cmd)).toContain("plugin:process|restart");
    expect(toast.success).toHaveBeenCalledWith("Güncelleme kuruldu, yeniden başlatılıyor...", expect.objectContaining({ id: UPDATE_TOAST_ID, duration: 4000 }));
    expect(ipc.listenerCount(UPDATER_PROGRESS_EVENT)).toBe(0);
  });

  it("shows only 'İndiriliyor...' until the end when the size is unknown", async () => {
    feed([
      { event: "Started", data: { contentLength: null } },
      { event: "Progress", data: { chunkLength: 500 } },
      { event: "Progress", data: { chunkLength: 500 } },
      { event: "Finished", data: {} },
    ]);
    await installOfferedUpdate("1.2.0");
    expect(loadingTexts()).toEqual([
      "Güncelleme hazırlanıyor...",
      "İndiriliyor...",
      "İndiriliyor...",
      "İndiriliyor...",
      "Kuruluyor...",
    ]);
  });

  it.each([
    ["a refused package", () => feed([], () => Promise.reject("the update package does not match its signature")), "the update package does not match its signature"],
    ["no package in the feed", () => ipc.handle("plugin:updater|check", () => null), "Güncelleme paketine ulaşılamadı"],
    ["a feed that cannot be asked", () => ipc.handle("plugin:updater|check", () => Promise.reject("the update feed answered HTTP 500")), "Güncelleme paketine ulaşılamadı"],
  ])("shows the failure toast for %s and does not restart", async (_name, arrange, description) => {
    arrange();
    await installOfferedUpdate("1.2.0");
    expect(toast.error).toHaveBeenCalledWith("v1.2.0 güncellemesi başarısız", expect.objectContaining({ id: UPDATE_TOAST_ID, description, duration: 10_000 }));
    expect(toast.success).not.toHaveBeenCalled();
    expect(ipc.invokes.map((i) => i.cmd)).not.toContain("plugin:process|restart");
  });

  it("reports a feed that cannot be asked", async () => {
    ipc.handle("plugin:updater|check", () => Promise.reject("the update feed answered HTTP 500"));
    await installOfferedUpdate("1.2.0");
    expect(Sentry.captureException).toHaveBeenCalledWith("the update feed answered HTTP 500", { tags: { context: "app-update:fetchBinary" } });
  });
});

describe("ForceUpdateDialog", () => {
  const forced: UpdateDecision = {
    current: "1.1.0",
    policy: { version: "1.3.0", minVersion: "1.2.0", releaseNotes: "Güvenlik düzeltmesi\nYeni kopyalama", forceUpdate: true },
    needsUpdate: true,
    force: true,
  };

  it("shows the versions and notes, and cannot be closed", () => {
    render(<ForceUpdateDialog decision={forced} />);
    const dialog = screen.getByRole("dialog", { name: "Güncelleme Gerekli" });
    expect(dialog).toHaveTextContent("Orvesta uygulamasını kullanmaya devam etmek için güncellemeniz gerekiyor.");
    expect(dialog).toHaveTextContent("Mevcut1.1.0");
    expect(dialog).toHaveTextContent("Gerekli1.2.0+");
    expect(screen.getByText(/Güvenlik düzeltmesi/)).toHaveClass("whitespace-pre-line");
    expect(screen.getAllByRole("button").map((b) => b.textContent)).toEqual(["Güncelle ve Yeniden Başlat"]);
  });

  it("downloads with progress, shows a failure with its message and retries", async () => {
    let fail = true;
    ipc.handle("plugin:updater|check", () => ({ rid: 1, currentVersion: "1.1.0", version: "1.3.0", date: null, body: "" }));
    let release: () => void = () => {};
    ipc.handle("plugin:updater|download_and_install", () => {
      ipc.fire(UPDATER_PROGRESS_EVENT, { rid: 1, event: "Started", data: { contentLength: 200 } });
      ipc.fire(UPDATER_PROGRESS_EVENT, { rid: 1, event: "Progress", data: { chunkLength: 50 } });
      return new Promise((resolve, reject) => {
        release = () => (fail ? reject("the update package download ended early (50 of 200 bytes)") : resolve(null));
      });
    });
    ipc.handle("plugin:process|restart", () => null);
    render(<ForceUpdateDialog decision={forced} />);
    fireEvent.click(screen.getByRole("button", { name: "Güncelle ve Yeniden Başlat" }));
    await waitFor(() => expect(screen.getByText("İndiriliyor %25")).toBeInTheDocument());
    expect(screen.getByRole("button", { name: "Yükleniyor..." })).toBeDisabled();
    await act(async () => release());
    expect(screen.getByRole("alert")).toHaveTextContent("the update package download ended early (50 of 200 bytes)");
    fail = false;
    fireEvent.click(screen.getByRole("button", { name: "Tekrar Dene" }));
    await waitFor(() => expect(screen.queryByRole("alert")).not.toBeInTheDocument());
    await act(async () => release());
    await waitFor(() => expect(ipc.invokes.map((i) => i.cmd)).toContain("plugin:process|restart"));
  });

  it("leaves out the version card without a policy and says when the feed has no package", async () => {
    ipc.handle("plugin:updater|check", () => null);
    render(<ForceUpdateDialog decision={{ current: "1.1.0", policy: null, needsUpdate: false, force: true }} />);
    expect(screen.queryByText("Mevcut")).not.toBeInTheDocument();
    fireEvent.click(screen.getByRole("button"));
    await waitFor(() => expect(screen.getByRole("alert")).toHaveTextContent("Güncelleme paketine ulaşılamadı"));
  });
});
