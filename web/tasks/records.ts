// Task records as the screens read them: missing keys get their defaults and
// dates become ISO text (or null).
import type {
  ServerActiveTimer,
  ServerShootItem,
  ServerTaskComment,
  ServerTaskDetail,
  ServerTaskListItem,
  WeatherSnapshot,
} from "@/contract/tasks";
import type { PageMeta } from "@/contract/shared";

export type { PageMeta };

export function isoOrNull(value: Date | string | number | null | undefined): string | null {
  if (value === null || value === undefined || value === "") return null;
  const date = value instanceof Date ? value : new Date(value);
  return Number.isNaN(date.getTime()) ? null : date.toISOString();
}

const statusOf = (value: string | null | undefined) => value || "todo";
const priorityOf = (value: string | null | undefined) => value || "medium";
const typeOf = (value: string | null | undefined) => value || "general";

export interface TaskListItem {
  id: string;
  title: string;
  status: string;
  priority: string;
  taskType: string;
  dueDate: string | null;
  assignedTo: string | null;
  assigneeName: string | null;
  projectId: string | null;
  projectName: string | null;
}

export function readTaskListItem(item: ServerTaskListItem): TaskListItem {
  return {
    ...item,
    status: statusOf(item.status),
    priority: priorityOf(item.priority),
    taskType: typeOf(item.taskType),
    dueDate: isoOrNull(item.dueDate),
  };
}

export interface TaskComment {
  id: string;
  comment: string;
  audience: "internal" | "partner" | null;
  createdAt: string | null;
  userName: string | null;
}

export function readTaskComment(comment: ServerTaskComment): TaskComment {
  return { ...comment, createdAt: isoOrNull(comment.createdAt) };
}

type ServerTask = ServerTaskDetail["task"];
export interface TaskDetailTask extends Omit<ServerTask, "status" | "priority" | "taskType" | "dueDate" | "weatherSnapshotAt"> {
  status: string;
  priority: string;
  taskType: string;
  dueDate: string | null;
  weatherSnapshotAt: string | null;
}

export interface TaskDetail {
  task: TaskDetailTask;
  comments: TaskComment[];
  attachments: ServerTaskDetail["attachments"];
  timeLogs: Array<Omit<ServerTaskDetail["timeLogs"][number], "startedAt"> & { startedAt: string | null }>;
  permissions: { canApprove: boolean };
}

export function readTaskDetail(detail: ServerTaskDetail): TaskDetail {
  const { task } = detail;
  return {
    task: {
      ...task,
      status: statusOf(task.status),
      priority: priorityOf(task.priority),
      taskType: typeOf(task.taskType),
      dueDate: isoOrNull(task.dueDate),
      weatherSnapshotAt: isoOrNull(task.weatherSnapshotAt),
    },
    comments: detail.comments.map(readTaskComment),
    attachments: detail.attachments,
    timeLogs: detail.timeLogs.map((log) => ({ ...log, startedAt: isoOrNull(log.startedAt) })),
    permissions: detail.permissions,
  };
}

export interface ShootListItem {
  id: string;
  title: string;
  taskType: string;
  status: string;
  dueDate: string | null;
  customerName: string | null;
  projectName: string | null;
  locationName: string | null;
  locationLat: string | null;
  locationLng: string | null;
  weatherSnapshot: WeatherSnapshot | null;
}

// Shoots default to the shoot type and the status the media page asks for.
export function readShootItem(item: ServerShootItem): ShootListItem {
  return {
    ...item,
    title: item.title ?? "",
    taskType: item.taskType || "shoot",
    status: item.status || "wrapped",
    dueDate: isoOrNull(item.dueDate),
  };
}

export interface ActiveTimer {
  id: string;
  taskId: string;
  taskTitle: string;
  startedAt: string | null;
  estimatedMinutes: number | null;
  totalMinutes: number;
}

export function readActiveTimer(timer: ServerActiveTimer): ActiveTimer | null {
  return timer ? { ...timer, startedAt: isoOrNull(timer.startedAt) } : null;
}

// "45 dk", "1 sa 1 dk", "2 sa 0 dk".
export function stoppedMinutesText(minutes: number): string {
  const whole = Math.max(0, Math.floor(minutes));
  if (whole < 60) return `${whole} dk`;
  return `${Math.floor(whole / 60)} sa ${whole % 60} dk`;
}

// A due date is set, the task is not done and the date has passed.
export function isTaskOverdue(task: { dueDate: string | null; status: string }, now: number = Date.now()): boolean {
  return task.dueDate !== null && task.status !== "done" && new Date(task.dueDate).getTime() < now;
}
