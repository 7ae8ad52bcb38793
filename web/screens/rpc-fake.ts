// For screen and hook tests: the server client pointed at an in-process fake backend.
//   const server = vi.hoisted(() => ({ backend: null as unknown as FakeBackend, token: "" }));
//   vi.mock("@/session/rpc", async (original) => (await import("../rpc-fake")).rpcModuleOver(await original(), server));
import { QueryClient } from "@tanstack/react-query";
import type * as Rpc from "@/session/rpc";
import type { FakeBackend } from "../../tools/fake-server/server.mjs";

export interface FakeServerRef {
  backend: FakeBackend;
  token: string;
}

export function rpcModuleOver(actual: typeof Rpc, server: FakeServerRef): typeof Rpc {
  return {
    ...actual,
    rpcClient: actual.createRpcClient({
      url: "http://127.0.0.1:8787/api/rpc",
      getToken: () => server.token,
      client: null,
      fetch: (input, init) => server.backend.fetch(new Request(input, init)),
    }),
  };
}

export async function startFakeBackend(server: FakeServerRef, options: Record<string, unknown> = {}) {
  const { createFakeBackend } = await import("../../tools/fake-server/server.mjs");
  server.backend = createFakeBackend(options);
  server.token = server.backend.issueSession().accessToken;
  return server.backend;
}

// A bare query cache for hook tests: nothing retried. `idle` keeps queries from
// fetching on their own, so a test can read back what was invalidated.
export function plainQueryClient({ idle = false }: { idle?: boolean } = {}): QueryClient {
  return new QueryClient({
    defaultOptions: { queries: { retry: false, ...(idle ? { enabled: false } : {}) }, mutations: { retry: false } },
  });
}
