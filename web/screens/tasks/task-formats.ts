// Texts of the task detail: durations, the running timer and file sizes.

// "45 dk", "2 sa", "2 sa 5 dk": zero remaining minutes are left out.
export function formatMinutes(minutes: number | null | undefined): string {
  const whole = Math.max(0, Math.floor(minutes ?? 0));
  if (whole < 60) return `${whole} dk`;
  const rest = whole % 60;
  return rest === 0 ? `${Math.floor(whole / 60)} sa` : `${Math.floor(whole / 60)} sa ${rest} dk`;
}

const twoDigits = (n: number) => String(n).padStart(2, "0");

// "01:02:05" for 3,725 seconds.
export function formatElapsed(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds));
  return [Math.floor(whole / 3600), Math.floor((whole % 3600) / 60), whole % 60].map(twoDigits).join(":");
}

export function formatFileSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}
