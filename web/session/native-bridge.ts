// One small function per native command. Each passes exactly the argument
// object the command decodes; a rejection carries the native message string.
import { invoke } from "@/shell/bridge/ipc";
import type {
  AppSettings,
  BriefingEntry,
  CopyAssignment,
  CopyResult,
  MediaFile,
  MediaRoot,
  RefreshOutcome,
  ShortcutStatus,
  TokenPair,
  VolumeInfo,
} from "./native-types";

export type * from "./native-types";

export const nativeBridge = {
  getSettings: () => invoke<AppSettings>("get_settings"),
  saveSettings: (settings: AppSettings) => invoke<null>("save_settings", { settings }),
  getAuthToken: () => invoke<string | null>("get_auth_token"),
  getRefreshToken: () => invoke<string | null>("get_refresh_token"),
  startSession: (pair: TokenPair) =>
    invoke<null>("start_session", {
      accessToken: pair.accessToken,
      refreshToken: pair.refreshToken,
      expiresIn: pair.expiresIn,
    }),
  endSession: () => invoke<null>("end_session"),
  refreshSession: (apiUrl: string) => invoke<RefreshOutcome>("refresh_session", { apiUrl }),
  listBriefings: () => invoke<BriefingEntry[]>("list_briefings"),
  readBriefing: (id: string) => invoke<string>("read_briefing", { id }),
  listVolumes: () => invoke<VolumeInfo[]>("list_volumes"),
  ejectVolume: (volumePath: string) => invoke<null>("eject_volume", { volumePath }),
  detectMediaRoots: (volumePath: string) => invoke<MediaRoot[]>("detect_media_roots", { volumePath }),
  listMediaFiles: (rootPath: string) => invoke<MediaFile[]>("list_media_files", { rootPath }),
  generateThumbnail: (path: string, size = 256) => invoke<null>("generate_thumbnail", { path, size }),
  videoDuration: (path: string) => invoke<null>("video_duration", { path }),
  generateVideoFrame: (path: string, timestamp: number) => invoke<null>("generate_video_frame", { path, timestamp }),
  copyAssignments: (allFiles: MediaFile[], assignments: CopyAssignment[], keepSource: boolean, verifySource: boolean) =>
    invoke<CopyResult[]>("copy_assignments", { allFiles, assignments, keepSource, verifySource }),
  cancelCopy: () => invoke<null>("cancel_copy"),
  getAvailableDiskSpace: (path: string) => invoke<number>("get_available_disk_space", { path }),
  openFolderInFinder: (path: string) => invoke<null>("open_folder_in_finder", { path }),
  openUrlInBrowser: (url: string) => invoke<null>("open_url_in_browser", { url }),
  startAuthListener: () => invoke<number>("start_auth_listener"),
  takePendingDeepLink: () => invoke<string | null>("take_pending_deep_link"),
  globalShortcutStatus: () => invoke<ShortcutStatus>("global_shortcut_status"),
};

// Refreshes asked for while one is on its way share its outcome: a burst of
// refused calls costs one native refresh, which would only queue the others.
const refreshesInFlight = new Map<string, Promise<RefreshOutcome>>();

// A failing bridge call counts as a refresh that did not complete this time,
// so callers never have to handle a rejection.
export function refreshSessionSafe(apiUrl: string): Promise<RefreshOutcome> {
  const running = refreshesInFlight.get(apiUrl);
  if (running) return running;
  const refresh = Promise.resolve()
    .then(() => nativeBridge.refreshSession(apiUrl))
    .catch((): RefreshOutcome => ({ outcome: "transient" }))
    .finally(() => refreshesInFlight.delete(apiUrl));
  refreshesInFlight.set(apiUrl, refresh);
  return refresh;
}

export async function endSessionQuietly(): Promise<void> {
  try {
    await nativeBridge.endSession();
  } catch {
    // end_session never fails natively; a bridge failure leaves nothing to do.
  }
}
