import { DefaultChatTransport, type UIMessage } from "ai";
import { fetch as shellFetch } from "@/shell/bridge/http";
import { endSessionQuietly, refreshSessionSafe } from "@/session/native-bridge";

export const CHAT_PATH = "/api/dashboard/ai/chat";
export const EMPTY_ERROR_TEXT = "Failed to fetch the chat response.";

type Fetch = (input: RequestInfo | URL, init?: RequestInit) => Promise<Response>;

export interface ChatFetchDeps {
  fetch?: Fetch;
  refresh?: typeof refreshSessionSafe;
  endSession?: typeof endSessionQuietly;
}

// The bearer token, no caching, one refresh-and-retry on a 401; an error
// answer with an empty body gets the chat client's own wording.
export function createChatFetch(apiUrl: string, getToken: () => string | null, deps: ChatFetchDeps = {}): Fetch {
  const send = deps.fetch ?? ((input, init) => shellFetch(input, init));
  const refresh = deps.refresh ?? refreshSessionSafe;
  const endSession = deps.endSession ?? endSessionQuietly;
  const withToken = (input: RequestInfo | URL, init: RequestInit | undefined, token: string) => {
    const headers = new Headers(init?.headers);
    headers.set("Authorization", `Bearer ${token}`);
    headers.set("Cache-Control", "no-cache, no-store");
    return send(input, { ...init, headers });
  };
  return async (input, init) => {
    let response = await withToken(input, init, getToken() ?? "");
    if (response.status === 401) {
      const outcome = await refresh(apiUrl);
      if (outcome.outcome === "rotated") {
        void response.body?.cancel().catch(() => {});
        response = await withToken(input, init, outcome.token);
      } else if (outcome.outcome === "session-dead") {
        await endSession();
      }
    }
    if (response.ok) return response;
    const text = await response.text().catch(() => "");
    return new Response(text || EMPTY_ERROR_TEXT, { status: response.status, statusText: response.statusText });
  };
}

export function createChatTransport({ apiUrl, getToken }: { apiUrl: string; getToken: () => string | null }, deps?: ChatFetchDeps) {
  return new DefaultChatTransport<UIMessage>({ api: `${apiUrl}${CHAT_PATH}`, fetch: createChatFetch(apiUrl, getToken, deps) });
}
