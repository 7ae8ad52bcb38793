import * as React from "react";
import { useQuery } from "@tanstack/react-query";
import { nativeBridge } from "@/session/native-bridge";
import type { BriefingEntry } from "@/session/native-types";

export const SEEN_STORAGE_KEY = "briefings:seen";

export type SeenMap = Record<string, number>;

export function loadSeenMap(storage: Pick<Storage, "getItem"> | undefined = globalThis.localStorage): SeenMap {
  try {
    const parsed: unknown = JSON.parse(storage?.getItem(SEEN_STORAGE_KEY) ?? "");
    if (parsed && typeof parsed === "object" && !Array.isArray(parsed)) return parsed as SeenMap;
  } catch {
    // missing or not JSON: nothing was seen
  }
  return {};
}

function saveSeenMap(map: SeenMap) {
  try {
    globalThis.localStorage?.setItem(SEEN_STORAGE_KEY, JSON.stringify(map));
  } catch {
    // a full or refused storage only costs the marks
  }
}

// The native command rejects with its message string.
export function briefingErrorMessage(error: unknown, fallback: string): string | null {
  if (error == null) return null;
  if (typeof error === "string") return error;
  if (error instanceof Error && error.message) return error.message;
  return fallback;
}

export const briefingKeys = {
  list: ["briefings", "list"] as const,
  content: (id: string | null) => ["briefings", "content", id ?? ""] as const,
};

export function useBriefings(enabled: boolean) {
  const query = useQuery({
    queryKey: briefingKeys.list,
    queryFn: () => nativeBridge.listBriefings(),
    enabled,
    staleTime: 60_000,
    refetchInterval: 5 * 60_000,
    refetchOnWindowFocus: true,
  });
  const [seen, setSeen] = React.useState<SeenMap>(() => loadSeenMap());
  const files = query.data ?? [];

  const isUnread = React.useCallback(
    (entry: BriefingEntry) => !Object.prototype.hasOwnProperty.call(seen, entry.id) || seen[entry.id] !== entry.modified_ms,
    [seen],
  );
  const markSeen = React.useCallback((entry: BriefingEntry) => {
    setSeen((current) => {
      if (Object.prototype.hasOwnProperty.call(current, entry.id) && current[entry.id] === entry.modified_ms) return current;
      const next = { ...current, [entry.id]: entry.modified_ms };
      saveSeenMap(next);
      return next;
    });
  }, []);

  return {
    files,
    loading: query.isLoading,
    error: briefingErrorMessage(query.error, "Brifingler okunamadı"),
    refetching: query.isFetching && query.data !== undefined,
    refresh: () => void query.refetch(),
    isUnread,
    markSeen,
    unreadCount: files.filter(isUnread).length,
  };
}

export function useBriefingContent(id: string | null) {
  const query = useQuery({
    queryKey: briefingKeys.content(id),
    queryFn: () => nativeBridge.readBriefing(id ?? ""),
    enabled: !!id,
    staleTime: 5 * 60_000,
  });
  return {
    content: query.data ?? null,
    loading: query.isLoading,
    error: briefingErrorMessage(query.error, "Brifing okunamadı"),
  };
}
