import { formatDateLong, vocabularyLabel } from "@/ui/format";
import type { BriefingEntry } from "@/session/native-types";

export const briefingKindLabels: Readonly<Record<string, string>> = {
  finance: "Sabah Finans Brifingi",
  team: "Akşam Ekip Brifingi",
  sentry: "Sentry Sabah Raporu",
  feedback: "Feedback Digest",
  weekly: "Haftalık Özet",
  "customer-reports": "Aylık Müşteri Raporu",
  bramwick: "Bramwick Bakım Taraması",
  "kb-freshness": "Bilgi Bankası Tazelik Raporu",
};

export function briefingKindLabel(kind: string): string {
  return vocabularyLabel(briefingKindLabels, kind);
}

export function briefingTitle(entry: Pick<BriefingEntry, "kind" | "label">): string {
  const kind = briefingKindLabel(entry.kind);
  return entry.label ? `${kind} — ${entry.label}` : kind;
}

// Noon of the named day, so no time zone moves it to a neighbouring date.
export function briefingShownDate(date: string): string {
  if (!date) return "";
  const [year, month, day] = date.split("-").map(Number);
  return formatDateLong(new Date(year, month - 1, day, 12, 0, 0));
}

export function briefingMatches(entry: BriefingEntry, filter: string): boolean {
  const needle = filter.trim().toLocaleLowerCase("tr-TR");
  if (!needle) return true;
  const haystack = `${briefingTitle(entry)} ${entry.date} ${entry.kind}`.toLocaleLowerCase("tr-TR");
  return haystack.includes(needle);
}
