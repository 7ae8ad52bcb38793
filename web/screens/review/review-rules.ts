// Who may record which review decision on a task, and the decision, evidence
// and exit records the review dialogs build for the server.
import type { ApprovalEvidence, DecisionExit } from "@/contract/tasks";
import { vocabularyLabel } from "@/ui/format";
import { isAdPlan, isTransitionAllowed } from "@/tasks";

export type ApprovalChannel = ApprovalEvidence["channel"];
export type OfferedChannel = Extract<ApprovalChannel, "whatsapp" | "phone" | "email" | "in_person">;
export type WaiveReason = "customer_waived" | "agency_account" | "other";
export type ExitKind = DecisionExit["kind"];
export type ReviewDialogMode = "decide" | "relay-approval" | "revision";

export const approvalChannelLabels: Readonly<Record<string, string>> = {
  whatsapp: "WhatsApp",
  phone: "Telefon",
  email: "E-posta",
  in_person: "Yüz yüze",
  agency_account: "Ajans hesabı",
  unrecorded: "Kayıtsız",
};
export const approvalChannelLabel = (channel: string | null | undefined) => vocabularyLabel(approvalChannelLabels, channel);

// The dialogs offer only these, in this order.
export const OFFERED_CHANNELS: readonly OfferedChannel[] = ["whatsapp", "phone", "email", "in_person"];

export const waiveReasonLabels: Readonly<Record<string, string>> = {
  customer_waived: "Müşteri bu iş için onay istemiyor",
  agency_account: "Ajansın kendi hesabı",
  other: "Başka bir neden",
};
export const waiveReasonLabel = (reason: string | null | undefined) => vocabularyLabel(waiveReasonLabels, reason);
export const WAIVE_REASONS: readonly WaiveReason[] = ["customer_waived", "agency_account", "other"];

export const decisionExitTexts: Readonly<Record<ExitKind, { label: string; explanation: string }>> = {
  send_to_customer: {
    label: "Müşteriye gönder",
    explanation: "İş Müşteri Onayı'na geçer ve müşteriye onay bildirimi gider.",
  },
  customer_already_approved: {
    label: "Müşteri zaten onayladı",
    explanation: "Müşterinin başka bir kanaldan verdiği onay, kanalı ve notuyla işlenir; iş Onaylandı'ya geçer.",
  },
  approve_without_asking: {
    label: "Müşteriye sormadan onayla",
    explanation: "İş müşteriye sorulmadan Onaylandı'ya geçer; nedeni kayda geçer, müşteriye bildirim gitmez.",
  },
};

const ALL_EXITS: readonly ExitKind[] = ["send_to_customer", "customer_already_approved", "approve_without_asking"];

export function isOfferedChannel(value: string | null | undefined): value is OfferedChannel {
  return OFFERED_CHANNELS.includes(value as OfferedChannel);
}

// Complete evidence, or nothing while a part is missing.
export function buildEvidence(channel: string | null | undefined, note: string): { channel: OfferedChannel; note: string } | null {
  const trimmed = note.trim();
  if (!isOfferedChannel(channel) || trimmed === "") return null;
  return { channel, note: trimmed };
}

export function hasNoCustomer(projectId: string | null | undefined, projectIsHouse: boolean | null | undefined): boolean {
  return !projectId || projectIsHouse === true;
}

export function decisionExits(noCustomer: boolean): readonly ExitKind[] {
  return noCustomer ? ["approve_without_asking"] : ALL_EXITS;
}

export interface DecisionForm {
  kind: ExitKind;
  channel: OfferedChannel | null;
  evidenceNote: string;
  reason: WaiveReason | null;
  reasonNote: string;
}

export function initialDecision(exits: readonly ExitKind[], isHouseProject: boolean): DecisionForm {
  return {
    kind: exits[0] ?? "approve_without_asking",
    channel: null,
    evidenceNote: "",
    reason: isHouseProject ? "agency_account" : null,
    reasonNote: "",
  };
}

export function buildDecisionExit(form: DecisionForm): DecisionExit | null {
  switch (form.kind) {
    case "send_to_customer":
      return { kind: "send_to_customer" };
    case "customer_already_approved": {
      const evidence = buildEvidence(form.channel, form.evidenceNote);
      return evidence ? { kind: "customer_already_approved", evidence } : null;
    }
    case "approve_without_asking": {
      if (!form.reason) return null;
      const note = form.reasonNote.trim();
      if (form.reason === "other" && note === "") return null;
      return note === "" ? { kind: "approve_without_asking", reason: form.reason } : { kind: "approve_without_asking", reason: form.reason, note };
    }
  }
}

export interface PersonCheck {
  canApprove: boolean;
  assignedTo?: string | null;
  submittedBy?: string | null;
  callerId?: string | null;
}

export type DecideCheck = { ok: true } | { ok: false; reason: "approval_required" | "self_decision" };

const samePerson = (person: string | null | undefined, callerId: string | null | undefined) => !!person && person === callerId;

export function canDecide({ canApprove, assignedTo, submittedBy, callerId }: PersonCheck): DecideCheck {
  if (!canApprove) return { ok: false, reason: "approval_required" };
  if (samePerson(assignedTo, callerId) || samePerson(submittedBy, callerId)) return { ok: false, reason: "self_decision" };
  return { ok: true };
}

export interface ReviewActions {
  decide: boolean;
  requestRevision: boolean;
  relayApproval: boolean;
  relayRevision: boolean;
}

export const NO_REVIEW_ACTIONS: ReviewActions = { decide: false, requestRevision: false, relayApproval: false, relayRevision: false };

export interface ReviewSubject extends PersonCheck {
  status: string;
  taskType: string;
  parentTaskType: string | null | undefined;
}

export function reviewActions(subject: ReviewSubject): ReviewActions {
  const { status, taskType, canApprove } = subject;
  if (isAdPlan(taskType) || (status !== "internal_review" && status !== "client_review")) return NO_REVIEW_ACTIONS;
  const mayDecide = canDecide(subject).ok;
  const mayApprove = isTransitionAllowed({
    status: "approved",
    taskType,
    parentTaskType: subject.parentTaskType,
    assignedTo: subject.assignedTo,
    submittedBy: subject.submittedBy,
    callerId: subject.callerId,
    canApprove,
    railClosed: false,
  });
  return {
    decide: status === "internal_review" && mayDecide && mayApprove,
    requestRevision: mayDecide,
    relayApproval: status === "client_review" && mayApprove,
    relayRevision: status === "client_review" && canApprove,
  };
}
