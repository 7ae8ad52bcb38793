export const connectionProblemMessage = "Bir bağlantı sorunu oluştu. Lütfen tekrar deneyin.";

export const connectionErrorWords = [
  "network request failed",
  "failed to fetch",
  "load failed",
  "network error",
  "timeout",
  "timed out",
  "aborted",
  "connection",
];

function isErrorObject(value: unknown): value is Error {
  return (
    value instanceof Error || (typeof DOMException !== "undefined" && value instanceof DOMException)
  );
}

// The text a user sees for a failure: the error's own message, unless it is
// empty or a transport problem the user can only retry.
export function describeError(error: unknown, fallback: string = connectionProblemMessage): string {
  if (!isErrorObject(error)) return fallback;
  const message = typeof error.message === "string" ? error.message.trim() : "";
  if (!message) return fallback;
  if (error instanceof TypeError || error.name === "TypeError" || error.name === "AbortError") return fallback;
  const lower = message.toLowerCase();
  if (connectionErrorWords.some((word) => lower.includes(word))) return fallback;
  return message;
}
