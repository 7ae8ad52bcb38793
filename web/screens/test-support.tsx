// Rendering a screen the way the shell holds it: an auth context and a fresh
// query cache with the shell's defaults, retries off so failures show at once.
import * as React from "react";
import { afterEach, beforeEach, vi } from "vitest";
import { render } from "@testing-library/react";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { AuthContext, DEFAULT_SETTINGS, type AuthContextValue } from "@/session/use-auth";
import { createAppQueryClient } from "@/shell/bridge/query-client";

export const TEST_API = "https://app.example.test";

export function testAuth(overrides: Partial<AuthContextValue> = {}): AuthContextValue {
  return {
    loading: false,
    authenticated: true,
    isOwner: false,
    token: "access-token",
    apiUrl: TEST_API,
    settings: { ...DEFAULT_SETTINGS, user_name: "Ayşe Yılmaz", user_email: "ayse@example.test" },
    login: vi.fn(async () => {}),
    logout: vi.fn(async () => {}),
    updateSettings: vi.fn(async () => {}),
    ...overrides,
  };
}

export function testQueryClient(): QueryClient {
  const client = createAppQueryClient();
  client.setDefaultOptions({
    queries: { ...client.getDefaultOptions().queries, retry: false },
    mutations: { retry: false },
  });
  return client;
}

export function renderScreen(
  ui: React.ReactElement,
  { auth = testAuth(), client = testQueryClient() }: { auth?: AuthContextValue; client?: QueryClient } = {},
) {
  const wrap = (node: React.ReactElement) => (
    <AuthContext.Provider value={auth}>
      <QueryClientProvider client={client}>{node}</QueryClientProvider>
    </AuthContext.Provider>
  );
  const result = render(wrap(ui));
  return { ...result, client, rerender: (node: React.ReactElement) => result.rerender(wrap(node)) };
}

// The columns a grid shows in a window of the given width, read from its
// classes the way the stylesheet applies them: a breakpoint prefix (sm:, md:,
// lg:, ...) follows the window's width, a plain grid-cols-N always holds.
// jsdom lays nothing out, so this is how a test sees a wide window's effect.
const windowBreakpoints: Record<string, number> = { "": 0, sm: 640, md: 768, lg: 1024, xl: 1280, "2xl": 1536 };
export function gridColumnsInWindow(grid: Element, windowWidth: number): number {
  let columns = 1;
  let reached = -1;
  for (const name of grid.classList) {
    const match = /^(?:(sm|md|lg|xl|2xl):)?grid-cols-(\d+)$/.exec(name);
    if (!match) continue;
    const from = windowBreakpoints[match[1] ?? ""];
    if (from <= windowWidth && from > reached) {
      reached = from;
      columns = Number(match[2]);
    }
  }
  return columns;
}

// A window wider than every breakpoint, for the cases where the page area is
// narrow all the same (a large zoom); restored after each case.
export function withWideWindow(width = 1536) {
  let saved = 0;
  beforeEach(() => {
    saved = window.innerWidth;
    Object.defineProperty(window, "innerWidth", { configurable: true, value: width });
  });
  afterEach(() => Object.defineProperty(window, "innerWidth", { configurable: true, value: saved }));
}
