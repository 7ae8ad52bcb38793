// Colour classes for statuses, priorities, task types and notification types.
// Literal class strings so the stylesheet generator finds them.

export const colourTones = {
  neutral: "bg-muted text-foreground",
  "neutral-muted": "bg-muted text-muted-foreground",
  warning: "bg-warning/10 text-warning dark:bg-warning/25",
  info: "bg-info/10 text-info dark:bg-info/25",
  success: "bg-success/10 text-success dark:bg-success/25",
  destructive: "bg-destructive/10 text-destructive dark:bg-destructive/25",
  purple: "bg-purple-500/15 text-purple-800 dark:bg-purple-500/30 dark:text-purple-300",
  orange: "bg-orange-500/15 text-orange-800 dark:bg-orange-500/30 dark:text-orange-300",
} as const;

export type ColourTone = keyof typeof colourTones;

const statusTones: Record<ColourTone, readonly string[]> = {
  neutral: [
    "draft", "planned", "todo", "none", "external", "inactive", "on_hold", "closed", "ended", "archived",
    "retired", "disposed", "spam",
  ],
  warning: [
    "pending", "wrapped", "internal_review", "in_review", "proforma", "partial", "viewed", "prospect", "review",
    "paused", "pending_renewal", "maintenance", "partial_checked_out", "contacted",
  ],
  info: [
    "in_progress", "shooting", "client_review", "approved", "sent", "issued", "proposal", "scheduled", "in_use",
    "in_use_together", "new", "qualified", "open", "web_submitted",
  ],
  success: [
    "completed", "done", "paid", "accepted", "active", "published", "signed", "available", "complete",
    "converted", "resolved", "confirmed",
  ],
  destructive: [
    "cancelled", "overdue", "error", "rejected", "blacklisted", "failed", "broken", "incomplete", "blocked",
    "lost", "declined",
  ],
  purple: ["transferred", "converted_to_project"],
  "neutral-muted": ["unpaid", "withdrawn"],
  orange: ["expired"],
};

export const statusColours: Readonly<Record<string, string>> = Object.fromEntries(
  (Object.entries(statusTones) as Array<[ColourTone, readonly string[]]>).flatMap(([tone, keys]) =>
    keys.map((key) => [key, colourTones[tone]]),
  ),
);

export const priorityColours: Readonly<Record<string, string>> = {
  low: colourTones.success,
  medium: colourTones.info,
  high: colourTones.warning,
  urgent: colourTones.destructive,
};

export const taskTypeColours: Readonly<Record<string, string>> = {
  general: colourTones["neutral-muted"],
  shoot: "bg-purple-500/10 text-purple-500 dark:bg-purple-500/25",
  video_production: "bg-orange-500/10 text-orange-500 dark:bg-orange-500/25",
  field_work: "bg-success/10 text-success dark:bg-success/25",
  design: "bg-pink-500/10 text-pink-500 dark:bg-pink-500/25",
  copywriting: "bg-blue-500/10 text-blue-500 dark:bg-blue-500/25",
  social_content: "bg-cyan-500/10 text-cyan-500 dark:bg-cyan-500/25",
  meeting: "bg-warning/10 text-warning dark:bg-warning/25",
  review: "bg-lime-500/10 text-lime-500 dark:bg-lime-500/25",
  influencer_content: "bg-pink-400/10 text-pink-400 dark:bg-pink-400/25",
  ad_plan: "bg-indigo-500/10 text-indigo-500 dark:bg-indigo-500/25",
};

const notificationTextColours: Record<string, readonly string[]> = {
  "text-warning": [
    "invoice_due", "task_due", "task_internal_review", "task_revision_requested", "task_publish_outcome_unknown",
    "ad_plan_drift", "domain_expiring", "domain_zone_pending_stale", "tls_certificate_renewal_blocked",
    "hosting_expiring",
  ],
  "text-info": [
    "invoice_issued", "task_assigned", "task_client_review", "ad_plan_activation_pending",
    "brand_suggestion_pending", "leave_requested", "portal_lead_received", "lead_received",
    "application_received",
  ],
  "text-destructive": [
    "invoice_overdue", "retainer_period_close_failed", "retainer_auto_issue_failed", "task_rejected",
    "task_publish_failed", "ad_plan_push_failed", "meta_ad_account_cap_reset_failed", "quote_rejected",
    "domain_zone_vanished", "hosting_renewal_proforma_failed", "wordpress_site_offline",
    "wordpress_access_revoke_failed",
  ],
  "text-success": ["task_approved", "task_published", "quote_accepted", "payment_received", "domain_zone_activated"],
  "text-primary": ["project_update", "leave_reviewed"],
  "text-muted-foreground": ["wordpress_access_closed", "system"],
};

export const notificationTypeColours: Readonly<Record<string, string>> = Object.fromEntries(
  Object.entries(notificationTextColours).flatMap(([classes, keys]) => keys.map((key) => [key, classes])),
);

function lookup(table: Readonly<Record<string, string>>, key: string | null | undefined, fallback: string): string {
  return key && Object.prototype.hasOwnProperty.call(table, key) ? table[key] : table[fallback];
}

export const statusColour = (status: string | null | undefined) => lookup(statusColours, status, "draft");
export const priorityColour = (priority: string | null | undefined) => lookup(priorityColours, priority, "medium");
export const taskTypeColour = (type: string | null | undefined) => lookup(taskTypeColours, type, "general");
export const notificationTypeColour = (type: string | null | undefined) =>
  lookup(notificationTypeColours, type, "system");

// Drops the background classes (also the dark-theme ones), for text-only use.
export function textOnlyColour(classes: string): string {
  return classes
    .split(/\s+/)
    .filter((cls) => cls && !/^bg-/.test(cls.slice(cls.lastIndexOf(":") + 1)))
    .join(" ")
    .trim();
}
