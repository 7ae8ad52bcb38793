import { describe, expect, it } from "vitest";
import { canTransition, isTransitionAllowed, type TransitionInput } from "./transition";
import { flowForType, isAdPlan, taskCategoryLabel, taskPriorityLabel, taskStatusLabel } from "./vocabulary";
import { stoppedMinutesText } from "./records";

const ME = "usr_ayse";
const OTHER = "usr_mehmet";

// A task of no parent, owned by someone else, asked by a plain user.
function ask(fields: Partial<TransitionInput> & Pick<TransitionInput, "status">): TransitionInput {
  return {
    fromStatus: "in_progress",
    taskType: "design",
    parentTaskType: null,
    assignedTo: OTHER,
    submittedBy: "",
    callerId: ME,
    canApprove: false,
    railClosed: false,
    ...fields,
  };
}

describe("canTransition", () => {
  it.each<[string, TransitionInput, string | null]>([
    ["assignee without approval asks for client review", ask({ status: "client_review", assignedTo: ME }), "approval_required"],
    ["assignee with approval asks for client review", ask({ status: "client_review", assignedTo: ME, canApprove: true }), "self_approval"],
    ["neither assignee nor approver asks for internal review", ask({ status: "internal_review" }), "not_assignee"],
    ["an approver who is not the assignee asks for internal review", ask({ status: "internal_review", canApprove: true }), null],
    ["the assignee asks for internal review", ask({ status: "internal_review", assignedTo: ME }), null],
    ["assignee moves a client-review design back", ask({ status: "in_progress", fromStatus: "client_review", assignedTo: ME }), "self_retraction"],
    ["the same move on an ad plan", ask({ status: "in_progress", fromStatus: "client_review", assignedTo: ME, taskType: "ad_plan" }), null],
    ["assignee cancels a client-review design", ask({ status: "cancelled", fromStatus: "client_review", assignedTo: ME }), null],
    ["someone else moves a client-review design back", ask({ status: "in_progress", fromStatus: "client_review" }), null],
    ["a sub-task under a general task to internal review", ask({ status: "internal_review", parentTaskType: "general", assignedTo: ME }), "internal_breakdown"],
    ["a sub-task whose parent type is unknown", ask({ status: "approved", parentTaskType: undefined, canApprove: true }), "internal_breakdown"],
    ["the same sub-task under a shoot", ask({ status: "internal_review", parentTaskType: "shoot", assignedTo: ME }), null],
    ["a sub-task under a shoot, asked by a stranger", ask({ status: "internal_review", parentTaskType: "shoot" }), "not_assignee"],
    [
      "an approver closes copywriting from client review on a closed rail",
      ask({ status: "done", taskType: "copywriting", fromStatus: "client_review", canApprove: true, railClosed: true }),
      "decision_skipped",
    ],
    [
      "the same approver closes it from approved",
      ask({ status: "done", taskType: "copywriting", fromStatus: "approved", canApprove: true, railClosed: true }),
      null,
    ],
    [
      "the submitter with approval closes it from approved",
      ask({ status: "done", taskType: "copywriting", fromStatus: "approved", canApprove: true, railClosed: true, submittedBy: ME }),
      "self_closure",
    ],
    [
      "the rail open: an approver closes copywriting from client review",
      ask({ status: "done", taskType: "copywriting", fromStatus: "client_review", canApprove: true }),
      null,
    ],
    ["a meeting closed by its own assignee with approval", ask({ status: "done", taskType: "meeting", assignedTo: ME, canApprove: true }), null],
    ["an assignee approves their own ad plan", ask({ status: "approved", taskType: "ad_plan", assignedTo: ME, canApprove: true }), "self_approval"],
    ["an assignee approves their own design", ask({ status: "approved", assignedTo: ME, canApprove: true }), null],
    ["anyone moves a shoot to wrapped", ask({ status: "wrapped", taskType: "shoot", fromStatus: "shooting" }), null],
    ["anyone marks a shoot transferred", ask({ status: "transferred", taskType: "shoot", fromStatus: "wrapped" }), null],
  ])("%s", (_name, input, reason) => {
    const check = canTransition(input);
    expect(check).toEqual(reason === null ? { ok: true } : { ok: false, reason });
    expect(isTransitionAllowed(input)).toBe(reason === null);
  });
});

describe("vocabulary", () => {
  it.each<[string, (key: string) => string, string, string]>([
    ["a status", taskStatusLabel, "wrapped", "Çekildi"],
    ["a status", taskStatusLabel, "internal_review", "İç Onay"],
    ["a type", taskCategoryLabel, "field_work", "Saha Görevi"],
    ["a priority", taskPriorityLabel, "urgent", "Acil"],
    ["an unknown type of three words", taskCategoryLabel, "live_event_coverage", "Live Event Coverage"],
    ["an unknown status", taskStatusLabel, "on_hold", "On Hold"],
    ["an empty key", taskPriorityLabel, "", ""],
  ])("labels %s %s", (_kind, label, key, expected) => {
    expect(label(key)).toBe(expected);
  });

  it.each([
    ["shoot", ["planned", "shooting", "wrapped", "transferred", "done", "cancelled"]],
    ["field_work", ["planned", "shooting", "wrapped", "transferred", "done", "cancelled"]],
    ["design", ["todo", "in_progress", "internal_review", "client_review", "approved", "done", "cancelled"]],
    ["something_new", ["todo", "in_progress", "internal_review", "client_review", "approved", "done", "cancelled"]],
  ])("the flow of %s", (type, flow) => {
    expect(flowForType(type)).toEqual(flow);
  });

  it("knows the ad plan only by its key", () => {
    expect([isAdPlan("ad_plan"), isAdPlan("design"), isAdPlan(null)]).toEqual([true, false, false]);
  });
});

describe("stopped timer text", () => {
  it.each([
    [0, "0 dk"],
    [45, "45 dk"],
    [59, "59 dk"],
    [60, "1 sa 0 dk"],
    [61, "1 sa 1 dk"],
    [120, "2 sa 0 dk"],
    [605, "10 sa 5 dk"],
  ])("%i minutes read %s", (minutes, text) => {
    expect(stoppedMinutesText(minutes)).toBe(text);
  });
});
