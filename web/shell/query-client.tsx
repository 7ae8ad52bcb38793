import * as React from "react";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { listen, type UnlistenFn } from "./ipc";
import { AppEvents } from "./events";

export function createAppQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: {
        staleTime: 30_000,
        gcTime: 300_000,
        refetchOnWindowFocus: false,
        retry: 1,
      },
      mutations: { retry: 0 },
    },
  });
}

let windowClient: QueryClient | null = null;

// One cache per window, made on first use.
export function getQueryClient(): QueryClient {
  windowClient ??= createAppQueryClient();
  return windowClient;
}

export function QueryProvider({ children, client }: { children?: React.ReactNode; client?: QueryClient }) {
  const queryClient = client ?? getQueryClient();

  // After sleep everything cached may be old: mark it all stale and refetch what is on screen.
  React.useEffect(() => {
    let unlisten: UnlistenFn | undefined;
    let active = true;
    listen(AppEvents.RESUMED, () => void queryClient.invalidateQueries())
      .then((stop) => {
        if (active) unlisten = stop;
        else stop();
      })
      .catch(() => {});
    return () => {
      active = false;
      unlisten?.();
    };
  }, [queryClient]);

  return <QueryClientProvider client={queryClient}>{children}</QueryClientProvider>;
}
