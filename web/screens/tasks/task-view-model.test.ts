import { describe, expect, it } from "vitest";
import { NO_REVIEW_ACTIONS, reviewActions, type ReviewActions } from "@/screens/review/review-rules";
import { formatElapsed } from "./task-formats";
import { actionBar, finishedLogs, loggedTotal, runningLogOf, wholeSecondsSince, type ActionBarTask } from "./task-view-model";

const ME = "usr_me";
const OTHER = "usr_other";

interface Case {
  task: Partial<ActionBarTask>;
  canApprove?: boolean;
  railClosed?: boolean;
  review?: Partial<ReviewActions> | "derived";
}

function bar({ task: fields, canApprove = false, railClosed = true, review = {} }: Case) {
  const task: ActionBarTask = {
    status: "todo",
    taskType: "design",
    parentTaskType: null,
    assignedTo: ME,
    currentVersionSubmittedBy: null,
    ...fields,
  };
  const actions =
    review === "derived"
      ? reviewActions({ ...task, submittedBy: task.currentVersionSubmittedBy, callerId: ME, canApprove })
      : { ...NO_REVIEW_ACTIONS, ...review };
  const result = actionBar({ task, userId: ME, canApprove, railClosed, review: actions });
  return result.kind === "buttons" ? result.actions.map((action) => action.label) : result.kind;
}

describe("action bar", () => {
  it.each<[string, Case, string[] | string]>([
    ["an ad plan, whatever its status", { task: { taskType: "ad_plan", status: "done" } }, "ad-plan"],
    ["a done task", { task: { status: "done" }, canApprove: true }, "none"],
    ["a cancelled task", { task: { status: "cancelled" }, canApprove: true }, "none"],
    ["somebody else's task without the approval right", { task: { assignedTo: OTHER, status: "in_progress" } }, "none"],
    ["a planned shoot", { task: { taskType: "shoot", status: "planned" } }, ["Çekime Başla"]],
    ["a shoot being shot", { task: { taskType: "shoot", status: "shooting" } }, ["Çekildi"]],
    ["a wrapped shoot", { task: { taskType: "field_work", status: "wrapped" } }, ["Aktarıldı olarak işaretle"]],
    ["a transferred shoot whose closing the rule refuses", { task: { taskType: "shoot", status: "transferred" } }, []],
    ["a transferred shoot an approver may close", { task: { taskType: "shoot", status: "transferred" }, canApprove: true }, ["Tamamla"]],
    ["the assignee's new task", { task: { status: "todo" } }, ["Başla", "İç Onaya Gönder"]],
    ["the assignee's task in progress", { task: { status: "in_progress" } }, ["İç Onaya Gönder"]],
    ["a sub-task of a general task in progress", { task: { status: "in_progress", parentTaskType: "general" } }, []],
    ["an approver's view of somebody's new task", { task: { status: "todo", assignedTo: OTHER }, canApprove: true }, ["Başla", "İç Onaya Gönder"]],
    [
      "internal review for an approver",
      { task: { status: "internal_review", assignedTo: OTHER, currentVersionSubmittedBy: OTHER }, canApprove: true, review: "derived" },
      ["Karar Ver", "Düzeltme İste"],
    ],
    [
      "internal review for its submitter with the right",
      { task: { status: "internal_review", currentVersionSubmittedBy: ME }, canApprove: true, review: "derived" },
      [],
    ],
    [
      "customer review for an approver who submitted the version",
      { task: { status: "client_review", assignedTo: OTHER, currentVersionSubmittedBy: ME }, canApprove: true, review: "derived" },
      ["Müşteri Adına Onayla", "Düzeltme İste"],
    ],
    [
      "an approved design closed by an approver who did not do it",
      { task: { status: "approved", assignedTo: OTHER, currentVersionSubmittedBy: OTHER }, canApprove: true },
      ["Tamamla"],
    ],
    ["an approved design its own assignee may not close", { task: { status: "approved" }, canApprove: true }, []],
    ["an approved meeting its assignee closes", { task: { status: "approved", taskType: "meeting" }, canApprove: true }, ["Tamamla"]],
  ])("%s", (_name, input, expected) => {
    expect(bar(input)).toEqual(expected);
  });

  it("offers the revision as an outlined button that opens its dialog", () => {
    const result = actionBar({
      task: { status: "client_review", taskType: "design", parentTaskType: null, assignedTo: OTHER, currentVersionSubmittedBy: OTHER },
      userId: ME,
      canApprove: true,
      railClosed: false,
      review: { ...NO_REVIEW_ACTIONS, relayRevision: true },
    });
    expect(result).toEqual({
      kind: "buttons",
      actions: [{ key: "revision", label: "Düzeltme İste", kind: "dialog", dialog: "revision", outlined: true }],
    });
  });
});

const log = (fields: Partial<Parameters<typeof loggedTotal>[0][number]>) => ({
  id: "log",
  userId: ME,
  minutes: 10,
  description: null,
  startedAt: "2026-12-16T08:00:00.000Z",
  isRunning: false,
  userName: "Ayşe Yılmaz",
  ...fields,
});

describe("time logs", () => {
  const logs = [
    log({ id: "a", minutes: 30 }),
    log({ id: "run-other", userId: OTHER, isRunning: true, minutes: 99 }),
    log({ id: "run-mine", isRunning: true, minutes: 5 }),
    log({ id: "b", minutes: null }),
    log({ id: "c", minutes: 45, userId: OTHER }),
    log({ id: "d", minutes: 50 }),
    log({ id: "e", minutes: 1 }),
    log({ id: "f", minutes: 2 }),
  ];

  it("the running log is the signed-in user's first running one", () => {
    expect(runningLogOf(logs, ME)?.id).toBe("run-mine");
    expect(runningLogOf(logs, "usr_third")).toBeNull();
    expect(runningLogOf(logs, null)).toBeNull();
  });

  it("the logged total adds the finished logs only, a missing minute count as 0", () => {
    expect(loggedTotal(logs)).toBe(128);
    expect(loggedTotal([])).toBe(0);
  });

  it("lists the first five finished logs in the server's order", () => {
    expect(finishedLogs(logs).map((entry) => entry.id)).toEqual(["a", "b", "c", "d", "e"]);
  });

  it("counts whole seconds since the start: 3,725 seconds read 01:02:05", () => {
    const now = Date.parse("2026-12-16T09:02:05.900Z");
    expect(formatElapsed(wholeSecondsSince("2026-12-16T08:00:00.000Z", now))).toBe("01:02:05");
    expect(wholeSecondsSince(null, now)).toBe(0);
    expect(wholeSecondsSince("2026-12-16T10:00:00.000Z", now)).toBe(0);
  });
});
