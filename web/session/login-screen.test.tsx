import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { installFakeIpc, type FakeIpc } from "@/shell/bridge/ipc-fake";
import { buildFlavour, type BuildFlavour } from "./flavour";
import { LoginScreen } from "./login-screen";
import { AuthContext, DEFAULT_SETTINGS, type AuthContextValue } from "./use-auth";

vi.mock("@/shell/bridge/http", () => ({ fetch: vi.fn() }));
vi.mock("./flavour", async (importOriginal) => {
  const original = await importOriginal<typeof import("./flavour")>();
  return { ...original, buildFlavour: vi.fn(original.buildFlavour) };
});

const SIGN_IN = "Tarayıcıda Giriş Yap";
const WAITING = "Tarayıcıdan giriş bekleniyor...";
const HINT = "Tarayıcıda giriş yaptıktan sonra otomatik olarak yönlendirileceksiniz.";
const LIVE_WARNING = "Canlı sunucu — oturum uygulama kapanınca biter.";

let ipc: FakeIpc;

function auth(overrides: Partial<AuthContextValue> = {}): AuthContextValue {
  return {
    loading: false,
    authenticated: false,
    isOwner: false,
    token: null,
    apiUrl: "https://app.quillfen.com",
    settings: DEFAULT_SETTINGS,
    login: vi.fn(() => new Promise<void>(() => {})),
    logout: vi.fn(async () => {}),
    updateSettings: vi.fn(async () => {}),
    ...overrides,
  };
}

function renderScreen(value: AuthContextValue) {
  return render(
    <AuthContext.Provider value={value}>
      <LoginScreen />
    </AuthContext.Provider>,
  );
}

beforeEach(() => {
  ipc = installFakeIpc();
});
afterEach(() => {
  ipc.uninstall();
  vi.restoreAllMocks();
});

describe("LoginScreen", () => {
  it("shows the maker's logo and the sign-in button", () => {
    renderScreen(auth());
    expect(screen.getByRole("img", { name: "Quillfen." })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: SIGN_IN })).toBeEnabled();
    expect(screen.queryByText(HINT)).not.toBeInTheDocument();
  });

  it("waits for the browser after the button is pressed", async () => {
    const value = auth();
    renderScreen(value);
    await userEvent.click(screen.getByRole("button", { name: SIGN_IN }));
    expect(value.login).toHaveBeenCalledTimes(1);
    expect(screen.getByRole("button", { name: WAITING })).toBeDisabled();
    expect(screen.getByText(HINT)).toBeInTheDocument();
  });

  it("is ready again when the sign-in flow fails", async () => {
    renderScreen(auth());
    await userEvent.click(screen.getByRole("button", { name: SIGN_IN }));
    await act(async () => ipc.fire("auth-flow-failed", null));
    expect(screen.getByRole("button", { name: SIGN_IN })).toBeEnabled();
    expect(screen.queryByText(HINT)).not.toBeInTheDocument();
  });

  it("is ready again, without a message, when login rejects", async () => {
    renderScreen(auth({ login: vi.fn(async () => Promise.reject("Tarayıcı açılamadı: yok")) }));
    await userEvent.click(screen.getByRole("button", { name: SIGN_IN }));
    expect(await screen.findByRole("button", { name: SIGN_IN })).toBeEnabled();
    expect(screen.queryByText(/açılamadı/)).not.toBeInTheDocument();
  });

  it.each<[BuildFlavour, string, boolean, boolean]>([
    ["release", "https://app.quillfen.com", false, false],
    ["dev-production", "https://app.quillfen.com", true, true],
    ["dev-local", "http://127.0.0.1:8787", true, false],
  ])("the %s flavour: server shown %s, live warning %s", (flavour, apiUrl, showsUrl, showsWarning) => {
    vi.mocked(buildFlavour).mockReturnValue(flavour);
    renderScreen(auth({ apiUrl }));
    expect(buildFlavour).toHaveBeenCalledWith(apiUrl);
    expect(screen.queryByText(apiUrl) !== null).toBe(showsUrl);
    expect(screen.queryByText(LIVE_WARNING) !== null).toBe(showsWarning);
  });

  it.each([
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15", true],
    ["Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Edg/131.0", false],
  ])("drag strip for %s: %s", (userAgent, present) => {
    vi.spyOn(navigator, "userAgent", "get").mockReturnValue(userAgent);
    const { container } = renderScreen(auth());
    expect(container.querySelector("[data-drag-region]") !== null).toBe(present);
  });
});
