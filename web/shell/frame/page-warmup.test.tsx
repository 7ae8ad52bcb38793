import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { QueryClientProvider } from "@tanstack/react-query";
import { AuthContext } from "@/session/auth-context";
import { testAuth } from "@/screens/test-support";
import { installFakeIpc, shellStartHandlers, type FakeIpc } from "../bridge/ipc-fake";
import { createAppQueryClient } from "../bridge/query-client";
import { ThemeProvider } from "./theme";

// Every server call is recorded by its procedure and then fails.
const server = vi.hoisted(() => ({ procedures: [] as string[] }));
vi.mock("@/session/rpc", async () => {
  const { createORPCClient } = await import("@orpc/client");
  const { RPCLink } = await import("@orpc/client/fetch");
  const link = new RPCLink({
    url: "http://127.0.0.1:9/api/rpc",
    fetch: async (request: Request | URL | string) => {
      const url = typeof request === "string" ? request : request instanceof URL ? request.href : request.url;
      server.procedures.push(new URL(url).pathname.replace("/api/rpc/", ""));
      return new Response("", { status: 503 });
    },
  });
  return {
    getAppVersion: () => Promise.resolve("1.1.0"),
    platformFromUserAgent: () => "linux",
    onUpgradeRequired: () => () => {},
    rpcClient: createORPCClient(link),
    getRpcToken: () => "",
  };
});
// The tasks page's code arrives only when the test lets it.
const code = vi.hoisted(() => {
  let open: () => void = () => {};
  const arrived = new Promise<void>((resolve) => (open = resolve));
  return { arrived, open: () => open() };
});
vi.mock("@/screens/tasks/tasks-page", async () => {
  await code.arrived;
  return { TasksPage: () => <div data-slot="tasks-page-stand-in" /> };
});
const { App } = await import("./app");

let ipc: FakeIpc;
beforeEach(() => {
  ipc = installFakeIpc({ handlers: shellStartHandlers });
});
afterEach(() => ipc.uninstall());


describe("a page's first visit", () => {
  it("asks for the first page of tasks while the tasks page's code is still on its way", async () => {
    const { container } = render(
      <ThemeProvider>
        <QueryClientProvider client={createAppQueryClient()}>
          <AuthContext.Provider value={testAuth()}>
            <App />
          </AuthContext.Provider>
        </QueryClientProvider>
      </ThemeProvider>,
    );
    const entry = await screen.findByRole("button", { name: "Görevler" });
    fireEvent.pointerEnter(entry);
    expect(server.procedures).not.toContain("tasks/list");

    fireEvent.click(entry);
    await waitFor(() => expect(server.procedures).toContain("tasks/list"));
    // Without its code the page comes with its loading line once the switch stops holding out for it.
    await waitFor(() => expect(container.querySelector("[data-page=tasks] [data-slot=page-loading]")).not.toBeNull());

    code.open();
    await waitFor(() => expect(container.querySelector("[data-page=tasks] [data-slot=tasks-page-stand-in]")).not.toBeNull());
  });
});
