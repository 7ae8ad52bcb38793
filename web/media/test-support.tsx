// Shared fixtures of the media page's tests: a card on the fake bridge, the
// signed-in context and the fake server behind the task hooks.
import * as React from "react";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { AuthContext, DEFAULT_SETTINGS, type AuthContextValue } from "@/session/auth-context";
import type { AppSettings, CopyResult, MediaFile, MediaRoot, VolumeInfo } from "@/session/native-types";
import type { FakeIpc } from "@/shell/bridge/ipc-fake";

export const CARD: VolumeInfo = { name: "CANON_R6", label: "CANON_R6", path: "/media/ayse/CANON_R6", is_removable: true };
export const ARCHIVE: VolumeInfo = { name: "ARSIV", label: "ARSIV", path: "/media/ayse/ARSIV", is_removable: true };
export const BASE_FOLDER = "/media/ayse/ARSIV/Çekimler";
export const ROOT: MediaRoot = { path: `${CARD.path}/DCIM/100CANON`, camera_type: "Canon", file_count: 6, total_size: 6000 };

export function cardFiles(count = 6, size = 1000): MediaFile[] {
  const start = Math.floor(new Date(2025, 2, 7, 10, 0, 0).getTime() / 1000);
  return Array.from({ length: count }, (_, i) => ({
    name: `IMG_${String(i + 1).padStart(4, "0")}.JPG`,
    path: `${ROOT.path}/IMG_${String(i + 1).padStart(4, "0")}.JPG`,
    size,
    modified_at: start + i * 60,
    kind: "photo" as const,
  }));
}

export function copyResult(fields: Partial<CopyResult> = {}): CopyResult {
  return {
    success: true,
    total_files: 0,
    failed_files: 0,
    errors: [],
    total_bytes: 0,
    dest_path: `${BASE_FOLDER}/Moda Kafe/250307 Tanıtım - CANON_R6`,
    cancelled: false,
    renamed_files: [],
    skipped_files: [],
    source_retained_files: [],
    sidecar_failed: [],
    bytes_transferred: 0,
    cancelled_files: 0,
    ...fields,
  };
}

export interface Card {
  volumes: VolumeInfo[];
  roots: MediaRoot[];
  files: MediaFile[];
  free: number | Error;
  copy: (args: Record<string, unknown>) => unknown;
  confirm: boolean;
}

// Answers the media commands from a card description the test can change.
export function serveCard(ipc: FakeIpc, card: Card): void {
  ipc.handle("list_volumes", () => card.volumes);
  ipc.handle("detect_media_roots", () => card.roots);
  ipc.handle("list_media_files", () => card.files);
  ipc.handle("get_available_disk_space", () => {
    if (card.free instanceof Error) throw card.free.message;
    return card.free;
  });
  ipc.handle("copy_assignments", (args) => card.copy(args));
  ipc.handle("cancel_copy", () => null);
  ipc.handle("open_folder_in_finder", () => null);
  ipc.handle("eject_volume", () => null);
  ipc.handle("generate_thumbnail", () => null);
  ipc.handle("video_duration", () => null);
  ipc.handle("generate_video_frame", () => null);
  ipc.handle("plugin:dialog|message", (args) => (card.confirm ? args.okLabel : args.cancelLabel));
}

export function authValue(settings: Partial<AppSettings> = {}): AuthContextValue {
  return {
    loading: false,
    authenticated: true,
    isOwner: false,
    token: "t",
    apiUrl: "http://127.0.0.1:8787",
    settings: { ...DEFAULT_SETTINGS, base_folder: BASE_FOLDER, user_name: "Ayşe Yılmaz", verify_source: true, ...settings },
    login: async () => {},
    logout: async () => {},
    updateSettings: async () => {},
  };
}

export function Providers({ client, auth, children }: { client: QueryClient; auth: AuthContextValue; children?: React.ReactNode }) {
  return (
    <QueryClientProvider client={client}>
      <AuthContext.Provider value={auth}>{children}</AuthContext.Provider>
    </QueryClientProvider>
  );
}
