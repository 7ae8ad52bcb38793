// The media ingest page's assignments: which file range goes to which shoot
// task, picking a range's first and last file (one by one or a whole
// session), and the shoot task chosen in the list. None of it changes while a
// copy runs.
import * as React from "react";
import type { MediaFile } from "@/session/native-types";
import { toast } from "@/ui/toaster";
import { useShoots, useUpdateTaskStatus } from "@/tasks/hooks";
import {
  CUSTOM_TASK,
  RANGE_CLASSES,
  emptyAssignment,
  fileRangeKind,
  groupFileSessions,
  sessionHeaderMap,
  type MediaAssignment,
  type SelectingFor,
  type ShootItem,
} from "./model";
import { useLive } from "./use-live";

export const SHOOT_QUERY = { status: "wrapped", limit: 100, includeAllAssignees: true } as const;

function fromShoot(shoot: ShootItem | undefined): Partial<MediaAssignment> {
  return {
    taskId: shoot?.id ?? null,
    customerName: shoot?.customerName ?? "",
    taskTitle: shoot?.title ?? "",
    dueDate: shoot?.dueDate ?? null,
  };
}

export interface MediaAssignmentsInput {
  // The listed files the ranges index into.
  allFiles: MediaFile[];
  // Set while a copy runs.
  copyingRef: React.RefObject<boolean>;
}

export function useMediaAssignments({ allFiles, copyingRef }: MediaAssignmentsInput) {
  const [selectedTaskId, setSelectedTaskId] = React.useState<string | null>(null);
  const [assignments, setAssignments, assignmentsRef] = useLive<MediaAssignment[]>([]);
  const [selectingFor, setSelectingFor, selectingForRef] = useLive<SelectingFor | null>(null);

  const shoots = useShoots(SHOOT_QUERY);
  const updateStatus = useUpdateTaskStatus();
  const shootTasks: ShootItem[] = React.useMemo(() => shoots.data ?? [], [shoots.data]);
  const shootTasksRef = React.useRef(shootTasks);
  shootTasksRef.current = shootTasks;

  const addAssignment = React.useCallback(() => {
    if (copyingRef.current) return;
    setAssignments([...assignmentsRef.current, emptyAssignment()]);
  }, [copyingRef, assignmentsRef, setAssignments]);

  const removeAssignment = React.useCallback(
    (index: number) => {
      if (copyingRef.current) return;
      setAssignments(assignmentsRef.current.filter((_, i) => i !== index));
      setSelectingFor(null);
    },
    [copyingRef, assignmentsRef, setAssignments, setSelectingFor],
  );

  const updateAssignment = React.useCallback(
    (index: number, fields: Partial<MediaAssignment>) => {
      if (copyingRef.current) return;
      setAssignments(assignmentsRef.current.map((a, i) => (i === index ? { ...a, ...fields } : a)));
    },
    [copyingRef, assignmentsRef, setAssignments],
  );

  const handleAssignmentTaskSelect = React.useCallback(
    (index: number, value: string) => {
      if (value === CUSTOM_TASK) {
        updateAssignment(index, { taskId: CUSTOM_TASK, customerName: "", taskTitle: "", dueDate: null });
        setSelectedTaskId(null);
        return;
      }
      if (value === "") {
        updateAssignment(index, { taskId: null, customerName: "", taskTitle: "", dueDate: null });
        return;
      }
      const shoot = shootTasksRef.current.find((item) => item.id === value);
      updateAssignment(index, { ...fromShoot(shoot), taskId: value });
      setSelectedTaskId(value);
    },
    [updateAssignment],
  );

  const handleTaskClick = React.useCallback(
    (id: string) => {
      if (selectedTaskId === id) {
        setSelectedTaskId(null);
        return;
      }
      setSelectedTaskId(id);
      const list = assignmentsRef.current;
      if (list.length === 0) return;
      const free = list.findIndex((a) => !a.taskId);
      if (free === -1) {
        toast.info('Tüm atamalarda görev seçili. Yeni bir "Atama Ekle" ile devam edin.');
        return;
      }
      updateAssignment(free, fromShoot(shootTasksRef.current.find((item) => item.id === id)));
    },
    [selectedTaskId, assignmentsRef, updateAssignment],
  );

  const changeTaskStatus = React.useCallback(
    (id: string) => updateStatus.mutate({ id, status: "transferred" }),
    [updateStatus],
  );

  const startFileSelect = React.useCallback(
    (index: number, field: "start" | "end") => {
      if (copyingRef.current) return;
      setSelectingFor({ index, field });
      toast.info(field === "start" ? "Dosya listesinden İLK dosyayı seçin" : "Dosya listesinden SON dosyayı seçin");
    },
    [copyingRef, setSelectingFor],
  );

  const handleFileClick = React.useCallback(
    (fileIndex: number) => {
      if (copyingRef.current) return;
      const pending = selectingForRef.current;
      if (pending) {
        updateAssignment(pending.index, pending.field === "start" ? { startIndex: fileIndex } : { endIndex: fileIndex });
        setSelectingFor(null);
        return;
      }
      const list = assignmentsRef.current;
      const open = list.findIndex((a) => a.startIndex === null || a.endIndex === null);
      if (open === -1) {
        toast.info("Dosya aralığı zaten seçili. Değiştirmek için İlk/Son Dosya kutusuna tıklayın.");
        return;
      }
      updateAssignment(open, list[open].startIndex === null ? { startIndex: fileIndex } : { endIndex: fileIndex });
    },
    [copyingRef, selectingForRef, assignmentsRef, updateAssignment, setSelectingFor],
  );

  const sessions = React.useMemo(() => groupFileSessions(allFiles), [allFiles]);
  const sessionHeaders = React.useMemo(() => sessionHeaderMap(sessions), [sessions]);

  const selectSession = React.useCallback(
    (position: number) => {
      if (copyingRef.current) return;
      const session = sessions[position];
      if (!session) return;
      const range = { startIndex: session.startIndex, endIndex: session.endIndex };
      const pending = selectingForRef.current;
      if (pending) {
        updateAssignment(pending.index, range);
        setSelectingFor(null);
        return;
      }
      const list = assignmentsRef.current;
      if (list.length === 0) return;
      const bare = list.findIndex((a) => a.startIndex === null && a.endIndex === null);
      updateAssignment(bare === -1 ? 0 : bare, range);
    },
    [copyingRef, sessions, selectingForRef, assignmentsRef, updateAssignment, setSelectingFor],
  );

  const getFileRangeClass = React.useCallback(
    (index: number) => {
      const kind = fileRangeKind(assignments, index);
      return kind ? RANGE_CLASSES[kind] : "";
    },
    [assignments],
  );

  return {
    shootTasks,
    shootTasksLoading: shoots.isLoading,
    selectedTaskId,
    refreshTasks: () => void shoots.refetch(),
    handleTaskClick,
    changeTaskStatus,

    assignments,
    addAssignment,
    removeAssignment,
    updateAssignment,
    handleAssignmentTaskSelect,
    selectingFor,
    startFileSelect,
    handleFileClick,
    getFileRangeClass,
    sessions,
    sessionHeaders,
    selectSession,

    // For the card and copy steps: a new file list or a copy replaces the
    // assignments, and the copy reads them as they stand.
    assignmentsRef,
    setAssignments,
    setSelectingFor,
  };
}
