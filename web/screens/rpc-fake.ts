// For screen tests: the server client pointed at an in-process fake backend.
//   const server = vi.hoisted(() => ({ backend: null as unknown as FakeBackend, token: "" }));
//   vi.mock("@/session/rpc", async (original) => (await import("../rpc-fake")).rpcModuleOver(await original(), server));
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
