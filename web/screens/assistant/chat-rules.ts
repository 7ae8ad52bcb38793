import type { UIMessage } from "ai";

export type ChatStatus = "submitted" | "streaming" | "ready" | "error";

export const isBusy = (status: ChatStatus) => status === "submitted" || status === "streaming";

// The text a submit sends, or nothing when it must not send.
export function submittableText(input: string, status: ChatStatus): string | null {
  const text = input.trim();
  if (!text || isBusy(status)) return null;
  return text;
}

// Stored messages as the page shows them: users and assistants only, each as one text part.
export function storedToUiMessages(messages: Array<{ id: string; role: string; content: string | null }>): UIMessage[] {
  return messages
    .filter((m) => m.role === "user" || m.role === "assistant")
    .map((m) => ({ id: m.id, role: m.role as "user" | "assistant", parts: [{ type: "text", text: m.content ?? "" }] }));
}

export function joinedText(message: UIMessage): string {
  return message.parts
    .filter((p): p is { type: "text"; text: string } => p.type === "text")
    .map((p) => p.text)
    .join("");
}

export interface ToolChip {
  name: string;
  running: boolean;
}

export function toolChip(part: { type: string; toolName?: string; state?: string }): ToolChip | null {
  let name: string;
  if (part.type === "dynamic-tool") name = part.toolName || "tool";
  else if (part.type.startsWith("tool-")) name = part.type.slice("tool-".length) || "tool";
  else return null;
  return { name, running: part.state === "input-streaming" || part.state === "input-available" };
}

export interface Source {
  uri: string;
  title: string;
}

export function messageSources(message: UIMessage): Source[] {
  const metadata = message.metadata as { groundingMetadata?: { groundingChunks?: unknown } } | undefined;
  const chunks = metadata?.groundingMetadata?.groundingChunks;
  if (!Array.isArray(chunks)) return [];
  return chunks.filter(
    (c): c is Source => !!c && typeof c === "object" && typeof (c as Source).uri === "string" && typeof (c as Source).title === "string",
  );
}
