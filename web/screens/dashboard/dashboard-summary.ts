// What the dashboard shows, worked out from the task lists and statistics.
export interface TaskStats {
  doneToday: number;
  overdue: number;
}
import { istanbulClock } from "@/ui/format";
import { isTaskOverdue, type TaskListItem } from "@/tasks";

export const PRODUCT_NAME = "Orvesta";

// The greeting by the hour on the Istanbul wall clock, whatever this machine's zone.
export function greeting(now: Date | number = new Date()): string {
  const hour = istanbulClock(now).hour;
  if (hour >= 5 && hour <= 10) return "Günaydın";
  if (hour >= 11 && hour <= 17) return "İyi günler";
  if (hour >= 18 && hour <= 21) return "İyi akşamlar";
  return "İyi geceler";
}

export const isOverdue = (task: Pick<TaskListItem, "dueDate" | "status">, now: number = Date.now()) => isTaskOverdue(task, now);

export interface DashboardSummary {
  activeCount: number;
  doneToday: number;
  overdue: number;
  pressing: TaskListItem[];
  comingDue: TaskListItem[];
}

export function summarise(
  main: { items: TaskListItem[]; meta: { total: number } },
  urgent: TaskListItem[],
  high: TaskListItem[],
  stats: Partial<TaskStats> | undefined,
): DashboardSummary {
  const pressing = [...urgent, ...high].filter((task) => task.status !== "done").slice(0, 5);
  const comingDue = main.items
    .filter((task) => task.status !== "done" && task.dueDate !== null)
    .sort((a, b) => new Date(a.dueDate!).getTime() - new Date(b.dueDate!).getTime())
    .slice(0, 5);
  return {
    activeCount: main.meta.total,
    doneToday: stats?.doneToday ?? 0,
    overdue: stats?.overdue ?? 0,
    pressing,
    comingDue,
  };
}
