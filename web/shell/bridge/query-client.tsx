import * as React from "react";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { useNativeEvent } from "./use-native-event";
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
  useNativeEvent(AppEvents.RESUMED, () => void queryClient.invalidateQueries());

  return <QueryClientProvider client={queryClient}>{children}</QueryClientProvider>;
}
