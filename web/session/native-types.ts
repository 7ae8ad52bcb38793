// Records that the native commands take and give. Field names are the native
// side's own (snake_case); only top-level command arguments are camelCase.

export interface AppSettings {
  base_folder: string | null;
  user_name: string | null;
  user_email: string | null;
  user_image: string | null;
  auto_start: boolean;
  verify_source: boolean;
}

export interface TokenPair {
  accessToken: string;
  refreshToken: string;
  expiresIn: number;
}

export type RefreshOutcome =
  | { outcome: "rotated"; token: string }
  | { outcome: "session-dead" }
  | { outcome: "transient" };

export interface SessionRefreshedPayload {
  accessToken: string;
  expiresIn: number;
}

export interface AuthCallbackPayload {
  code: string;
  state: string | null;
}

export type ShortcutState = "active" | "unsupported" | "unavailable";

export interface ShortcutStatus {
  accelerator: string;
  state: ShortcutState;
}

export interface BriefingEntry {
  id: string;
  kind: string;
  date: string;
  label: string;
  modified_ms: number;
  size_bytes: number;
}

export interface VolumeInfo {
  name: string;
  label: string;
  path: string;
  is_removable: boolean;
}

export interface MediaRoot {
  path: string;
  camera_type: string;
  file_count: number;
  total_size: number;
}

export type MediaKind = "photo" | "video" | "audio";

export interface MediaFile {
  name: string;
  path: string;
  size: number;
  modified_at: number;
  kind: MediaKind;
}

export interface CopyAssignment {
  customer_name: string;
  task_title: string;
  date_prefix: string;
  sd_card_name: string;
  base_path: string;
  start_index: number;
  end_index: number;
  // The page also sends the task; the command ignores unknown keys.
  [extra: string]: unknown;
}

export interface CopyResult {
  success: boolean;
  total_files: number;
  failed_files: number;
  errors: string[];
  total_bytes: number;
  dest_path: string;
  cancelled: boolean;
  renamed_files: string[];
  skipped_files: string[];
  source_retained_files: string[];
  sidecar_failed: string[];
  bytes_transferred: number;
  // Files of failed_files that the cancel kept from being reached.
  cancelled_files: number;
}

// The payload of copy-progress.
export interface CopyProgress {
  assignment_index: number;
  file_index: number;
  total_files: number;
  file_name: string;
  bytes_copied: number;
  total_bytes: number;
  percent: number;
  done: boolean;
}

// The payload of volume-mounted and volume-unmounted.
export interface VolumeEvent {
  name: string;
  path: string;
}
