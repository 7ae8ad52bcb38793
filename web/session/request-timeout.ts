// An overall time limit for one request to the server. The native HTTP
// service bounds only the connection, so a server that accepts and then never
// answers (or stops in the middle of the body) would hold the caller for ever.
import type { FetchFn } from "./rpc";

export const REQUEST_TIMEOUT_MS = 30_000;

export function requestTimeoutError(ms: number): DOMException {
  return new DOMException(`The request timed out after ${ms / 1000} s`, "TimeoutError");
}

function signalOf(input: RequestInfo | URL, init: RequestInit | undefined): AbortSignal | undefined {
  if (init?.signal) return init.signal;
  return typeof Request !== "undefined" && input instanceof Request ? input.signal : undefined;
}

// Statuses whose response cannot carry a body.
const NULL_BODY_STATUSES = new Set([101, 103, 204, 205, 304]);

// The limit covers the whole answer: the response comes back with its body
// already read, so nothing after this waits on the network. Event streams are
// long-lived by design and are handed over once their head has arrived.
export function withRequestTimeout(fetch: FetchFn, ms: number = REQUEST_TIMEOUT_MS): FetchFn {
  return async (input, init) => {
    const controller = new AbortController();
    const outer = signalOf(input, init);
    const forward = () => controller.abort(outer?.reason);
    if (outer?.aborted) forward();
    outer?.addEventListener("abort", forward);

    let timer: ReturnType<typeof setTimeout> | undefined;
    const expired = new Promise<never>((_, reject) => {
      timer = setTimeout(() => {
        const error = requestTimeoutError(ms);
        controller.abort(error);
        reject(error);
      }, ms);
    });
    const complete = async () => {
      const response = await fetch(input, { ...init, signal: controller.signal });
      if ((response.headers.get("content-type") ?? "").toLowerCase().startsWith("text/event-stream")) return response;
      const bytes = NULL_BODY_STATUSES.has(response.status) ? null : await response.arrayBuffer();
      return new Response(bytes, { status: response.status, statusText: response.statusText, headers: response.headers });
    };
    try {
      return await Promise.race([complete(), expired]);
    } finally {
      clearTimeout(timer);
      outer?.removeEventListener("abort", forward);
    }
  };
}
