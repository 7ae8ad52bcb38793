// The notification row's relative time and its icon by type.
import {
  Bell,
  CircleCheck,
  CircleX,
  Clock,
  DollarSign,
  FolderKanban,
  Share2,
  ShieldAlert,
  Sparkles,
  TriangleAlert,
  type LucideIcon,
} from "lucide-react";
import { formatDate, type DateValue } from "@/ui/format";

const MINUTE = 60 * 1000;

export function formatNotificationTime(value: DateValue, now: number = Date.now()): string {
  if (value === null || value === undefined || value === "") return "";
  const date = value instanceof Date ? value : new Date(value);
  if (Number.isNaN(date.getTime())) return "";
  const minutes = Math.floor((now - date.getTime()) / MINUTE);
  if (minutes < 1) return "Az önce";
  if (minutes < 60) return `${minutes} dk önce`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours} sa önce`;
  const days = Math.floor(hours / 24);
  if (days < 7) return `${days} gün önce`;
  return formatDate(date);
}

const iconGroups: ReadonlyArray<[LucideIcon, readonly string[]]> = [
  [Clock, ["invoice_due", "task_due", "ad_plan_activation_pending"]],
  [
    TriangleAlert,
    [
      "invoice_overdue",
      "retainer_period_close_failed",
      "retainer_auto_issue_failed",
      "task_revision_requested",
      "task_publish_failed",
      "task_publish_outcome_unknown",
      "ad_plan_push_failed",
      "ad_plan_drift",
      "meta_ad_account_cap_reset_failed",
      "domain_expiring",
      "hosting_expiring",
      "hosting_renewal_proforma_failed",
    ],
  ],
  [FolderKanban, ["task_assigned", "task_assigned_partner", "task_internal_review", "task_client_review", "project_update"]],
  [CircleCheck, ["task_approved", "quote_accepted"]],
  [CircleX, ["task_rejected", "quote_rejected"]],
  [Share2, ["task_published"]],
  [Sparkles, ["brand_suggestion_pending"]],
  [DollarSign, ["payment_received"]],
  [ShieldAlert, ["tls_certificate_renewal_blocked"]],
  [Bell, ["system"]],
];

const iconByType = new Map<string, LucideIcon>(iconGroups.flatMap(([icon, types]) => types.map((type) => [type, icon] as const)));

export function notificationTypeIcon(type: string | null | undefined): LucideIcon {
  return (type && iconByType.get(type)) || Bell;
}
