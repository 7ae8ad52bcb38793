import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { installFakeIpc, type FakeIpc } from "../bridge/ipc-fake";
import { ThemeProvider } from "./theme";
import { Sidebar, type SidebarProps } from "./sidebar";
import { AuthContext, DEFAULT_SETTINGS, type AuthContextValue } from "@/session/use-auth";
import type { BuildFlavour } from "@/session/flavour";

const flavour = vi.hoisted(() => ({ current: "release" as BuildFlavour }));
vi.mock("@/session/flavour", async (importOriginal) => ({
  ...(await importOriginal<typeof import("@/session/flavour")>()),
  buildFlavour: () => flavour.current,
}));

function authValue(overrides: Partial<AuthContextValue> = {}): AuthContextValue {
  return {
    loading: false,
    authenticated: true,
    isOwner: false,
    token: "t",
    apiUrl: "https://app.example.test",
    settings: { ...DEFAULT_SETTINGS, user_name: "ayşe nur yılmaz" },
    login: vi.fn(async () => {}),
    logout: vi.fn(async () => {}),
    updateSettings: vi.fn(async () => {}),
    ...overrides,
  };
}

function renderSidebar(props: Partial<SidebarProps> = {}, auth: AuthContextValue = authValue()) {
  const onNavigate = vi.fn();
  const utils = render(
    <ThemeProvider>
      <AuthContext.Provider value={auth}>
        <Sidebar
          currentPage="dashboard"
          onNavigate={onNavigate}
          version="1.1.0"
          unreadCount={0}
          waUnreadCount={0}
          weather={null}
          {...props}
        >
          <p>sayfa içeriği</p>
        </Sidebar>
      </AuthContext.Provider>
    </ThemeProvider>,
  );
  return { ...utils, onNavigate, auth };
}

const nav = () => screen.getByRole("navigation", { name: "Ana gezinme" });
const pageButtons = () =>
  within(nav())
    .getAllByRole("button")
    .map((b) => b.textContent);

// jsdom lacks it; the tooltip's positioning only needs it to exist.
class NoResizeObserver {
  observe() {}
  unobserve() {}
  disconnect() {}
}

let ipc: FakeIpc;
beforeEach(() => {
  globalThis.ResizeObserver ??= NoResizeObserver as unknown as typeof ResizeObserver;
  ipc = installFakeIpc();
  localStorage.clear();
  flavour.current = "release";
});
afterEach(() => ipc.uninstall());

describe("Sidebar", () => {
  it.each([
    [false, ["Kontrol Paneli", "Görevler", "Çalışma Saatlerim", "Medya Aktarımı", "Bilgi Bankası", "Ayarlar"]],
    [true, ["Kontrol Paneli", "Görevler", "Çalışma Saatlerim", "Medya Aktarımı", "Bilgi Bankası", "Brifingler", "Ayarlar"]],
  ])("lists the pages for an owner=%s", (isOwner, labels) => {
    renderSidebar({}, authValue({ isOwner }));
    expect(pageButtons().slice(0, labels.length)).toEqual(labels);
    expect(pageButtons()[labels.length]).toBe("AI Asistan");
  });

  it("shows the page content and marks the current page", () => {
    renderSidebar({ currentPage: "tasks" });
    expect(screen.getByText("sayfa içeriği")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Görevler" })).toHaveAttribute("aria-current", "page");
    expect(screen.getByRole("button", { name: "Görevler" })).toHaveClass("bg-accent");
    expect(screen.getByRole("button", { name: "Ayarlar" })).not.toHaveAttribute("aria-current");
  });

  it.each([
    ["Görevler", "tasks"],
    ["Bilgi Bankası", "knowledge-base"],
    ["AI Asistan", "ai"],
    ["WhatsApp", "whatsapp"],
    ["Bildirimler", "notifications"],
    ["22°C", "weather"],
  ])("%s navigates to %s", async (label, page) => {
    const { onNavigate } = renderSidebar({ weather: { temperature: 21.5, iconName: "sun" } });
    await userEvent.click(screen.getByRole("button", { name: label }));
    expect(onNavigate).toHaveBeenCalledWith(page);
  });

  it.each([
    [{ temperature: 21.5, iconName: "sun" }, "22°C", "sun"],
    [{ temperature: -3.2, iconName: "cloud-hail" }, "-3°C", "cloud-hail"],
    [{ temperature: 10, iconName: "tornado" }, "10°C", "cloud"],
  ])("shows the weather %j as %s with the %s icon", (weather, text, icon) => {
    renderSidebar({ weather });
    expect(screen.getByRole("button", { name: text })).toHaveAttribute("data-weather-icon", icon);
  });

  it("has no weather entry without weather data", () => {
    renderSidebar({ weather: null });
    expect(screen.queryByText(/°C/)).not.toBeInTheDocument();
  });

  it.each([
    [0, 0, "Bildirimler", "WhatsApp"],
    [3, 12, "Bildirimler (3)", "WhatsApp (12)"],
  ])("with %i notifications and %i chats the labels read %j and %j", async (unread, wa, bell, chat) => {
    renderSidebar({ unreadCount: unread, waUnreadCount: wa });
    await userEvent.hover(nav());
    expect(screen.getByRole("button", { name: bell })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: chat })).toBeInTheDocument();
  });

  it("puts capped count badges on the icons", () => {
    renderSidebar({ unreadCount: 3, waUnreadCount: 12 });
    const badge = (name: RegExp) =>
      screen.getByRole("button", { name }).querySelector('[data-slot="count-badge"]');
    expect(badge(/^Bildirimler/)).toHaveTextContent("3");
    expect(badge(/^Bildirimler/)).toHaveAttribute("data-variant", "destructive");
    expect(badge(/^WhatsApp/)).toHaveTextContent("9+");
    expect(badge(/^WhatsApp/)).toHaveAttribute("data-variant", "success");
  });

  it.each([
    [3, "Bildirimler (3 yeni)"],
    [0, "Bildirimler"],
  ])("collapsed, the notification tooltip for %i reads %j", async (unread, text) => {
    renderSidebar({ unreadCount: unread });
    act(() => screen.getByRole("button", { name: /^Bildirimler/ }).focus());
    expect(await screen.findByRole("tooltip")).toHaveTextContent(new RegExp(`^${text.replace(/[()]/g, "\\$&")}$`));
  });

  it.each([
    [1, 2, "WhatsApp (1 yeni)", "Bildirimler (2 yeni)", "WhatsApp (1)", "Bildirimler (2)"],
    [0, 0, "WhatsApp", "Bildirimler", "WhatsApp", "Bildirimler"],
  ])(
    "with %i chats and %i notifications the entries are named %j and %j collapsed, %j and %j expanded",
    async (wa, unread, chatCollapsed, bellCollapsed, chatExpanded, bellExpanded) => {
      renderSidebar({ unreadCount: unread, waUnreadCount: wa });
      // Exact names: neither the badge's digit nor the hidden short label may leak in.
      expect(screen.getByRole("button", { name: chatCollapsed })).toBeInTheDocument();
      expect(screen.getByRole("button", { name: bellCollapsed })).toBeInTheDocument();
      await userEvent.hover(nav());
      expect(screen.getByRole("button", { name: chatExpanded })).toBeInTheDocument();
      expect(screen.getByRole("button", { name: bellExpanded })).toBeInTheDocument();
    },
  );

  it("widens under the pointer and on the toggle event", async () => {
    renderSidebar();
    expect(nav()).toHaveAttribute("data-expanded", "false");
    await userEvent.hover(nav());
    expect(nav()).toHaveAttribute("data-expanded", "true");
    await userEvent.unhover(nav());
    expect(nav()).toHaveAttribute("data-expanded", "false");

    await act(async () => {});
    expect(ipc.listenerCount("menu://toggle-sidebar")).toBe(1);
    act(() => ipc.fire("menu://toggle-sidebar"));
    expect(nav()).toHaveAttribute("data-expanded", "true");
    act(() => ipc.fire("menu://toggle-sidebar"));
    expect(nav()).toHaveAttribute("data-expanded", "false");
  });

  it("stops listening to the toggle event when it unmounts", async () => {
    const { unmount } = renderSidebar();
    await act(async () => {});
    unmount();
    expect(ipc.listenerCount("menu://toggle-sidebar")).toBe(0);
  });

  it("cycles the theme light, dark, system", async () => {
    renderSidebar();
    const themeButton = () => screen.getByRole("button", { name: /^Tema: / });
    expect(themeButton()).toHaveAccessibleName("Tema: Sistem");
    const seen: string[] = [];
    for (let i = 0; i < 4; i++) {
      await userEvent.click(themeButton());
      seen.push(themeButton().getAttribute("aria-label")!);
    }
    expect(seen).toEqual(["Tema: Aydınlık", "Tema: Karanlık", "Tema: Sistem", "Tema: Aydınlık"]);
    expect(localStorage.getItem("theme")).toBe("light");
  });

  it.each([
    ["ayşe nur yılmaz", "AN", "ayşe nur yılmaz"],
    ["", "K", "Kullanıcı"],
    [null, "K", "Kullanıcı"],
  ])("shows the user %j with the initials %s", (name, letters, shown) => {
    renderSidebar({}, authValue({ settings: { ...DEFAULT_SETTINGS, user_name: name } }));
    const user = document.querySelector('[data-slot="sidebar-user"]')!;
    expect(user.querySelector('[data-slot="avatar-fallback"]')).toHaveTextContent(letters);
    expect(user).toHaveTextContent(shown);
  });

  it("signs out", async () => {
    const { auth } = renderSidebar();
    await userEvent.click(screen.getByRole("button", { name: "Çıkış Yap" }));
    expect(auth.logout).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["release", "1.1.0", "v1.1.0", null],
    ["dev-local", "1.1.0", "v1.1.0DEV", "DEV"],
    ["dev-production", "1.1.0", "v1.1.0CANLI", "CANLI"],
    ["dev-local", "", null, null],
  ] as const)("a %s build with version %j shows the meta line %j", async (name, version, metaText, badge) => {
    flavour.current = name;
    renderSidebar({ version });
    await userEvent.hover(nav());
    const meta = document.querySelector('[data-slot="product-lockup-meta"]');
    if (metaText === null) expect(meta).toBeNull();
    else expect(meta).toHaveTextContent(new RegExp(`^${metaText}$`));
    const flavourBadge = document.querySelector('[data-slot="sidebar-flavour-badge"]');
    if (badge === null) expect(flavourBadge).toBeNull();
    else expect(flavourBadge).toHaveTextContent(badge);
  });

  it.each([
    ["release", null],
    ["dev-local", "bg-warning"],
    ["dev-production", "bg-destructive"],
  ] as const)("collapsed, a %s build shows the dot %s", (name, colour) => {
    flavour.current = name;
    renderSidebar();
    const dot = document.querySelector('[data-slot="sidebar-flavour-dot"]');
    if (colour === null) expect(dot).toBeNull();
    else expect(dot).toHaveClass(colour);
  });

  it("lists the lower group in order, with the feedback entry between the assistant and WhatsApp", () => {
    renderSidebar({ weather: { temperature: 21.5, iconName: "sun" } });
    const labels = pageButtons();
    expect(labels.slice(labels.indexOf("22°C"))).toEqual([
      "22°C",
      "AI Asistan",
      "Geri Bildirim",
      "WhatsApp",
      "Bildirimler",
      "Tema: Sistem",
      "Çıkış Yap",
    ]);
  });

  it("renders the feedback entry it is given, told whether the column is wide", async () => {
    const renderFeedback = vi.fn((expanded: boolean) => <span>{expanded ? "geniş" : "dar"}</span>);
    renderSidebar({ renderFeedback });
    expect(screen.getByText("dar")).toBeInTheDocument();
    await userEvent.hover(nav());
    expect(screen.getByText("geniş")).toBeInTheDocument();
  });
});
