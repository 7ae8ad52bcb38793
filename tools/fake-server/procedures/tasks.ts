import type { TaskStatus } from "../../../web/contract/tasks";
import type { Store, StoredTask } from "../store";
import { notFound, signedIn, type FakeUser } from "./base";

const SHOOT_LIKE = new Set(["shoot", "field_work"]);
const CLOSED = new Set<TaskStatus>(["done", "cancelled", "transferred"]);

function taskOrThrow(store: Store, id: string): StoredTask {
  const found = store.findTask(id);
  if (!found) throw notFound("Görev");
  return found;
}

// Who leads each project: a lead may approve its tasks without a role that
// approves everything.
const PROJECT_LEADS: Readonly<Record<string, string>> = {
  prj_11: "usr_mehmet",
  prj_12: "usr_ayse",
  prj_13: "usr_mehmet",
  prj_14: "usr_ayse",
  prj_15: "usr_mehmet",
  prj_16: "usr_ayse",
  prj_17: "usr_mehmet",
  prj_01: "usr_can",
};

function canApprove(user: FakeUser, task: StoredTask): boolean {
  if (user.roles.some((role) => role.roleName === "owner" || role.roleName === "approver")) return true;
  return task.projectId !== null && PROJECT_LEADS[task.projectId] === user.id;
}

function setStatus(store: Store, task: StoredTask, status: TaskStatus) {
  if (status === "done" && task.status !== "done") task.completedAt = new Date(store.now());
  if (status !== "done") task.completedAt = null;
  task.status = status;
  return { id: task.id, status };
}

// The calendar day of an instant in Istanbul, where the agency works.
const istanbulDay = new Intl.DateTimeFormat("en-CA", { timeZone: "Europe/Istanbul", year: "numeric", month: "2-digit", day: "2-digit" });

// Keeps what a review step was sent, for the tests to read back.
function recordReview(store: Store, task: StoredTask, procedure: string, input: Record<string, unknown>, user: FakeUser) {
  task.reviews.push({ procedure, input: structuredClone(input), by: user.id, at: new Date(store.now()) });
}

function addComment(store: Store, task: StoredTask, user: FakeUser, comment: string, audience: "internal" | "partner" | null) {
  const entry = { id: store.nextId("cmt"), comment, audience, createdAt: new Date(store.now()), userName: user.name };
  task.comments.push(entry);
  return entry;
}

function listItem(store: Store, task: StoredTask) {
  return {
    id: task.id,
    title: task.title,
    status: task.status,
    priority: task.priority,
    taskType: task.taskType,
    dueDate: task.dueDate,
    assignedTo: task.assignedTo,
    assigneeName: store.personName(task.assignedTo),
    projectId: task.projectId,
    projectName: task.projectName,
  };
}

function minutesSince(store: Store, startedAt: Date): number {
  return Math.max(0, Math.round((store.now() - startedAt.getTime()) / 60000));
}

function runningLogOf(store: Store, userId: string) {
  for (const task of store.tasks) {
    const log = task.timeLogs.find((entry) => entry.isRunning && entry.userId === userId);
    if (log) return { task, log };
  }
  return null;
}

export const tasks = signedIn.tasks.router({
  flowRules: signedIn.tasks.flowRules.handler(() => ({ railClosed: true })),

  list: signedIn.tasks.list.handler(({ input, context }) => {
    const status = input?.status ?? "all";
    const limit = input?.limit ?? 20;
    const page = input?.page ?? 1;
    const search = input?.search?.trim().toLocaleLowerCase("tr") ?? "";
    const mine = context.store.tasks.filter(
      (task) =>
        task.assignedTo === context.user.id &&
        (status === "all" ? !CLOSED.has(task.status) : task.status === status) &&
        (!input?.priority || task.priority === input.priority) &&
        (search === "" || task.title.toLocaleLowerCase("tr").includes(search)),
    );
    const items = mine.slice((page - 1) * limit, page * limit).map((task) => listItem(context.store, task));
    return { items, meta: { page, limit, total: mine.length, pageCount: Math.ceil(mine.length / limit) } };
  }),

  stats: signedIn.tasks.stats.handler(({ context }) => {
    const now = context.store.now();
    const today = istanbulDay.format(now);
    const mine = context.store.tasks.filter((task) => task.assignedTo === context.user.id);
    return {
      doneToday: mine.filter((task) => task.status === "done" && task.completedAt !== null && istanbulDay.format(task.completedAt) === today)
        .length,
      overdue: mine.filter((task) => !CLOSED.has(task.status) && task.dueDate !== null && task.dueDate.getTime() < now).length,
    };
  }),

  getWithRelations: signedIn.tasks.getWithRelations.handler(({ input, context }) => {
    const { store, user } = context;
    const task = taskOrThrow(store, input.id);
    const parent = task.parentTaskId ? store.findTask(task.parentTaskId) : undefined;
    return {
      task: {
        id: task.id,
        title: task.title,
        description: task.description,
        status: task.status,
        priority: task.priority,
        taskType: task.taskType,
        dueDate: task.dueDate,
        projectId: task.projectId,
        projectName: task.projectName,
        projectIsHouse: task.projectIsHouse,
        assignedTo: task.assignedTo,
        assignedToName: store.personName(task.assignedTo),
        assignedExternalProfileId: task.assignedExternalProfileId,
        parentTaskType: parent?.taskType ?? null,
        currentVersionId: task.currentVersionId,
        currentVersionSubmittedBy: task.currentVersionSubmittedBy,
        estimatedMinutes: task.estimatedMinutes,
        locationName: task.locationName,
        weatherSnapshot: task.weatherSnapshot,
        weatherSnapshotAt: task.weatherSnapshotAt,
      },
      comments: task.comments,
      attachments: task.attachments,
      timeLogs: task.timeLogs.map((log) => ({
        ...log,
        minutes: log.isRunning ? minutesSince(store, log.startedAt) : log.minutes,
        userName: store.personName(log.userId),
      })),
      permissions: { canApprove: canApprove(user, task) },
    };
  }),

  listShoots: signedIn.tasks.listShoots.handler(({ input, context }) => {
    const { store, user } = context;
    const items = store.tasks
      .filter(
        (task) =>
          SHOOT_LIKE.has(task.taskType) &&
          (input?.status === undefined || task.status === input.status) &&
          (input?.includeAllAssignees === true || task.assignedTo === user.id),
      )
      .sort((a, b) => (b.dueDate?.getTime() ?? 0) - (a.dueDate?.getTime() ?? 0))
      .slice(0, input?.limit ?? 100)
      .map((task) => ({
        id: task.id,
        title: task.title,
        taskType: task.taskType,
        status: task.status,
        dueDate: task.dueDate,
        customerName: task.customerName,
        projectName: task.projectName,
        locationName: task.locationName,
        locationLat: task.locationLat,
        locationLng: task.locationLng,
        weatherSnapshot: task.weatherSnapshot,
      }));
    return { items };
  }),

  activeTimer: signedIn.tasks.activeTimer.handler(({ context }) => {
    const running = runningLogOf(context.store, context.user.id);
    if (!running) return null;
    const { task, log } = running;
    const logged = task.timeLogs
      .filter((entry) => entry.userId === context.user.id && !entry.isRunning)
      .reduce((sum, entry) => sum + (entry.minutes ?? 0), 0);
    return {
      id: log.id,
      taskId: task.id,
      taskTitle: task.title,
      startedAt: log.startedAt,
      estimatedMinutes: task.estimatedMinutes,
      totalMinutes: logged + minutesSince(context.store, log.startedAt),
    };
  }),

  updateStatus: signedIn.tasks.updateStatus.handler(({ input, context }) =>
    setStatus(context.store, taskOrThrow(context.store, input.id), input.status),
  ),
  sendToInternalReview: signedIn.tasks.sendToInternalReview.handler(({ input, context }) => {
    const task = taskOrThrow(context.store, input.id);
    // Handing the work in makes a new version, submitted by the caller.
    task.currentVersionId = context.store.nextId("ver");
    task.currentVersionSubmittedBy = context.user.id;
    return setStatus(context.store, task, "internal_review");
  }),
  decideInternalReview: signedIn.tasks.decideInternalReview.handler(({ input, context }) => {
    const task = taskOrThrow(context.store, input.id);
    recordReview(context.store, task, "decideInternalReview", input, context.user);
    return setStatus(context.store, task, input.exit.kind === "send_to_customer" ? "client_review" : "approved");
  }),
  requestRevision: signedIn.tasks.requestRevision.handler(({ input, context }) => {
    const task = taskOrThrow(context.store, input.id);
    recordReview(context.store, task, "requestRevision", input, context.user);
    // The note reaches the assignee as a comment on the task.
    addComment(context.store, task, context.user, input.note, "internal");
    return setStatus(context.store, task, "in_progress");
  }),
  approveOnBehalfOfClient: signedIn.tasks.approveOnBehalfOfClient.handler(({ input, context }) => {
    const task = taskOrThrow(context.store, input.id);
    recordReview(context.store, task, "approveOnBehalfOfClient", input, context.user);
    return setStatus(context.store, task, "approved");
  }),
  requestRevisionOnBehalfOfClient: signedIn.tasks.requestRevisionOnBehalfOfClient.handler(({ input, context }) => {
    const task = taskOrThrow(context.store, input.id);
    recordReview(context.store, task, "requestRevisionOnBehalfOfClient", input, context.user);
    return setStatus(context.store, task, "in_progress");
  }),
  complete: signedIn.tasks.complete.handler(({ input, context }) =>
    setStatus(context.store, taskOrThrow(context.store, input.id), "done"),
  ),

  addComment: signedIn.tasks.addComment.handler(({ input, context }) => {
    const task = taskOrThrow(context.store, input.taskId);
    return addComment(context.store, task, context.user, input.comment, input.audience ?? null);
  }),

  startTimer: signedIn.tasks.startTimer.handler(({ input, context }) => {
    const { store, user } = context;
    const task = taskOrThrow(store, input.taskId);
    // One running timer a person: starting another ends the first.
    const running = runningLogOf(store, user.id);
    if (running) {
      running.log.isRunning = false;
      running.log.minutes = minutesSince(store, running.log.startedAt);
    }
    const log = { id: store.nextId("log"), userId: user.id, minutes: null, description: null, startedAt: new Date(store.now()), isRunning: true };
    task.timeLogs.push(log);
    return { id: log.id, taskId: task.id, startedAt: log.startedAt };
  }),

  stopTimer: signedIn.tasks.stopTimer.handler(({ input, context }) => {
    for (const task of context.store.tasks) {
      const log = task.timeLogs.find((entry) => entry.id === input.logId && entry.userId === context.user.id);
      if (!log) continue;
      if (log.isRunning) {
        log.isRunning = false;
        log.minutes = minutesSince(context.store, log.startedAt);
      }
      return { id: log.id, minutes: log.minutes ?? 0 };
    }
    throw notFound("Sayaç");
  }),
});
