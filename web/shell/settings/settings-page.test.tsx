import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { installFakeIpc, type FakeIpc } from "../bridge/ipc-fake";
import { SettingsPage, formatAccelerator, localizeSitePath } from "./settings-page";
import { AuthContext, DEFAULT_SETTINGS, type AuthContextValue } from "@/session/use-auth";
import type { AppSettings } from "@/session/native-types";
import type { BuildFlavour } from "@/session/flavour";

const toast = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn() }));
vi.mock("@/ui/toaster", () => ({ toast }));

const flavour = vi.hoisted(() => ({ current: "release" as BuildFlavour }));
vi.mock("@/session/flavour", async (importOriginal) => ({
  ...(await importOriginal<typeof import("@/session/flavour")>()),
  buildFlavour: () => flavour.current,
}));

describe("formatAccelerator", () => {
  it.each([
    ["CmdOrCtrl+Shift+A", "windows", "Ctrl+Shift+A"],
    ["CmdOrCtrl+Shift+A", "linux", "Ctrl+Shift+A"],
    ["CmdOrCtrl+Shift+A", "macos", "⇧⌘A"],
    ["Shift+Alt+Control+K", "windows", "Ctrl+Alt+Shift+K"],
    ["CommandOrControl+Option+Shift+Ctrl+K", "macos", "⌃⌥⇧⌘K"],
    ["commandorcontrol+alt+F4", "windows", "Ctrl+Alt+F4"],
    ["Super+Hyper+X", "windows", "X"],
    ["Space", "macos", "Space"],
  ] as const)("%s on %s reads %s", (accelerator, platform, text) => {
    expect(formatAccelerator(accelerator, platform)).toBe(text);
  });
});

describe("localizeSitePath", () => {
  it.each([
    ["/privacy-policy", "tr", "/tr/gizlilik-politikasi"],
    ["/terms-of-service", "tr", "/tr/kullanim-kosullari"],
    ["/privacy-policy", "en", "/en/privacy-policy"],
    ["/join/partner?x=1", "tr", "/tr/basvuru/is-ortagi?x=1"],
    ["/join?ref=a", "tr", "/tr/basvuru?ref=a"],
    ["/join/partner/extra", "tr", "/tr/basvuru/is-ortagi/extra"],
    ["/pricing#plans", "tr", "/tr/fiyatlar#plans"],
    ["/joint", "tr", "/tr/joint"],
    ["/dashboard/tasks", "tr", "/dashboard/tasks"],
    ["/r?c=1", "tr", "/r?c=1"],
    ["/api", "en", "/api"],
    ["/rr", "tr", "/tr/rr"],
    ["/", "tr", "/tr"],
    ["/?utm=x", "en", "/en?utm=x"],
    ["/#top", "tr", "/tr#top"],
  ] as const)("%s in %s is %s", (path, locale, localized) => {
    expect(localizeSitePath(path, locale)).toBe(localized);
  });
});

const API = "https://app.example.test";

function authValue(settings: Partial<AppSettings> = {}, overrides: Partial<AuthContextValue> = {}): AuthContextValue {
  return {
    loading: false,
    authenticated: true,
    isOwner: false,
    token: "t",
    apiUrl: API,
    settings: { ...DEFAULT_SETTINGS, user_name: "Deniz Kaya", user_email: "deniz@example.test", ...settings },
    login: vi.fn(async () => {}),
    logout: vi.fn(async () => {}),
    updateSettings: vi.fn(async () => {}),
    ...overrides,
  };
}

let ipc: FakeIpc;

function renderPage(auth: AuthContextValue = authValue()) {
  render(
    <AuthContext.Provider value={auth}>
      <SettingsPage />
    </AuthContext.Provider>,
  );
  return auth;
}

const row = (label: string) => screen.getByText(label).closest('[data-slot="settings-row"]') as HTMLElement;

beforeEach(() => {
  flavour.current = "release";
  toast.success.mockReset();
  toast.error.mockReset();
  ipc = installFakeIpc({
    handlers: {
      "plugin:app|version": () => "1.1.0",
      global_shortcut_status: () => ({ accelerator: "CmdOrCtrl+Shift+A", state: "active" }),
      open_url_in_browser: () => null,
    },
  });
});
afterEach(() => ipc.uninstall());

describe("SettingsPage", () => {
  it("shows the account, the server and the sections", async () => {
    renderPage();
    expect(screen.getByRole("heading", { level: 1, name: "Ayarlar" })).toBeInTheDocument();
    expect(screen.getByText("Uygulama yapılandırmasını yönetin")).toBeInTheDocument();
    for (const section of ["Hesap", "Medya Aktarımı", "Uygulama", "Yasal"]) {
      expect(screen.getByRole("region", { name: section })).toBeInTheDocument();
    }
    expect(screen.getByText("Deniz Kaya")).toBeInTheDocument();
    expect(screen.getByText("deniz@example.test")).toBeInTheDocument();
    expect(row("Sunucu")).toHaveTextContent(API);
    expect(screen.getByText("Bilgisayar açıldığında Orvesta uygulamasını başlat")).toBeInTheDocument();
    await screen.findByText("v1.1.0");
  });

  it("falls back for a missing name, e-mail and base folder", () => {
    renderPage(authValue({ user_name: null, user_email: null, base_folder: null }));
    const account = document.querySelector('[data-slot="settings-account"]')!;
    expect(account).toHaveTextContent("Kullanıcı");
    expect(account).toHaveTextContent("—");
    expect(account.querySelector('[data-slot="avatar-fallback"]')).toHaveTextContent("K");
    expect(row("Ana Klasör")).toHaveTextContent("Henüz seçilmedi — aktarım için gerekli");
  });

  it("shows the chosen base folder", () => {
    renderPage(authValue({ base_folder: "/media/arsiv" }));
    expect(row("Ana Klasör")).toHaveTextContent("/media/arsiv");
  });

  it.each([
    ["release", "Üretim", null],
    ["dev-local", "Geliştirme", "DEV"],
    ["dev-production", "Canlı — geliştirme derlemesi", "CANLI"],
  ] as const)("a %s build labels the server %j and the version with %j", async (name, serverLabel, versionBadge) => {
    flavour.current = name;
    renderPage();
    expect(row("Sunucu").querySelector('[data-slot="badge"]')).toHaveTextContent(serverLabel);
    await screen.findByText("v1.1.0");
    const badge = row("Sürüm").querySelector('[data-slot="badge"]');
    if (versionBadge === null) expect(badge).toBeNull();
    else expect(badge).toHaveTextContent(versionBadge);
  });

  it("shows a dash for the version and no shortcut row when the shell cannot tell", async () => {
    ipc.handle("plugin:app|version", () => {
      throw "no version";
    });
    ipc.handle("global_shortcut_status", () => {
      throw "no status";
    });
    renderPage();
    await waitFor(() => expect(ipc.invokes.map((i) => i.cmd)).toContain("global_shortcut_status"));
    await act(async () => {});
    expect(row("Sürüm")).toHaveTextContent("—");
    expect(screen.queryByText("Uygulamayı Öne Getir")).not.toBeInTheDocument();
  });

  it.each([
    ["active", "Ctrl+Shift+A", "Hangi uygulamada olursanız olun ana pencereyi öne getirir"],
    ["unavailable", "Kullanılamıyor", "Kısayol bu oturumda kaydedilemedi"],
    ["unsupported", "Desteklenmiyor", "Wayland oturumunda genel klavye kısayolları desteklenmiyor"],
  ])("a shortcut that is %s shows %j", async (state, control, description) => {
    ipc.handle("global_shortcut_status", () => ({ accelerator: "CmdOrCtrl+Shift+A", state }));
    renderPage();
    await screen.findByText("Uygulamayı Öne Getir");
    expect(row("Uygulamayı Öne Getir")).toHaveTextContent(description);
    expect(row("Uygulamayı Öne Getir")).toHaveTextContent(control);
  });

  describe("base folder", () => {
    it("does nothing when the picker is cancelled", async () => {
      ipc.handle("plugin:dialog|open", () => null);
      const auth = renderPage();
      await userEvent.click(screen.getByRole("button", { name: "Değiştir" }));
      await waitFor(() => expect(ipc.invokes.some((i) => i.cmd === "plugin:dialog|open")).toBe(true));
      expect(auth.updateSettings).not.toHaveBeenCalled();
      expect(toast.success).not.toHaveBeenCalled();
      expect(toast.error).not.toHaveBeenCalled();
    });

    it("saves the chosen folder", async () => {
      ipc.handle("plugin:dialog|open", () => "/media/arsiv");
      const auth = renderPage();
      await userEvent.click(screen.getByRole("button", { name: "Değiştir" }));
      await waitFor(() => expect(toast.success).toHaveBeenCalledWith("Ana klasör ayarlandı"));
      expect(ipc.invokes.find((i) => i.cmd === "plugin:dialog|open")?.args).toEqual({
        title: "Ana Klasör Seçin",
        directory: true,
      });
      expect(auth.updateSettings).toHaveBeenCalledWith({ base_folder: "/media/arsiv" });
    });

    it.each([
      ["the picker fails", () => Promise.reject("picker broke"), async () => {}, "Bilinmeyen hata"],
      ["the save rejects with a text", async () => "/x", () => Promise.reject("disk full"), "Bilinmeyen hata"],
      ["the save rejects with an error", async () => "/x", () => Promise.reject(new Error("Disk dolu")), "Disk dolu"],
    ])("reports when %s", async (_, picker, save, description) => {
      ipc.handle("plugin:dialog|open", picker);
      renderPage(authValue({}, { updateSettings: vi.fn(save) }));
      await userEvent.click(screen.getByRole("button", { name: "Değiştir" }));
      await waitFor(() => expect(toast.error).toHaveBeenCalledWith("Klasör seçilemedi", { description }));
      expect(toast.success).not.toHaveBeenCalled();
    });
  });

  describe("switches", () => {
    it.each([
      ["verify-source", { verify_source: false }, { verify_source: true }, "Çift doğrulama açıldı"],
      ["verify-source", { verify_source: true }, { verify_source: false }, "Çift doğrulama kapatıldı"],
      ["auto-start", { auto_start: false }, { auto_start: true }, "Otomatik başlatma etkinleştirildi"],
      ["auto-start", { auto_start: true }, { auto_start: false }, "Otomatik başlatma devre dışı bırakıldı"],
    ])("%s from %j saves %j and says %j", async (id, initial, saved, message) => {
      const auth = renderPage(authValue(initial));
      const control = document.getElementById(id)!;
      expect(control).toHaveAttribute("aria-checked", String(!Object.values(saved)[0]));
      await userEvent.click(control);
      expect(auth.updateSettings).toHaveBeenCalledWith(saved);
      await waitFor(() => expect(toast.success).toHaveBeenCalledWith(message));
    });

    it("are labelled by their rows", () => {
      renderPage();
      expect(screen.getByRole("switch", { name: "Çift Doğrulama" })).toHaveAttribute("id", "verify-source");
      expect(screen.getByRole("switch", { name: "Otomatik Başlat" })).toHaveAttribute("id", "auto-start");
    });

    it("reports a failed save", async () => {
      renderPage(authValue({}, { updateSettings: vi.fn(() => Promise.reject("write failed")) }));
      await userEvent.click(screen.getByRole("switch", { name: "Otomatik Başlat" }));
      await waitFor(() =>
        expect(toast.error).toHaveBeenCalledWith("Ayar kaydedilemedi", { description: "Bilinmeyen hata" }),
      );
      expect(toast.success).not.toHaveBeenCalled();
    });
  });

  it.each([
    ["Gizlilik Politikası", `${API}/tr/gizlilik-politikasi`],
    ["Kullanım Koşulları", `${API}/tr/kullanim-kosullari`],
  ])("%s opens %s in the browser", async (label, url) => {
    renderPage();
    await userEvent.click(screen.getByRole("button", { name: label }));
    expect(ipc.invokes.filter((i) => i.cmd === "open_url_in_browser").map((i) => i.args)).toEqual([{ url }]);
  });
});
