import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { QueryClientProvider } from "@tanstack/react-query";
import { AuthContext } from "@/session/auth-context";
import { testAuth } from "@/screens/test-support";
import { installFakeIpc, shellStartHandlers, type FakeIpc } from "../bridge/ipc-fake";
import { createAppQueryClient } from "../bridge/query-client";
import { ThemeProvider } from "./theme";

// The first page of tasks is answered at once; every other call fails.
const server = vi.hoisted(() => ({ procedures: [] as string[] }));
vi.mock("@/session/rpc", async () => {
  const { createORPCClient } = await import("@orpc/client");
  const { RPCLink } = await import("@orpc/client/fetch");
  const link = new RPCLink({
    url: "http://127.0.0.1:9/api/rpc",
    fetch: async (request: Request | URL | string) => {
      const url = typeof request === "string" ? request : request instanceof URL ? request.href : request.url;
      const procedure = new URL(url).pathname.replace("/api/rpc/", "");
      server.procedures.push(procedure);
      if (procedure !== "tasks/list") return new Response("", { status: 503 });
      const answer = { items: [], meta: { page: 1, pageCount: 0, limit: 20, total: 0 } };
      return new Response(JSON.stringify({ json: answer }), { status: 200, headers: { "content-type": "application/json" } });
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
// The tasks page's code comes as soon as it is asked for; the working-hours page's never does.
vi.mock("@/screens/tasks/tasks-page", () => ({ TasksPage: () => <div data-slot="tasks-page-stand-in" /> }));
vi.mock("@/screens/work-hours/work-hours-page", () => new Promise(() => {}));
const { App, PAGE_SWITCH_HOLD_MS } = await import("./app");

let ipc: FakeIpc;
beforeEach(() => {
  ipc = installFakeIpc({ handlers: shellStartHandlers });
});
afterEach(() => ipc.uninstall());


// Started as the program starts: on the dashboard, its code in.
async function renderApp() {
  const result = render(
    <ThemeProvider>
      <QueryClientProvider client={createAppQueryClient()}>
        <AuthContext.Provider value={testAuth()}>
          <App />
        </AuthContext.Provider>
      </QueryClientProvider>
    </ThemeProvider>,
  );
  await waitFor(() => expect(result.container.querySelector("[data-page=dashboard] [data-slot=dashboard-page]")).not.toBeNull());
  return result;
}

function shownPages(container: HTMLElement) {
  return [...container.querySelectorAll<HTMLElement>("[data-page]")]
    .filter((el) => el.style.display !== "none")
    .map((el) => el.dataset.page);
}

// Every page that ever showed its loading line while the test ran.
function watchLoadingLines(container: HTMLElement) {
  const seen = new Set<string>();
  const look = () => {
    for (const line of container.querySelectorAll("[data-page] [data-slot=page-loading]")) {
      seen.add(line.closest<HTMLElement>("[data-page]")!.dataset.page!);
    }
  };
  const observer = new MutationObserver(look);
  observer.observe(container, { childList: true, subtree: true, attributes: true });
  look();
  return { seen, stop: () => observer.disconnect() };
}

describe("a page's first visit", () => {
  it("shows the page whole once its code and first data are in, never its loading line first", async () => {
    const { container } = await renderApp();
    const entry = await screen.findByRole("button", { name: "Görevler" });
    const loading = watchLoadingLines(container);

    fireEvent.click(entry);
    await waitFor(() => expect(container.querySelector("[data-page=tasks] [data-slot=tasks-page-stand-in]")).not.toBeNull());
    loading.stop();
    expect(shownPages(container)).toEqual(["tasks"]);
    expect(server.procedures).toContain("tasks/list");
    expect([...loading.seen]).toEqual([]);
  });

  it("shows a page whose code does not come with its loading line after the hold, unless another page was chosen", async () => {
    const { container } = await renderApp();
    const entry = (label: string) => screen.getByRole("button", { name: label });
    await screen.findByRole("button", { name: "Çalışma Saatlerim" });

    fireEvent.click(entry("Çalışma Saatlerim"));
    await waitFor(() => expect(container.querySelector("[data-page=work-hours] [data-slot=page-loading]")).not.toBeNull());
    expect(shownPages(container)).toEqual(["work-hours"]);

    // Chosen and left at once: the page still on its way never takes the screen back.
    fireEvent.click(entry("Kontrol Paneli"));
    expect(shownPages(container)).toEqual(["dashboard"]);
    const later = watchLoadingLines(container);
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    try {
      fireEvent.click(entry("Bilgi Bankası"));
      fireEvent.click(entry("Kontrol Paneli"));
      await act(() => vi.advanceTimersByTimeAsync(PAGE_SWITCH_HOLD_MS));
    } finally {
      vi.useRealTimers();
    }
    later.stop();
    expect(shownPages(container)).toEqual(["dashboard"]);
    expect(later.seen.has("knowledge-base")).toBe(false);
  });
});
