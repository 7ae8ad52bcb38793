// Rendering a screen the way the shell holds it: an auth context and a fresh
// query cache with the shell's defaults, retries off so failures show at once.
import * as React from "react";
import { vi } from "vitest";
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
