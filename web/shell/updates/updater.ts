// The page side of the native updater service (and the restart of the
// process service): one update check against the built-in feed, then the
// download, signature check and install in one step with progress events.
import { invoke, listen } from "../bridge/ipc";

export const UPDATER_PROGRESS_EVENT = "updater://progress";

export type DownloadEvent =
  | { event: "Started"; data: { contentLength?: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished"; data?: Record<string, never> };

export interface UpdateHandle {
  readonly rid: number;
  readonly currentVersion: string;
  readonly version: string;
  readonly date: string | null;
  readonly body: string;
  downloadAndInstall(onEvent?: (event: DownloadEvent) => void): Promise<void>;
}

interface CheckAnswer {
  rid: number;
  currentVersion: string;
  version: string;
  date: string | null;
  body: string;
}

function isCheckAnswer(value: unknown): value is CheckAnswer {
  if (typeof value !== "object" || value === null) return false;
  const answer = value as Record<string, unknown>;
  return (
    typeof answer.rid === "number" &&
    typeof answer.version === "string" &&
    typeof answer.currentVersion === "string" &&
    typeof answer.body === "string" &&
    (answer.date === null || typeof answer.date === "string")
  );
}

function isDownloadEvent(value: unknown): value is DownloadEvent & { rid: number } {
  if (typeof value !== "object" || value === null) return false;
  const event = (value as { event?: unknown }).event;
  return event === "Started" || event === "Progress" || event === "Finished";
}

// Nothing when the feed has nothing newer; rejects with the service's message.
export async function checkForUpdate(): Promise<UpdateHandle | null> {
  const answer = await invoke<unknown>("plugin:updater|check", {});
  if (answer === null) return null;
  if (!isCheckAnswer(answer)) throw new Error("Güncelleme bilgisi okunamadı");
  const { rid } = answer;
  return {
    ...answer,
    async downloadAndInstall(onEvent) {
      // Listening starts before the download, so the first event is never missed.
      const stop = await listen<unknown>(UPDATER_PROGRESS_EVENT, ({ payload }) => {
        if (!isDownloadEvent(payload) || (payload as { rid: number }).rid !== rid) return;
        onEvent?.(payload);
      });
      try {
        await invoke("plugin:updater|download_and_install", { rid });
      } finally {
        stop();
      }
    },
  };
}

// Starts the installed program again; the page ends with this one.
export function restartApp(): Promise<void> {
  return invoke("plugin:process|restart", {});
}
