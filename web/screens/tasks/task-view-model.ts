// What the task detail works out from the task it shows: the user's running
// log, the logged total, and which actions its action bar offers.
import { isAdPlan, isTransitionAllowed, type TaskDetail } from "@/tasks";
import type { ReviewActions, ReviewDialogMode } from "@/screens/review/review-rules";

type TimeLog = TaskDetail["timeLogs"][number];

// The first running log that belongs to the signed-in user.
export function runningLogOf(logs: readonly TimeLog[], userId: string | null | undefined): TimeLog | null {
  if (!userId) return null;
  return logs.find((log) => log.isRunning && log.userId === userId) ?? null;
}

export function loggedTotal(logs: readonly TimeLog[]): number {
  return logs.filter((log) => !log.isRunning).reduce((sum, log) => sum + (log.minutes ?? 0), 0);
}

export function finishedLogs(logs: readonly TimeLog[], count = 5): TimeLog[] {
  return logs.filter((log) => !log.isRunning).slice(0, count);
}

export function wholeSecondsSince(startedAt: string | null, now: number = Date.now()): number {
  if (!startedAt) return 0;
  const start = new Date(startedAt).getTime();
  return Number.isNaN(start) ? 0 : Math.max(0, Math.floor((now - start) / 1000));
}

export type ActionBarTask = Pick<
  TaskDetail["task"],
  "status" | "taskType" | "parentTaskType" | "assignedTo" | "currentVersionSubmittedBy"
>;

export type TaskAction =
  | { key: string; label: string; kind: "status"; target: string }
  | { key: string; label: string; kind: "complete" }
  | { key: string; label: string; kind: "send-to-review" }
  | { key: string; label: string; kind: "dialog"; dialog: ReviewDialogMode; outlined?: boolean };

export type ActionBar = { kind: "ad-plan" } | { kind: "none" } | { kind: "buttons"; actions: TaskAction[] };

export interface ActionBarInput {
  task: ActionBarTask;
  userId: string | null | undefined;
  canApprove: boolean;
  railClosed: boolean;
  review: ReviewActions;
}

export function actionBar({ task, userId, canApprove, railClosed, review }: ActionBarInput): ActionBar {
  if (isAdPlan(task.taskType)) return { kind: "ad-plan" };
  const isAssignee = !!task.assignedTo && task.assignedTo === userId;
  if (task.status === "done" || task.status === "cancelled" || (!isAssignee && !canApprove)) return { kind: "none" };

  const allowed = (status: string) =>
    isTransitionAllowed({
      status,
      fromStatus: task.status,
      taskType: task.taskType,
      parentTaskType: task.parentTaskType,
      assignedTo: task.assignedTo,
      submittedBy: task.currentVersionSubmittedBy,
      callerId: userId,
      canApprove,
      railClosed,
    });

  const { status } = task;
  const actions: TaskAction[] = [];
  // The shoot steps and "Başla" go without asking the transition rule.
  if (status === "planned") actions.push({ key: "start-shoot", label: "Çekime Başla", kind: "status", target: "shooting" });
  if (status === "shooting") actions.push({ key: "wrap", label: "Çekildi", kind: "status", target: "wrapped" });
  if (status === "wrapped") actions.push({ key: "transfer", label: "Aktarıldı olarak işaretle", kind: "status", target: "transferred" });
  if (status === "transferred" && allowed("done")) actions.push({ key: "complete-shoot", label: "Tamamla", kind: "complete" });
  if (status === "todo") actions.push({ key: "start", label: "Başla", kind: "status", target: "in_progress" });
  if ((status === "todo" || status === "in_progress") && allowed("internal_review")) {
    actions.push({ key: "send-to-review", label: "İç Onaya Gönder", kind: "send-to-review" });
  }
  if (status === "internal_review" && review.decide) actions.push({ key: "decide", label: "Karar Ver", kind: "dialog", dialog: "decide" });
  if (status === "client_review" && review.relayApproval) {
    actions.push({ key: "relay-approval", label: "Müşteri Adına Onayla", kind: "dialog", dialog: "relay-approval" });
  }
  if (review.requestRevision || review.relayRevision) {
    actions.push({ key: "revision", label: "Düzeltme İste", kind: "dialog", dialog: "revision", outlined: true });
  }
  if (status === "approved" && allowed("done")) actions.push({ key: "complete", label: "Tamamla", kind: "complete" });
  return { kind: "buttons", actions };
}
