// Which status changes a user may make on a task. The first rule that fires
// decides; the server checks again on its side.
import {
  CUSTOMER_DECISION_STATUSES,
  REVIEW_STATUSES,
  flowForType,
  isAdPlan,
  isContentType,
  isShootLike,
} from "./vocabulary";

export interface TransitionInput {
  status: string; // asked for
  fromStatus?: string | null;
  taskType?: string | null;
  // null: the task has no parent; undefined counts as a parent of another kind
  parentTaskType?: string | null;
  assignedTo?: string | null;
  submittedBy?: string | null;
  callerId?: string | null;
  canApprove: boolean;
  railClosed: boolean;
}

export type TransitionRefusal =
  | "internal_breakdown"
  | "self_retraction"
  | "not_assignee"
  | "approval_required"
  | "self_approval"
  | "decision_skipped"
  | "self_closure";

export type TransitionCheck = { ok: true } | { ok: false; reason: TransitionRefusal };

const refuse = (reason: TransitionRefusal): TransitionCheck => ({ ok: false, reason });
const ALLOWED: TransitionCheck = { ok: true };

function same(person: string | null | undefined, callerId: string | null | undefined): boolean {
  return !!person && person === callerId;
}

export function canTransition(input: TransitionInput): TransitionCheck {
  const { status, fromStatus, taskType, canApprove, railClosed } = input;
  const isAssignee = same(input.assignedTo, input.callerId);
  const isSubmitter = same(input.submittedBy, input.callerId);
  const parent = input.parentTaskType;
  const hasOtherParent = parent !== null && !isShootLike(parent);

  if (REVIEW_STATUSES.has(status) && hasOtherParent) return refuse("internal_breakdown");

  if (isAssignee && fromStatus && !isShootLike(taskType) && !isAdPlan(taskType) && fromStatus === "client_review") {
    const flow = flowForType(taskType).filter((step) => step !== "cancelled");
    const target = flow.indexOf(status as never);
    const from = flow.indexOf(fromStatus as never);
    if (target !== -1 && from !== -1 && target < from) return refuse("self_retraction");
  }

  if (status === "internal_review") return isAssignee || canApprove ? ALLOWED : refuse("not_assignee");

  if (CUSTOMER_DECISION_STATUSES.has(status)) {
    if (!canApprove) return refuse("approval_required");
    if (isAssignee && (status === "client_review" || (isAdPlan(taskType) && status === "approved"))) {
      return refuse("self_approval");
    }
    const closesContent = status === "done" && isContentType(taskType) && !hasOtherParent;
    if (closesContent && railClosed && fromStatus !== "approved" && fromStatus !== "done") return refuse("decision_skipped");
    if (closesContent && (isAssignee || isSubmitter)) return refuse("self_closure");
    return ALLOWED;
  }

  return ALLOWED;
}

export function isTransitionAllowed(input: TransitionInput): boolean {
  return canTransition(input).ok;
}
