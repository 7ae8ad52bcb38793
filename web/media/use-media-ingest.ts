// The media ingest page's state and actions: disks, media roots and files,
// assignments of file ranges to shoot tasks (use-media-assignments.ts), and
// the verified copy with its checks, progress, summary and task notes.
import * as React from "react";
import { useAuth } from "@/session/use-auth";
import { nativeBridge } from "@/session/native-bridge";
import type { CopyProgress, CopyResult, MediaFile, MediaRoot, VolumeEvent, VolumeInfo } from "@/session/native-types";
import { dialog, listen } from "@/shell/bridge/ipc";
import { useNativeEvent } from "@/shell/bridge/use-native-event";
import { toast } from "@/ui/toaster";
import { useAddTaskComment } from "@/tasks/hooks";
import {
  COPY_PROGRESS_EVENT,
  VOLUME_MOUNTED_EVENT,
  VOLUME_UNMOUNTED_EVENT,
  announcePulledSource,
  getCopySourceVolume,
  setCopySourceVolume,
} from "./copy-volume";
import {
  buildCopyAssignments,
  cardName,
  copyButtonText,
  destinationVolumeOf,
  emptyAssignment,
  filesDiffer,
  formatBytes,
  hasOverlappingRanges,
  isCompleteAssignment,
  isCopyValid,
  isOnVolume,
  isPartialAssignment,
  progressView,
  rangeBytes,
  requiredBytes,
  sourceVolumesOf,
  summariseResults,
  summaryToasts,
  transferComment,
  wantsComment,
  type CopyProgressView,
  type ToastSpec,
  type TransferMode,
} from "./model";
import { useHoverPreview, type PointerPoint } from "./use-hover-preview";
import { useLive } from "./use-live";
import { useMediaAssignments } from "./use-media-assignments";

function showToast(spec: ToastSpec) {
  const options = spec.description === undefined ? undefined : { description: spec.description };
  toast[spec.kind](spec.title, options);
}

function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

export function useMediaIngest() {
  const { settings } = useAuth();
  const baseFolder = settings.base_folder ?? "";
  const baseFolderRef = React.useRef(baseFolder);
  baseFolderRef.current = baseFolder;

  const [volumes, setVolumes, volumesRef] = useLive<VolumeInfo[]>([]);
  const [selectedVolume, setSelectedVolume, selectedVolumeRef] = useLive<string | null>(null);
  const [customVolumeName, setCustomVolumeNameState, customNameRef] = useLive<string | null>(null);
  const [isEjecting, setIsEjecting] = React.useState(false);
  const [isEjectingDestination, setIsEjectingDestination] = React.useState(false);
  const [mediaRoots, setMediaRoots] = React.useState<MediaRoot[]>([]);
  const [selectedMediaRoot, setSelectedRoot, selectedRootRef] = useLive<MediaRoot | null>(null);
  const [allFiles, setFiles, filesRef] = useLive<MediaFile[]>([]);
  const [transferMode, setTransferModeState, transferModeRef] = useLive<TransferMode>("move");
  const [isCopying, setIsCopying, copyingRef] = useLive(false);
  const [isCancelling, setIsCancelling, cancellingRef] = useLive(false);
  const [copyProgress, setCopyProgress] = React.useState<CopyProgressView | null>(null);
  const generation = React.useRef(0);
  const expectedUnmount = React.useRef<string | null>(null);

  const { preview, onEnter, onMove, onLeave, dropCaches, hide } = useHoverPreview();
  const { assignmentsRef, setAssignments, setSelectingFor, ...assignmentsPart } = useMediaAssignments({ allFiles, copyingRef });
  const { assignments } = assignmentsPart;
  const addComment = useAddTaskComment({ notifyOnError: false });

  const sourceVolumes = React.useMemo(() => sourceVolumesOf(volumes, baseFolder), [volumes, baseFolder]);
  const currentVolume = sourceVolumes.find((volume) => volume.path === selectedVolume) ?? null;
  const destinationVolume = React.useMemo(() => destinationVolumeOf(volumes, baseFolder), [volumes, baseFolder]);
  const sdCardName = cardName(customVolumeName, volumes.find((volume) => volume.path === selectedVolume));

  const resetPage = React.useCallback(() => {
    dropCaches();
    hide();
    setSelectedVolume(null);
    setCustomVolumeNameState(null);
    setSelectedRoot(null);
    setSelectingFor(null);
    setMediaRoots([]);
    setFiles([]);
    setAssignments([]);
  }, [dropCaches, hide, setSelectedVolume, setCustomVolumeNameState, setSelectedRoot, setSelectingFor, setFiles, setAssignments]);

  const loadVolumes = React.useCallback(async (): Promise<VolumeInfo[] | null> => {
    try {
      const listed = await nativeBridge.listVolumes();
      setVolumes(listed);
      return listed;
    } catch {
      return null;
    }
  }, [setVolumes]);

  const refreshVolumes = React.useCallback(() => void loadVolumes(), [loadVolumes]);

  const storeFiles = React.useCallback(
    (files: MediaFile[]) => {
      setFiles(files);
      setAssignments(files.length > 0 ? [emptyAssignment()] : []);
      setSelectingFor(null);
    },
    [setFiles, setAssignments, setSelectingFor],
  );

  const handleMediaRootSelect = React.useCallback(
    async (root: MediaRoot) => {
      if (copyingRef.current) return;
      const mine = ++generation.current;
      setSelectedRoot(root);
      setFiles([]);
      setAssignments([]);
      setSelectingFor(null);
      try {
        const files = await nativeBridge.listMediaFiles(root.path);
        if (mine !== generation.current) return;
        storeFiles(files);
      } catch (error) {
        if (mine !== generation.current) return;
        toast.error("Dosyalar listelenemedi", { description: errorText(error) });
      }
    },
    [copyingRef, setSelectedRoot, setFiles, setAssignments, setSelectingFor, storeFiles],
  );

  const handleVolumeChange = React.useCallback(
    async (path: string) => {
      if (copyingRef.current || !path) return;
      const mine = ++generation.current;
      dropCaches();
      setSelectedVolume(path);
      setCustomVolumeNameState(null);
      setMediaRoots([]);
      setFiles([]);
      setSelectedRoot(null);
      setAssignments([]);
      setSelectingFor(null);
      try {
        const roots = await nativeBridge.detectMediaRoots(path);
        if (mine !== generation.current) return;
        setMediaRoots(roots);
        if (roots.length === 1) await handleMediaRootSelect(roots[0]);
      } catch (error) {
        if (mine !== generation.current) return;
        toast.error("Medya klasörleri algılanamadı", { description: errorText(error) });
      }
    },
    [copyingRef, dropCaches, setSelectedVolume, setCustomVolumeNameState, setFiles, setSelectedRoot, setAssignments, setSelectingFor, handleMediaRootSelect],
  );

  // Each time the page shows: the disk may be gone, or the card rewritten.
  React.useEffect(() => {
    let live = true;
    (async () => {
      const listed = await loadVolumes();
      if (!live || listed === null) return;
      const volume = selectedVolumeRef.current;
      if (volume !== null && !listed.some((entry) => entry.path === volume)) {
        toast.info("Seçili disk artık bağlı değil, sayfa sıfırlandı");
        resetPage();
        return;
      }
      const root = selectedRootRef.current;
      if (volume === null || root === null || copyingRef.current) return;
      try {
        const files = await nativeBridge.listMediaFiles(root.path);
        if (!live || copyingRef.current || selectedRootRef.current !== root) return;
        if (!filesDiffer(filesRef.current, files)) return;
        dropCaches();
        storeFiles(files);
        toast.info("Kart içeriği değişmiş — dosya listesi tazelendi, atamalar sıfırlandı");
      } catch {
        // the next showing tries again
      }
    })();
    return () => {
      live = false;
    };
    // Runs on mount and on every return of the page; the values are read from references.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useNativeEvent<VolumeEvent>(VOLUME_MOUNTED_EVENT, (payload) => {
    if (!payload) return;
    void (async () => {
      const listed = await loadVolumes();
      if (listed === null || !listed.some((volume) => volume.path === payload.path)) return;
      if (baseFolderRef.current && isOnVolume(baseFolderRef.current, payload.path)) return;
      if (selectedVolumeRef.current !== null) {
        toast.info(`Yeni disk algılandı: ${payload.name}`, { description: "Geçmek için üstteki listeden seçin." });
        return;
      }
      toast.success(`Yeni disk algılandı: ${payload.name}`);
      await handleVolumeChange(payload.path);
    })();
  });

  useNativeEvent<VolumeEvent>(VOLUME_UNMOUNTED_EVENT, (payload) => {
    if (!payload) return;
    const selected = selectedVolumeRef.current === payload.path;
    if (expectedUnmount.current === payload.path) {
      expectedUnmount.current = null;
    } else if (!(selected && copyingRef.current)) {
      toast.error(`Disk çıkarıldı: ${payload.name}`);
    }
    if (selected) resetPage();
    void loadVolumes();
  });

  const setCustomVolumeName = React.useCallback(
    (name: string | null) => {
      setCustomVolumeNameState(name === null || name === "" ? null : name);
    },
    [setCustomVolumeNameState],
  );

  const setTransferMode = React.useCallback(
    (mode: TransferMode) => {
      if (!copyingRef.current) setTransferModeState(mode);
    },
    [copyingRef, setTransferModeState],
  );

  // Copy -----------------------------------------------------------------------

  const overlapping = hasOverlappingRanges(assignments);
  const partial = assignments.some(isPartialAssignment);
  const copyValid = isCopyValid({ baseFolder, isCopying, assignments });
  const getCopyButtonText = () => copyButtonText({ baseFolder, isCopying, mode: transferMode, assignments });
  const getSDCardName = () => sdCardName;

  // A pulled card fails its files at once, while the volume watcher looks
  // only every 2 s: the copy may answer before the card's unmount event, and
  // the guard, which acts only while a copy runs, would then miss it. So a
  // copy that failed files asks whether its source disk is still there; one
  // that is gone was pulled during the transfer and ends it as the guard
  // would (its alarm, the page reset, the cancelled summary), and its unmount
  // event, when it comes, raises no second alarm.
  const sourceLeft = React.useCallback(
    async (volume: string, name: string): Promise<boolean> => {
      // the event came first after all: the guard has taken the pull
      if (getCopySourceVolume() !== volume) return true;
      const listed = await loadVolumes();
      if (listed === null || listed.some((entry) => entry.path === volume)) return false;
      if (getCopySourceVolume() !== volume) return true;
      setCopySourceVolume(null);
      expectedUnmount.current = volume;
      announcePulledSource(name);
      if (selectedVolumeRef.current === volume) resetPage();
      return true;
    },
    [loadVolumes, selectedVolumeRef, resetPage],
  );

  const startCopy = React.useCallback(async () => {
    const base = baseFolderRef.current;
    const list = assignmentsRef.current;
    if (copyingRef.current || !base || !isCopyValid({ baseFolder: base, isCopying: false, assignments: list })) return;
    const mode = transferModeRef.current;
    const copy = mode === "copy";
    const files = filesRef.current;
    const complete = list.filter(isCompleteAssignment);
    const total = complete.reduce((sum, a) => sum + rangeBytes(files, a.startIndex as number, a.endIndex as number), 0);
    const fileCount = complete.reduce((sum, a) => sum + (a.endIndex as number) - (a.startIndex as number) + 1, 0);

    try {
      const free = await nativeBridge.getAvailableDiskSpace(base);
      const needed = requiredBytes(total);
      if (free < needed) {
        toast.error("Hedef diskte yeterli alan yok", {
          description: `Gerekli ~${formatBytes(needed)}, mevcut ${formatBytes(free)}.`,
        });
        return;
      }
    } catch (error) {
      console.warn("Disk space check failed:", error);
    }

    const confirmed = await dialog
      .confirm(
        copy
          ? `${fileCount} dosya kaynaktan kopyalanacak (kaynak dosyalar SD'de kalır). Devam edilsin mi?`
          : `${fileCount} dosya kaynaktan taşınacak (kaynak silinir). Devam edilsin mi?`,
        { title: copy ? "Kopyalama Onayı" : "Taşıma Onayı", kind: "warning", okLabel: copy ? "Kopyala" : "Taşı", cancelLabel: "İptal" },
      )
      .catch(() => false);
    if (!confirmed || copyingRef.current) return;

    const volume = selectedVolumeRef.current;
    const root = selectedRootRef.current;
    const listedSource = volumesRef.current.find((entry) => entry.path === volume);
    const sentName = cardName(customNameRef.current, listedSource) || "SD";
    setIsCopying(true);
    setCopyProgress(null);
    setAssignments(complete);
    setCopySourceVolume(volume);
    const payload = buildCopyAssignments(complete, files, sentName, base);

    let unlisten: (() => void) | null = null;
    try {
      unlisten = await listen<CopyProgress>(COPY_PROGRESS_EVENT, ({ payload: event }) => {
        if (event && typeof event === "object") setCopyProgress(progressView(event, payload.length));
      }).catch(() => null);

      let results: CopyResult[];
      try {
        results = await nativeBridge.copyAssignments(files, payload, copy, !!settings.verify_source);
      } catch (error) {
        toast.error(`${copy ? "Kopyalama" : "Taşıma"} hatası: ${errorText(error)}`);
        return;
      }

      const summary = summariseResults(results);
      if (volume !== null && summary.failed > 0 && !summary.cancelled && (await sourceLeft(volume, listedSource?.name ?? volume)))
        summary.cancelled = true;
      for (const spec of summaryToasts(summary, mode)) showToast(spec);

      for (let i = 0; i < complete.length; i++) {
        const result = results[i];
        const taskId = complete[i].taskId;
        if (!wantsComment(taskId, result)) continue;
        try {
          await addComment.mutateAsync({ taskId: taskId as string, comment: transferComment(result, sentName, mode, settings.user_name ?? "") });
        } catch (error) {
          console.error(`Task comment failed for ${taskId}:`, error);
          toast.warning("Göreve yorum eklenemedi", {
            description: "Dosyalar aktarıldı ama aktarım kaydı yazılamadı — bağlantı yenilenince web panelinden manuel ekleyin.",
          });
        }
      }

      const opened = results.find((result) => result.total_files > 0 || (result.skipped_files?.length ?? 0) > 0);
      if (opened) nativeBridge.openFolderInFinder(opened.dest_path).catch(() => {});

      if (root !== null && selectedRootRef.current === root) {
        try {
          storeFiles(await nativeBridge.listMediaFiles(root.path));
        } catch {
          // the list stays as it was
        }
      }
    } finally {
      setCopySourceVolume(null);
      setIsCopying(false);
      setIsCancelling(false);
      setCopyProgress(null);
      unlisten?.();
    }
  }, [
    assignmentsRef,
    copyingRef,
    transferModeRef,
    filesRef,
    selectedVolumeRef,
    selectedRootRef,
    customNameRef,
    volumesRef,
    setIsCopying,
    setAssignments,
    setIsCancelling,
    settings.verify_source,
    settings.user_name,
    addComment,
    storeFiles,
    sourceLeft,
  ]);

  const handleCancelCopy = React.useCallback(() => {
    if (!copyingRef.current || cancellingRef.current) return;
    setIsCancelling(true);
    nativeBridge.cancelCopy().catch(() => {});
  }, [copyingRef, cancellingRef, setIsCancelling]);

  // Ejection ---------------------------------------------------------------------

  const eject = React.useCallback(
    async (volume: { path: string; name: string }, destination: boolean) => {
      const setBusy = destination ? setIsEjectingDestination : setIsEjecting;
      setBusy(true);
      expectedUnmount.current = volume.path;
      try {
        await nativeBridge.ejectVolume(volume.path);
        toast.success(`${volume.name} güvenle çıkarıldı`);
        if (!destination) resetPage();
        await loadVolumes();
      } catch (error) {
        expectedUnmount.current = null;
        toast.error(`${destination ? "Hedef disk çıkarılamadı: " : "Disk çıkarılamadı: "}${errorText(error)}`);
      } finally {
        setBusy(false);
      }
    },
    [resetPage, loadVolumes],
  );

  const handleEject = React.useCallback(async () => {
    const path = selectedVolumeRef.current;
    if (!path) return;
    const name = volumesRef.current.find((volume) => volume.path === path)?.name ?? path;
    const ok = await dialog
      .confirm(`"${name}" güvenle çıkarılsın mı?`, { title: "Diski Çıkar", kind: "warning", okLabel: "Çıkar", cancelLabel: "İptal" })
      .catch(() => false);
    if (ok) await eject({ path, name }, false);
  }, [selectedVolumeRef, volumesRef, eject]);

  const handleEjectDestination = React.useCallback(async () => {
    const destination = destinationVolumeOf(volumesRef.current, baseFolderRef.current);
    if (!destination || copyingRef.current) return;
    const ok = await dialog
      .confirm(`Hedef disk "${destination.name}" güvenle çıkarılsın mı? Yeni aktarım için tekrar takmanız gerekir.`, {
        title: "Hedef Diski Çıkar",
        kind: "warning",
        okLabel: "Çıkar",
        cancelLabel: "İptal",
      })
      .catch(() => false);
    if (ok) await eject({ path: destination.path, name: destination.name }, true);
  }, [volumesRef, copyingRef, eject]);

  // Hover preview ------------------------------------------------------------------

  const handleFileMouseEnter: (file: MediaFile, point: PointerPoint) => void = onEnter;
  const handleFileMouseMove: (file: MediaFile, point: PointerPoint) => void = onMove;
  const handleFileMouseLeave: () => void = onLeave;

  return {
    baseFolder,
    volumes,
    sourceVolumes,
    selectedVolume,
    currentVolume,
    customVolumeName,
    setCustomVolumeName,
    isEjecting,
    handleVolumeChange,
    handleEject,
    destinationVolume,
    isEjectingDestination,
    handleEjectDestination,
    refreshVolumes,

    mediaRoots,
    selectedMediaRoot,
    handleMediaRootSelect,
    allFiles,

    ...assignmentsPart,

    preview,
    handleFileMouseEnter,
    handleFileMouseMove,
    handleFileMouseLeave,

    transferMode,
    setTransferMode,
    isCopying,
    isCancelling,
    copyProgress,
    hasOverlappingRanges: overlapping,
    hasPartialAssignment: partial,
    isCopyValid: copyValid,
    getCopyButtonText,
    getSDCardName,
    startCopy,
    handleCancelCopy,
  };
}

export type MediaIngest = ReturnType<typeof useMediaIngest>;

