import { describe, expect, it } from "vitest";
import {
  approvalChannelLabel,
  buildDecisionExit,
  buildEvidence,
  canDecide,
  decisionExits,
  hasNoCustomer,
  initialDecision,
  reviewActions,
  waiveReasonLabel,
  type DecisionForm,
  type ReviewSubject,
} from "./review-rules";

const ME = "usr_me";
const OTHER = "usr_other";

describe("canDecide", () => {
  it.each<[string, Parameters<typeof canDecide>[0], ReturnType<typeof canDecide>]>([
    ["an approver who neither did nor submitted the work", { canApprove: true, assignedTo: OTHER, submittedBy: OTHER, callerId: ME }, { ok: true }],
    ["no approval right", { canApprove: false, assignedTo: OTHER, callerId: ME }, { ok: false, reason: "approval_required" }],
    ["the assignee", { canApprove: true, assignedTo: ME, submittedBy: OTHER, callerId: ME }, { ok: false, reason: "self_decision" }],
    ["the submitter", { canApprove: true, assignedTo: OTHER, submittedBy: ME, callerId: ME }, { ok: false, reason: "self_decision" }],
    ["nobody assigned and nothing submitted", { canApprove: true, assignedTo: null, submittedBy: null, callerId: ME }, { ok: true }],
    ["an empty assignee is not the caller without an id", { canApprove: true, assignedTo: "", submittedBy: "", callerId: "" }, { ok: true }],
  ])("%s", (_name, input, expected) => {
    expect(canDecide(input)).toEqual(expected);
  });
});

function subject(fields: Partial<ReviewSubject>): ReviewSubject {
  return {
    status: "internal_review",
    taskType: "design",
    parentTaskType: null,
    assignedTo: OTHER,
    submittedBy: OTHER,
    callerId: ME,
    canApprove: true,
    ...fields,
  };
}

describe("reviewActions", () => {
  it.each<[string, Partial<ReviewSubject>, [boolean, boolean, boolean, boolean]]>([
    // [decide, requestRevision, relayApproval, relayRevision]
    ["an approver on internal review", {}, [true, true, false, false]],
    ["the submitter with the right, on internal review", { submittedBy: ME }, [false, false, false, false]],
    ["no approval right, on internal review", { canApprove: false }, [false, false, false, false]],
    ["an approver on customer review", { status: "client_review" }, [false, true, true, true]],
    ["the submitter on customer review: approval by the rule only", { status: "client_review", submittedBy: ME }, [false, false, true, true]],
    ["the assignee on customer review", { status: "client_review", assignedTo: ME }, [false, false, true, true]],
    ["an ad plan", { status: "client_review", taskType: "ad_plan" }, [false, false, false, false]],
    ["a task in progress", { status: "in_progress" }, [false, false, false, false]],
    ["an approved task", { status: "approved" }, [false, false, false, false]],
    ["a sub-task of a general task: the approval rule refuses", { parentTaskType: "general" }, [false, true, false, false]],
    ["a sub-task of a shoot", { parentTaskType: "shoot" }, [true, true, false, false]],
  ])("%s", (_name, fields, [decide, requestRevision, relayApproval, relayRevision]) => {
    expect(reviewActions(subject(fields))).toEqual({ decide, requestRevision, relayApproval, relayRevision });
  });
});

describe("customers and exits", () => {
  it.each<[string | null, boolean, boolean]>([
    [null, false, true],
    ["prj_1", true, true],
    ["prj_1", false, false],
  ])("project %s, house %s: no customer is %s", (projectId, house, expected) => {
    expect(hasNoCustomer(projectId, house)).toBe(expected);
  });

  it("offers only approving without asking when there is no customer, else all three in order", () => {
    expect(decisionExits(true)).toEqual(["approve_without_asking"]);
    expect(decisionExits(false)).toEqual(["send_to_customer", "customer_already_approved", "approve_without_asking"]);
  });

  it("starts with the first exit, no channel, empty notes and the agency reason only for a house project", () => {
    expect(initialDecision(decisionExits(false), false)).toEqual({
      kind: "send_to_customer",
      channel: null,
      evidenceNote: "",
      reason: null,
      reasonNote: "",
    });
    expect(initialDecision(decisionExits(true), true)).toMatchObject({ kind: "approve_without_asking", reason: "agency_account" });
  });
});

describe("buildEvidence", () => {
  it.each<[string, string | null, string, ReturnType<typeof buildEvidence>]>([
    ["a channel and a note", "phone", "  Aradı, onayladı ", { channel: "phone", note: "Aradı, onayladı" }],
    ["no channel", null, "Onayladı", null],
    ["a blank note", "email", "   ", null],
    ["a channel the dialogs do not offer", "agency_account", "Not", null],
  ])("%s", (_name, channel, note, expected) => {
    expect(buildEvidence(channel, note)).toEqual(expected);
  });
});

describe("buildDecisionExit", () => {
  const form = (fields: Partial<DecisionForm>): DecisionForm => ({ ...initialDecision(decisionExits(false), false), ...fields });
  it.each<[string, Partial<DecisionForm>, ReturnType<typeof buildDecisionExit>]>([
    ["sending to the customer", {}, { kind: "send_to_customer" }],
    [
      "an approval already given, with evidence",
      { kind: "customer_already_approved", channel: "whatsapp", evidenceNote: " Mesajla onay " },
      { kind: "customer_already_approved", evidence: { channel: "whatsapp", note: "Mesajla onay" } },
    ],
    ["an approval already given, without a note", { kind: "customer_already_approved", channel: "whatsapp" }, null],
    ["an approval already given, without a channel", { kind: "customer_already_approved", evidenceNote: "Onay" }, null],
    ["approving without asking, without a reason", { kind: "approve_without_asking" }, null],
    [
      "approving without asking, a reason and no note: the note is left out",
      { kind: "approve_without_asking", reason: "customer_waived", reasonNote: "  " },
      { kind: "approve_without_asking", reason: "customer_waived" },
    ],
    [
      "approving without asking, a reason and a note",
      { kind: "approve_without_asking", reason: "agency_account", reasonNote: " iç iş " },
      { kind: "approve_without_asking", reason: "agency_account", note: "iç iş" },
    ],
    ["the reason other with a blank note", { kind: "approve_without_asking", reason: "other", reasonNote: " " }, null],
    [
      "the reason other with a note",
      { kind: "approve_without_asking", reason: "other", reasonNote: "Sözlü anlaşma" },
      { kind: "approve_without_asking", reason: "other", note: "Sözlü anlaşma" },
    ],
  ])("%s", (_name, fields, expected) => {
    expect(buildDecisionExit(form(fields))).toEqual(expected);
  });
});

describe("labels", () => {
  it.each<[(key: string | null | undefined) => string, string | null, string]>([
    [approvalChannelLabel, "in_person", "Yüz yüze"],
    [approvalChannelLabel, "unrecorded", "Kayıtsız"],
    [approvalChannelLabel, "carrier_pigeon_post", "Carrier Pigeon Post"],
    [approvalChannelLabel, "", ""],
    [waiveReasonLabel, "customer_waived", "Müşteri bu iş için onay istemiyor"],
    [waiveReasonLabel, "other", "Başka bir neden"],
    [waiveReasonLabel, null, ""],
  ])("%#: %s", (label, key, expected) => {
    expect(label(key)).toBe(expected);
  });
});
