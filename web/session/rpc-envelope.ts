// A successful answer counts only when its body is the protocol's envelope.
// Anything else on a success status (a captive portal's page, a maintenance
// notice, an empty body, JSON of another shape) fails the call, so no caller
// mistakes it for a result.
import type { FetchFn } from "./rpc";

export const UNPARSABLE_BODY_MESSAGE = "Cannot parse response body, please check the response body and content-type.";
export const INVALID_ENVELOPE_MESSAGE = "Invalid RPC response format.";

// Type codes of the replacement list: big integer .. map.
const HIGHEST_META_TYPE = 7;

function isMetaEntry(entry: unknown): boolean {
  if (!Array.isArray(entry) || entry.length === 0) return false;
  const [type, ...path] = entry;
  if (!Number.isInteger(type) || type < 0 || type > HIGHEST_META_TYPE) return false;
  return path.every((segment) => typeof segment === "string" || (Number.isInteger(segment) && segment >= 0));
}

// An object with `json` (left out for an undefined result) and an optional `meta` list.
export function isRpcEnvelope(value: unknown): boolean {
  if (value === null || typeof value !== "object" || Array.isArray(value)) return false;
  for (const key of Object.keys(value)) if (key !== "json" && key !== "meta") return false;
  const meta = (value as { meta?: unknown }).meta;
  return meta === undefined || (Array.isArray(meta) && meta.every(isMetaEntry));
}

function isErrorStatus(status: number): boolean {
  return status < 200 || status >= 400;
}

// The protocol's streamed answers are event streams; they carry their own framing.
function isEventStream(response: Response): boolean {
  return (response.headers.get("content-type") ?? "").toLowerCase().startsWith("text/event-stream");
}

export function withEnvelopeCheck(fetch: FetchFn): FetchFn {
  return async (input, init) => {
    const response = await fetch(input, init);
    if (isErrorStatus(response.status) || isEventStream(response)) return response;

    let text: string;
    let body: unknown;
    try {
      text = await response.text();
      body = JSON.parse(text);
    } catch (cause) {
      throw new Error(UNPARSABLE_BODY_MESSAGE, { cause });
    }
    if (!isRpcEnvelope(body)) throw new Error(INVALID_ENVELOPE_MESSAGE);

    // Read as JSON whatever the server called it.
    const headers = new Headers(response.headers);
    headers.set("content-type", "application/json");
    headers.delete("content-disposition");
    return new Response(text, { status: response.status, statusText: response.statusText, headers });
  };
}
