// The task vocabulary: Turkish labels of the server's keys, the two status
// flows and the groups the transition rule reads.
import type { TaskStatus, TaskType } from "@/contract/tasks";
import { vocabularyLabel } from "@/ui/format";

export type { TaskPriority, TaskStatus, TaskType } from "@/contract/tasks";

export const taskStatusLabels: Readonly<Record<TaskStatus, string>> = {
  todo: "Yapılacak",
  in_progress: "Devam Ediyor",
  internal_review: "İç Onay",
  client_review: "Müşteri Onayı",
  approved: "Onaylandı",
  planned: "Planlandı",
  shooting: "Çekiliyor",
  wrapped: "Çekildi",
  transferred: "Aktarıldı",
  done: "Tamamlandı",
  cancelled: "İptal Edildi",
};

export const taskCategoryLabels: Readonly<Record<TaskType, string>> = {
  general: "Genel",
  shoot: "Çekim",
  video_production: "Video Prodüksiyon",
  field_work: "Saha Görevi",
  design: "Grafik Tasarım",
  copywriting: "İçerik Yazımı",
  social_content: "Sosyal Medya İçeriği",
  meeting: "Toplantı",
  review: "İnceleme/Onay",
  influencer_content: "Influencer İçeriği",
  ad_plan: "Reklam Planı",
};

export const taskPriorityLabels: Readonly<Record<string, string>> = {
  low: "Düşük",
  medium: "Orta",
  high: "Yüksek",
  urgent: "Acil",
};

export const taskStatusLabel = (status: string | null | undefined) => vocabularyLabel(taskStatusLabels, status);
export const taskCategoryLabel = (type: string | null | undefined) => vocabularyLabel(taskCategoryLabels, type);
export const taskPriorityLabel = (priority: string | null | undefined) => vocabularyLabel(taskPriorityLabels, priority);

export const TASK_FLOW: readonly TaskStatus[] = [
  "todo",
  "in_progress",
  "internal_review",
  "client_review",
  "approved",
  "done",
  "cancelled",
];
export const SHOOT_FLOW: readonly TaskStatus[] = ["planned", "shooting", "wrapped", "transferred", "done", "cancelled"];

export const SHOOT_LIKE_TYPES: ReadonlySet<string> = new Set(["shoot", "field_work"]);
export const CONTENT_TYPES: ReadonlySet<string> = new Set([
  "video_production",
  "design",
  "copywriting",
  "social_content",
  "influencer_content",
]);
export const REVIEW_STATUSES: ReadonlySet<string> = new Set(["internal_review", "client_review", "approved"]);
export const CUSTOMER_DECISION_STATUSES: ReadonlySet<string> = new Set(["client_review", "approved", "done"]);

export const isShootLike = (type: string | null | undefined) => SHOOT_LIKE_TYPES.has(type ?? "");
export const isContentType = (type: string | null | undefined) => CONTENT_TYPES.has(type ?? "");
// Ad plans are delivered and approved on the web panel only.
export const isAdPlan = (type: string | null | undefined) => type === "ad_plan";

export function flowForType(type: string | null | undefined): readonly TaskStatus[] {
  return isShootLike(type) ? SHOOT_FLOW : TASK_FLOW;
}

export const qualityScores: ReadonlyArray<{ value: 1 | 2 | 3 | 4 | 5; label: string }> = [
  { value: 1, label: "Yeniden yapılmalı" },
  { value: 2, label: "Belirgin düzeltme gerekti" },
  { value: 3, label: "Küçük düzeltmelerle geçti" },
  { value: 4, label: "Düzeltmesiz, standart iş" },
  { value: 5, label: "Örnek iş — referans olur" },
];
