import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act, render, renderHook, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { installFakeIpc, type FakeIpc } from "../bridge/ipc-fake";
import { ThemeProvider, useTheme, type Theme } from "./theme";

// jsdom has no matchMedia; this one lets a test flip the system preference.
function installSystemPreference(dark: boolean) {
  const listeners = new Set<(event: MediaQueryListEvent) => void>();
  const query = {
    matches: dark,
    media: "(prefers-color-scheme: dark)",
    addEventListener: (_: string, listener: (event: MediaQueryListEvent) => void) => listeners.add(listener),
    removeEventListener: (_: string, listener: (event: MediaQueryListEvent) => void) => listeners.delete(listener),
  };
  window.matchMedia = ((media: string) => {
    expect(media).toBe("(prefers-color-scheme: dark)");
    return query;
  }) as unknown as typeof window.matchMedia;
  return {
    set(next: boolean) {
      query.matches = next;
      act(() => listeners.forEach((listener) => listener({ matches: next } as MediaQueryListEvent)));
    },
  };
}

function Probe() {
  const { theme, resolvedTheme, setTheme } = useTheme();
  return (
    <div>
      <span data-testid="theme">{theme}</span>
      <span data-testid="resolved">{resolvedTheme}</span>
      {(["system", "light", "dark"] as Theme[]).map((t) => (
        <button key={t} onClick={() => setTheme(t)}>
          {t}
        </button>
      ))}
    </div>
  );
}

const windowThemes = (ipc: FakeIpc) =>
  ipc.invokes.filter((i) => i.cmd === "plugin:window|set_theme").map((i) => i.args.theme);
const themeEvents = (ipc: FakeIpc) => ipc.emits.filter((e) => e.event === "theme-changed").map((e) => e.payload);
const root = document.documentElement;

let ipc: FakeIpc;
beforeEach(() => {
  ipc = installFakeIpc();
  localStorage.clear();
  root.classList.remove("dark");
  root.style.colorScheme = "";
});
afterEach(() => ipc.uninstall());

describe("ThemeProvider", () => {
  it.each([
    // stored, system dark, theme, resolved, window theme
    [null, true, "system", "dark", null],
    ["bogus", false, "system", "light", null],
    ["light", true, "light", "light", "light"],
    ["dark", false, "dark", "dark", "dark"],
  ])("stored %j with a dark system %s starts as %s/%s", async (stored, systemDark, theme, resolved, windowTheme) => {
    if (stored !== null) localStorage.setItem("theme", stored);
    installSystemPreference(systemDark);
    render(
      <ThemeProvider>
        <Probe />
      </ThemeProvider>,
    );
    expect(screen.getByTestId("theme")).toHaveTextContent(theme);
    expect(screen.getByTestId("resolved")).toHaveTextContent(resolved);
    expect(root.classList.contains("dark")).toBe(resolved === "dark");
    expect(root.style.colorScheme).toBe(resolved);
    await act(async () => {});
    expect(windowThemes(ipc).at(-1)).toBe(windowTheme);
    expect(themeEvents(ipc).at(-1)).toEqual({ dark: resolved === "dark" });
  });

  it("stores a chosen theme and applies it everywhere", async () => {
    installSystemPreference(false);
    render(
      <ThemeProvider>
        <Probe />
      </ThemeProvider>,
    );
    await userEvent.click(screen.getByRole("button", { name: "dark" }));
    expect(localStorage.getItem("theme")).toBe("dark");
    expect(root).toHaveClass("dark");
    expect(windowThemes(ipc).at(-1)).toBe("dark");
    expect(themeEvents(ipc).at(-1)).toEqual({ dark: true });

    await userEvent.click(screen.getByRole("button", { name: "system" }));
    expect(localStorage.getItem("theme")).toBe("system");
    expect(root).not.toHaveClass("dark");
    expect(windowThemes(ipc).at(-1)).toBeNull();
    expect(themeEvents(ipc).at(-1)).toEqual({ dark: false });
  });

  it("follows the system preference only while the theme is system", async () => {
    const system = installSystemPreference(false);
    render(
      <ThemeProvider>
        <Probe />
      </ThemeProvider>,
    );
    system.set(true);
    expect(screen.getByTestId("resolved")).toHaveTextContent("dark");
    expect(root).toHaveClass("dark");
    expect(themeEvents(ipc).at(-1)).toEqual({ dark: true });

    await userEvent.click(screen.getByRole("button", { name: "light" }));
    system.set(false);
    system.set(true);
    expect(screen.getByTestId("resolved")).toHaveTextContent("light");
    expect(root).not.toHaveClass("dark");
  });

  it("still themes the page without a native bridge", async () => {
    ipc.uninstall();
    installSystemPreference(true);
    render(
      <ThemeProvider>
        <Probe />
      </ThemeProvider>,
    );
    await act(async () => {});
    expect(root).toHaveClass("dark");
  });
});

describe("useTheme", () => {
  it("refuses to work outside a provider", () => {
    expect(() => renderHook(() => useTheme())).toThrow("useTheme must be used within ThemeProvider");
  });
});
