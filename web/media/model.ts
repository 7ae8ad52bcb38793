// The media page's rules as plain functions: assignments and their validity,
// file sessions, sizes and dates, the copy's texts and its summary.
import type { CopyAssignment, CopyProgress, CopyResult, MediaFile, VolumeInfo } from "@/session/native-types";
import { formatDateCompact, formatTime } from "@/ui/format";

export const CUSTOM_TASK = "__custom";
export const SESSION_GAP_SECONDS = 1800;

export type TransferMode = "move" | "copy";

export interface ShootItem {
  id: string;
  title: string;
  customerName: string | null;
  projectName: string | null;
  dueDate: string | null;
  taskType: string;
  status: string;
}

export interface MediaAssignment {
  taskId: string | null;
  customerName: string;
  taskTitle: string;
  dueDate: string | null;
  startIndex: number | null;
  endIndex: number | null;
}

export type SelectingFor = { index: number; field: "start" | "end" };

export interface FileSession {
  startIndex: number;
  endIndex: number;
  fileCount: number;
  totalSize: number;
  startTime: number;
  endTime: number;
}

export interface CopyProgressView {
  percent: number;
  fileName: string;
  assignmentIndex: number;
  totalAssignments: number;
  done: boolean;
}

export const emptyAssignment = (): MediaAssignment => ({
  taskId: null,
  customerName: "",
  taskTitle: "",
  dueDate: null,
  startIndex: null,
  endIndex: null,
});

export function isCompleteAssignment(a: MediaAssignment): boolean {
  return (
    !!a.taskId &&
    a.customerName !== "" &&
    a.taskTitle !== "" &&
    a.startIndex !== null &&
    a.endIndex !== null &&
    a.startIndex <= a.endIndex
  );
}

export function isEmptyAssignment(a: MediaAssignment): boolean {
  return !a.taskId && a.customerName === "" && a.taskTitle === "" && a.startIndex === null && a.endIndex === null;
}

export const isPartialAssignment = (a: MediaAssignment) => !isCompleteAssignment(a) && !isEmptyAssignment(a);

// Any two ranges with both ends set, complete or not, that share a file.
export function hasOverlappingRanges(assignments: readonly MediaAssignment[]): boolean {
  const ranges = assignments.filter((a) => a.startIndex !== null && a.endIndex !== null) as Array<
    MediaAssignment & { startIndex: number; endIndex: number }
  >;
  for (let i = 0; i < ranges.length; i++) {
    for (let j = i + 1; j < ranges.length; j++) {
      if (ranges[i].startIndex <= ranges[j].endIndex && ranges[j].startIndex <= ranges[i].endIndex) return true;
    }
  }
  return false;
}

export function copyFileCount(assignments: readonly MediaAssignment[]): number {
  return assignments
    .filter(isCompleteAssignment)
    .reduce((sum, a) => sum + (a.endIndex as number) - (a.startIndex as number) + 1, 0);
}

export function rangeBytes(files: readonly MediaFile[], start: number, end: number): number {
  let total = 0;
  for (let i = start; i <= end && i < files.length; i++) total += files[i].size;
  return total;
}

// Cut wherever a file was modified more than 30 minutes after the one before.
export function groupFileSessions(files: readonly MediaFile[]): FileSession[] {
  const sessions: FileSession[] = [];
  let current: FileSession | null = null;
  files.forEach((file, index) => {
    if (current && file.modified_at - files[index - 1].modified_at <= SESSION_GAP_SECONDS) {
      current.endIndex = index;
      current.fileCount += 1;
      current.totalSize += file.size;
      current.endTime = file.modified_at;
      return;
    }
    current = { startIndex: index, endIndex: index, fileCount: 1, totalSize: file.size, startTime: file.modified_at, endTime: file.modified_at };
    sessions.push(current);
  });
  return sessions;
}

// First file index of each session -> its position; nothing for a single session.
export function sessionHeaderMap(sessions: readonly FileSession[]): Map<number, number> {
  const headers = new Map<number, number>();
  if (sessions.length < 2) return headers;
  sessions.forEach((session, position) => headers.set(session.startIndex, position));
  return headers;
}

export function isOnVolume(path: string, volumePath: string): boolean {
  if (path === volumePath) return true;
  const trimmed = volumePath.replace(/[\\/]+$/, "");
  return path.startsWith(`${trimmed}/`) || path.startsWith(`${trimmed}\\`);
}

export function sourceVolumesOf(volumes: readonly VolumeInfo[], baseFolder: string): VolumeInfo[] {
  if (!baseFolder) return [...volumes];
  return volumes.filter((volume) => !isOnVolume(baseFolder, volume.path));
}

export function destinationVolumeOf(volumes: readonly VolumeInfo[], baseFolder: string): VolumeInfo | null {
  if (!baseFolder) return null;
  return volumes.find((volume) => volume.is_removable && isOnVolume(baseFolder, volume.path)) ?? null;
}

function oneDecimal(value: number): string {
  return (Math.round(value * 10) / 10).toFixed(1);
}

export function formatBytes(n: number): string {
  if (n >= 1073741824) return `${oneDecimal(n / 1073741824)} GB`;
  if (n >= 1048576) return `${oneDecimal(n / 1048576)} MB`;
  if (n >= 1024) return `${Math.round(n / 1024)} KB`;
  return `${n} B`;
}

const twoDigits = (n: number) => String(n).padStart(2, "0");

// YYMMDD in the computer's own time zone.
export function datePrefix(date: Date): string {
  return `${twoDigits(date.getFullYear() % 100)}${twoDigits(date.getMonth() + 1)}${twoDigits(date.getDate())}`;
}

export function assignmentDate(a: MediaAssignment, files: readonly MediaFile[], now: Date = new Date()): Date {
  if (a.dueDate) {
    const due = new Date(a.dueDate);
    if (!Number.isNaN(due.getTime())) return due;
  }
  if (a.startIndex !== null && a.endIndex !== null) {
    let earliest = Number.POSITIVE_INFINITY;
    for (let i = a.startIndex; i <= a.endIndex && i < files.length; i++) earliest = Math.min(earliest, files[i].modified_at);
    if (Number.isFinite(earliest)) return new Date(earliest * 1000);
  }
  return now;
}

export function cardName(customName: string | null, volume: VolumeInfo | null | undefined): string {
  const typed = (customName ?? "").trim();
  if (typed !== "") return typed;
  return volume?.label ?? "";
}

export function copyButtonText(state: {
  baseFolder: string;
  isCopying: boolean;
  mode: TransferMode;
  assignments: readonly MediaAssignment[];
}): string {
  const copy = state.mode === "copy";
  if (!state.baseFolder) return "Önce Ayarlardan Ana Klasör Seçin";
  if (state.isCopying) return copy ? "Kopyalanıyor..." : "Taşınıyor...";
  const anyComplete = state.assignments.some(isCompleteAssignment);
  if (anyComplete && state.assignments.some(isPartialAssignment)) return "Eksik atamayı tamamlayın veya kaldırın";
  const count = copyFileCount(state.assignments);
  if (count > 0) return `${count} Dosyayı ${copy ? "Kopyala" : "Taşı"}`;
  return `${copy ? "Kopyala" : "Taşı"}mayı Başlat`;
}

export function isCopyValid(state: { baseFolder: string; isCopying: boolean; assignments: readonly MediaAssignment[] }): boolean {
  return (
    state.assignments.some(isCompleteAssignment) &&
    !state.assignments.some(isPartialAssignment) &&
    !!state.baseFolder &&
    !state.isCopying &&
    !hasOverlappingRanges(state.assignments)
  );
}

// Free bytes the copy asks for: ten per cent above its size, in whole bytes.
export const requiredBytes = (total: number) => Math.ceil(total * 1.1);

export function buildCopyAssignments(
  complete: readonly MediaAssignment[],
  files: readonly MediaFile[],
  sdCardName: string,
  baseFolder: string,
  now: Date = new Date(),
): CopyAssignment[] {
  return complete.map((a) => ({
    task_id: a.taskId,
    customer_name: a.customerName,
    task_title: a.taskTitle,
    date_prefix: datePrefix(assignmentDate(a, files, now)),
    sd_card_name: sdCardName || "SD",
    base_path: baseFolder,
    start_index: a.startIndex as number,
    end_index: a.endIndex as number,
  }));
}

export function progressView(event: CopyProgress, totalAssignments: number): CopyProgressView {
  return {
    percent: event.percent,
    fileName: event.done ? "Tamamlandı!" : `${event.file_name} (${event.file_index + 1}/${event.total_files})`,
    assignmentIndex: event.assignment_index,
    totalAssignments,
    done: event.done,
  };
}

export type ToastKind = "success" | "error" | "info" | "warning";
export interface ToastSpec {
  kind: ToastKind;
  title: string;
  description?: string;
}

export interface CopySummary {
  written: number;
  // Files that failed of their own; those the cancel never reached are notReached.
  failed: number;
  notReached: number;
  bytes: number;
  cancelled: boolean;
  renamed: string[];
  skipped: string[];
  retained: string[];
  sidecarFailed: string[];
  errors: string[];
}

export function summariseResults(results: readonly CopyResult[]): CopySummary {
  const flat = (pick: (r: CopyResult) => string[] | undefined) => results.flatMap((r) => pick(r) ?? []);
  const notReached = results.reduce((sum, r) => sum + (r.cancelled_files ?? 0), 0);
  return {
    written: results.reduce((sum, r) => sum + r.total_files, 0),
    failed: results.reduce((sum, r) => sum + r.failed_files, 0) - notReached,
    notReached,
    bytes: results.reduce((sum, r) => sum + (r.bytes_transferred ?? 0), 0),
    cancelled: results.some((r) => r.cancelled),
    renamed: flat((r) => r.renamed_files),
    skipped: flat((r) => r.skipped_files),
    retained: flat((r) => r.source_retained_files),
    sidecarFailed: flat((r) => r.sidecar_failed),
    errors: flat((r) => r.errors).filter((error) => !error.startsWith("İptal edildi")),
  };
}

function firstThree(names: readonly string[], suffix: string): string {
  const shown = names.slice(0, 3).join(", ");
  return names.length > 3 ? `${shown} +${names.length - 3}${suffix}` : shown;
}

export function summaryToasts(summary: CopySummary, mode: TransferMode): ToastSpec[] {
  const copy = mode === "copy";
  const verb = copy ? "kopyalandı" : "taşındı";
  const past = copy ? "kopyalanmıştı" : "taşınmıştı";
  const { written, failed, skipped } = summary;
  const toasts: ToastSpec[] = [];

  if (summary.cancelled) {
    const parts = [`${written} dosya ${verb}`];
    if (summary.notReached > 0) parts.push(`${summary.notReached} dosya aktarılmadı`);
    if (failed > 0) parts.push(`${failed} dosya başarısız`);
    toasts.push({ kind: "warning", title: `İptal edildi · ${parts.join(", ")}` });
  } else if (failed > 0) {
    const [first, ...rest] = summary.errors;
    const description = first === undefined ? undefined : rest.length > 0 ? `${first} (+${rest.length} hata)` : first;
    toasts.push({ kind: "error", title: `${written} dosya ${verb}, ${failed} dosya başarısız`, description });
  } else if (written === 0 && skipped.length > 0) {
    toasts.push({ kind: "info", title: `Tüm dosyalar zaten ${past} (${skipped.length} dosya)` });
  } else {
    toasts.push({ kind: "success", title: `${written} dosya ${verb} (${formatBytes(summary.bytes)})` });
  }

  if (skipped.length > 0 && written > 0) {
    toasts.push({
      kind: "info",
      title: `${skipped.length} dosya zaten ${past}, atlandı`,
      description: copy
        ? "Bu dosyalar hedefte mevcut, tekrar yazılmadı."
        : "Bu dosyalar kaynakta kaldı; silmek istersen manuel temizle.",
    });
  }
  if (summary.renamed.length > 0) {
    toasts.push({
      kind: "warning",
      title: `${summary.renamed.length} dosyanın adı çakıştı, yeniden adlandırıldı`,
      description: `${firstThree(summary.renamed, " dosya")} — hedef klasörde farklı boyutta dosyalar var.`,
    });
  }
  if (summary.retained.length > 0) {
    toasts.push({
      kind: "warning",
      title: `${summary.retained.length} dosya hedefe doğrulanarak yazıldı ama karttan silinemedi`,
      description: "Kart yazma korumalı olabilir (kilit anahtarını kontrol edin) — kaynak kopyaları manuel temizleyin.",
    });
  }
  if (summary.sidecarFailed.length > 0) {
    toasts.push({
      kind: "warning",
      title: `${summary.sidecarFailed.length} yardımcı (sidecar) dosya aktarılamadı`,
      description: `${firstThree(summary.sidecarFailed, "")} — kartı tekrar takıp aktarımı yinelemek eksikleri tamamlar.`,
    });
  }
  return toasts;
}

// An assignment of a real task that wrote or skipped something gets a note.
export function wantsComment(taskId: string | null, result: CopyResult | undefined): result is CopyResult {
  return !!taskId && taskId !== CUSTOM_TASK && !!result && (result.total_files > 0 || (result.skipped_files?.length ?? 0) > 0);
}

export function transferComment(result: CopyResult, sdCardName: string, mode: TransferMode, userName: string): string {
  const copy = mode === "copy";
  const lines = [
    `📂 Dosyalar ${copy ? "kopyalandı" : "taşındı"}`,
    `Kaynak: ${sdCardName} → ${result.dest_path}`,
    `${result.total_files} dosya · ${formatBytes(result.bytes_transferred ?? result.total_bytes)}`,
  ];
  if (result.failed_files > 0) lines.push(`⚠️ ${result.failed_files} dosya başarısız`);
  lines.push(`${copy ? "Kopyalayan" : "Taşıyan"}: ${userName || "?"}`);
  return lines.join("\n");
}

export type RangeKind = "start" | "end" | "inside" | null;

export function fileRangeKind(assignments: readonly MediaAssignment[], index: number): RangeKind {
  for (const a of assignments) {
    if (a.startIndex === index) return "start";
    if (a.endIndex === index) return "end";
    if (a.startIndex !== null && a.endIndex !== null && a.startIndex < index && index < a.endIndex) return "inside";
  }
  return null;
}

export const RANGE_CLASSES: Record<Exclude<RangeKind, null>, string> = {
  start: "ring-2 ring-inset ring-info bg-info/10",
  end: "ring-2 ring-inset ring-success bg-success/10",
  inside: "bg-accent/60",
};

// The last two non-empty parts of a root's path: E:\PRIVATE\M4ROOT\CLIP -> M4ROOT/CLIP.
export function rootLabel(path: string): string {
  return path
    .split(/[\\/]/)
    .filter((part) => part !== "")
    .slice(-2)
    .join("/");
}

export function formatSessionRange(start: number, end: number): string {
  const from = new Date(start * 1000);
  const to = new Date(end * 1000);
  const sameDay =
    from.getFullYear() === to.getFullYear() && from.getMonth() === to.getMonth() && from.getDate() === to.getDate();
  if (sameDay) return `${formatDateCompact(from)} ${formatTime(from)} – ${formatTime(to)}`;
  return `${formatDateCompact(from)} ${formatTime(from)} – ${formatDateCompact(to)} ${formatTime(to)}`;
}

// The card changed under the page when length, a path or a size differs.
export function filesDiffer(a: readonly MediaFile[], b: readonly MediaFile[]): boolean {
  if (a.length !== b.length) return true;
  return a.some((file, i) => file.path !== b[i].path || file.size !== b[i].size);
}

export function destinationPreview(a: MediaAssignment, files: readonly MediaFile[], baseFolder: string, sdCardName: string, now?: Date): string {
  return `${baseFolder || "?"}/${a.customerName}/${datePrefix(assignmentDate(a, files, now))} ${a.taskTitle} - ${sdCardName}`;
}
