// The source disk of the running copy, for the guard that the shell runs on
// every page: pulling that disk out cancels the copy.
import { toast } from "@/ui/toaster";
import { nativeBridge } from "@/session/native-bridge";
import type { VolumeEvent } from "@/session/native-types";
import { useNativeEvent } from "@/shell/bridge/use-native-event";

export const VOLUME_MOUNTED_EVENT = "volume-mounted";
export const VOLUME_UNMOUNTED_EVENT = "volume-unmounted";
export const COPY_PROGRESS_EVENT = "copy-progress";

let copySourceVolume: string | null = null;

export function setCopySourceVolume(path: string | null): void {
  copySourceVolume = path;
}

export function getCopySourceVolume(): string | null {
  return copySourceVolume;
}

// The alarm for a source disk that left while its files were being copied.
export function announcePulledSource(name: string): void {
  toast.error(`Disk aktarım sırasında çıkarıldı: ${name}`, {
    description: "Aktarım iptal edildi — yarım dosya hedefte kalmış olabilir.",
  });
}

export function handleCopyVolumeUnmounted(payload: VolumeEvent): void {
  if (!payload || copySourceVolume === null || payload.path !== copySourceVolume) return;
  copySourceVolume = null;
  nativeBridge.cancelCopy().catch(() => {});
  announcePulledSource(payload.name);
}

export function useCopyVolumeGuard(): void {
  useNativeEvent<VolumeEvent>(VOLUME_UNMOUNTED_EVENT, handleCopyVolumeUnmounted);
}
