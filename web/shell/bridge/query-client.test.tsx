import { afterEach, describe, expect, it, vi } from "vitest";
import { render, screen, waitFor } from "@testing-library/react";
import { useQuery } from "@tanstack/react-query";
import { installFakeIpc, type FakeIpc } from "./ipc-fake";
import { createAppQueryClient, getQueryClient, QueryProvider } from "./query-client";

let ipc: FakeIpc | undefined;
afterEach(() => ipc?.uninstall());

function Shown({ fetcher }: { fetcher: () => Promise<string> }) {
  const { data } = useQuery({ queryKey: ["shown"], queryFn: fetcher });
  return <p>{data ?? "…"}</p>;
}

describe("QueryProvider", () => {
  it("on app-resumed refetches active queries and marks the rest stale", async () => {
    ipc = installFakeIpc();
    const client = createAppQueryClient();
    const hidden = vi.fn(async () => "cached");
    await client.prefetchQuery({ queryKey: ["hidden"], queryFn: hidden });
    let n = 0;
    const fetcher = vi.fn(async () => `v${++n}`);
    render(
      <QueryProvider client={client}>
        <Shown fetcher={fetcher} />
      </QueryProvider>,
    );
    await screen.findByText("v1");
    await waitFor(() => expect(ipc!.listenerCount("app-resumed")).toBe(1));
    expect(client.getQueryState(["hidden"])?.isInvalidated).toBe(false);

    ipc.fire("app-resumed");

    await screen.findByText("v2");
    expect(fetcher).toHaveBeenCalledTimes(2);
    expect(hidden).toHaveBeenCalledTimes(1);
    expect(client.getQueryState(["hidden"])?.isInvalidated).toBe(true);
  });

  it("stops listening when unmounted", async () => {
    ipc = installFakeIpc();
    const { unmount } = render(<QueryProvider client={createAppQueryClient()} />);
    await waitFor(() => expect(ipc!.listenerCount("app-resumed")).toBe(1));
    unmount();
    expect(ipc.listenerCount("app-resumed")).toBe(0);
  });
});

describe("getQueryClient", () => {
  it("gives one cache per window with the shell's defaults", () => {
    const client = getQueryClient();
    expect(getQueryClient()).toBe(client);
    expect(client.getDefaultOptions()).toEqual({
      queries: { staleTime: 30_000, gcTime: 300_000, refetchOnWindowFocus: false, retry: 1 },
      mutations: { retry: 0 },
    });
  });
});
