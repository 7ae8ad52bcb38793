// fetch() through the shell's native HTTP service: the page itself may only
// connect to its own origin, so every request to the server goes out natively
// and is held to the URL scope there. The result is a standard Response whose
// body streams in as the native side receives it.
//
// Native commands (shapes fixed in src/platform/http_service.hpp):
//   plugin:http|fetch {method, url, headers: [[name, value]], body: base64 | null, redirect} -> rid
//   plugin:http|fetch_send {rid} -> {status, statusText, url, headers, rid}
//   plugin:http|fetch_read_body {rid} -> {chunk: base64, done}
//   plugin:http|fetch_cancel {rid}, plugin:http|fetch_cancel_body {rid}
import { invoke } from "./ipc";

interface FetchHead {
  status: number;
  statusText: string;
  url: string;
  headers: Array<[string, string]>;
  rid: number;
}

interface BodyChunk {
  chunk: string;
  done: boolean;
}

// Statuses whose response has no body (a Response cannot be built with one).
const NULL_BODY_STATUSES = new Set([101, 103, 204, 205, 304]);

export function bytesToBase64(bytes: Uint8Array): string {
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary);
}

export function base64ToBytes(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

function abortReason(signal: AbortSignal): unknown {
  return signal.reason ?? new DOMException("The operation was aborted.", "AbortError");
}

// A native failure arrives as a message string; fetch fails with a TypeError.
function networkError(error: unknown): unknown {
  return typeof error === "string" ? new TypeError(error) : error;
}

async function blobBytes(blob: Blob): Promise<Uint8Array> {
  if (typeof blob.arrayBuffer === "function") return new Uint8Array(await blob.arrayBuffer());
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(new Uint8Array(reader.result as ArrayBuffer));
    reader.onerror = () => reject(reader.error);
    reader.readAsArrayBuffer(blob);
  });
}

// The bytes of a request body and the content type the fetch standard gives it.
async function encodeBody(body: BodyInit): Promise<{ bytes: Uint8Array; contentType: string | null }> {
  if (typeof body === "string") return { bytes: new TextEncoder().encode(body), contentType: "text/plain;charset=UTF-8" };
  if (body instanceof URLSearchParams) {
    return {
      bytes: new TextEncoder().encode(body.toString()),
      contentType: "application/x-www-form-urlencoded;charset=UTF-8",
    };
  }
  if (body instanceof ArrayBuffer) return { bytes: new Uint8Array(body.slice(0)), contentType: null };
  if (ArrayBuffer.isView(body)) {
    return { bytes: new Uint8Array(body.buffer, body.byteOffset, body.byteLength).slice(), contentType: null };
  }
  if (body instanceof Blob) return { bytes: await blobBytes(body), contentType: body.type || null };
  // FormData and streams: let the platform serialise them (multipart boundary included).
  const serialised = new Response(body);
  return {
    bytes: new Uint8Array(await serialised.arrayBuffer()),
    contentType: serialised.headers.get("content-type"),
  };
}

// Nothing frees a body when the engine collects its Response: in WebKit the
// stream behind a Response can be collected while the page still reads it
// through `response.body` (the chat client keeps only that), and such a cancel
// cut live answers short. A body ends by being read to the end, cancelled or
// aborted; the native side pauses a transfer whose buffer is full.

export async function fetch(input: RequestInfo | URL, init: RequestInit = {}): Promise<Response> {
  const request = typeof Request !== "undefined" && input instanceof Request ? input : undefined;
  const signal = init.signal ?? request?.signal ?? undefined;
  if (signal?.aborted) throw abortReason(signal);

  const base = typeof location === "undefined" ? undefined : location.href;
  let url: string;
  try {
    url = new URL(request ? request.url : String(input), base).href;
  } catch {
    throw new TypeError(`Failed to parse URL from ${request ? request.url : String(input)}`);
  }
  const method = init.method ?? request?.method ?? "GET";
  const headers = new Headers(init.headers ?? request?.headers);
  let bodyInit: BodyInit | null | undefined = init.body;
  if (bodyInit === undefined && request && request.body !== null) bodyInit = await request.arrayBuffer();
  let body: string | null = null;
  if (bodyInit !== undefined && bodyInit !== null) {
    const encoded = await encodeBody(bodyInit);
    if (encoded.contentType !== null && !headers.has("content-type")) headers.set("content-type", encoded.contentType);
    body = bytesToBase64(encoded.bytes);
  }
  const redirect = init.redirect ?? request?.redirect ?? "follow";

  let rid: number | undefined;
  let finished = false;
  let streamController: ReadableStreamDefaultController<Uint8Array> | undefined;
  let rejectPending: ((reason: unknown) => void) | undefined;

  const onAbort = () => {
    const reason = abortReason(signal!);
    if (rid !== undefined && !finished) void invoke("plugin:http|fetch_cancel", { rid }).catch(() => {});
    finished = true;
    rejectPending?.(reason);
    try {
      streamController?.error(reason);
    } catch {
      // The stream had already ended.
    }
  };
  const stopListening = () => signal?.removeEventListener("abort", onAbort);
  signal?.addEventListener("abort", onAbort);

  // Settles with `call`, or with the abort reason as soon as the signal fires.
  const abortable = <T>(call: Promise<T>): Promise<T> =>
    new Promise<T>((resolve, reject) => {
      rejectPending = reject;
      call.then(resolve, (error) => reject(networkError(error)));
    });

  let head: FetchHead;
  try {
    rid = await abortable(
      invoke<number>("plugin:http|fetch", { method, url, headers: [...headers.entries()], body, redirect }),
    );
    if (signal?.aborted) {
      void invoke("plugin:http|fetch_cancel", { rid }).catch(() => {});
      throw abortReason(signal);
    }
    head = await abortable(invoke<FetchHead>("plugin:http|fetch_send", { rid }));
  } catch (error) {
    stopListening();
    throw error;
  }
  rejectPending = undefined;
  const responseRid = rid;

  const hasBody = !NULL_BODY_STATUSES.has(head.status) && method.toUpperCase() !== "HEAD";
  if (!hasBody) {
    finished = true;
    stopListening();
    void invoke("plugin:http|fetch_cancel_body", { rid: responseRid }).catch(() => {});
  }
  const stream = !hasBody
    ? null
    : new ReadableStream<Uint8Array>({
        start(controller) {
          streamController = controller;
        },
        async pull(controller) {
          try {
            const next = await invoke<BodyChunk>("plugin:http|fetch_read_body", { rid: responseRid });
            if (finished) return;
            if (next.chunk) controller.enqueue(base64ToBytes(next.chunk));
            if (next.done) {
              finished = true;
              stopListening();
              controller.close();
            }
          } catch (error) {
            if (finished) return;
            finished = true;
            stopListening();
            controller.error(networkError(error));
          }
        },
        cancel() {
          if (finished) return;
          finished = true;
          stopListening();
          void invoke("plugin:http|fetch_cancel_body", { rid: responseRid }).catch(() => {});
        },
      });

  const response = new Response(stream, { status: head.status, statusText: head.statusText, headers: head.headers });
  Object.defineProperty(response, "url", { value: head.url });
  return response;
}
