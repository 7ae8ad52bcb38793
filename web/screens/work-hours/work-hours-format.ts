// Vocabulary and text of the working-hours page: statuses, durations, dates.
import type { AttendanceDay, LeaveRequest } from "@/contract/work-hours";
import { monthName, weekdayName } from "@/ui/format";

export type StatusTone = "success" | "warning" | "destructive" | "primary" | "muted" | "faint";

export interface StatusEntry {
  label: string;
  tone: StatusTone;
}

export const attendanceStatuses: Readonly<Record<string, StatusEntry>> = {
  on_time: { label: "Zamanında", tone: "success" },
  late: { label: "Geç", tone: "warning" },
  early_leave: { label: "Erken çıkış", tone: "warning" },
  missed: { label: "Gelmedi", tone: "destructive" },
  leave: { label: "İzinli", tone: "primary" },
  not_expected: { label: "Tatil", tone: "muted" },
  flexible: { label: "Esnek", tone: "muted" },
  off: { label: "—", tone: "faint" },
};

export const leaveStatuses: Readonly<Record<string, StatusEntry>> = {
  pending: { label: "Bekliyor", tone: "warning" },
  approved: { label: "Onaylı", tone: "success" },
  rejected: { label: "Reddedildi", tone: "destructive" },
};

const has = (table: object, key: string) => Object.prototype.hasOwnProperty.call(table, key);

// A status the tables lack is shown as off (attendance) or pending (leave).
export function attendanceStatus(status: string): StatusEntry {
  return has(attendanceStatuses, status) ? attendanceStatuses[status] : attendanceStatuses.off;
}

export function leaveStatus(status: string): StatusEntry {
  return has(leaveStatuses, status) ? leaveStatuses[status] : leaveStatuses.pending;
}

// Literal classes so the stylesheet generator finds them.
export const toneBadgeClasses: Readonly<Record<StatusTone, string>> = {
  success: "bg-success/10 text-success dark:bg-success/25",
  warning: "bg-warning/10 text-warning dark:bg-warning/25",
  destructive: "bg-destructive/10 text-destructive dark:bg-destructive/25",
  primary: "bg-primary/10 text-primary dark:bg-primary/25",
  muted: "bg-muted text-muted-foreground",
  faint: "bg-muted/60 text-muted-foreground/70",
};

export const toneDotClasses: Readonly<Record<StatusTone, string>> = {
  success: "bg-success",
  warning: "bg-warning",
  destructive: "bg-destructive",
  primary: "bg-primary",
  muted: "bg-muted-foreground",
  faint: "bg-muted-foreground/30",
};

// 45 -> "45dk", 120 -> "2sa", 450 -> "7sa 30dk".
export function formatWorkMinutes(total: number): string {
  const minutes = Math.max(0, Math.round(total));
  if (minutes < 60) return `${minutes}dk`;
  const hours = Math.floor(minutes / 60);
  const rest = minutes % 60;
  return rest === 0 ? `${hours}sa` : `${hours}sa ${rest}dk`;
}

function dateParts(date: string): { year: number; month: number; day: number } | null {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date);
  return match ? { year: Number(match[1]), month: Number(match[2]), day: Number(match[3]) } : null;
}

// "2026-12-05" -> "5 Ara".
export function formatDayMonth(date: string): string {
  const parts = dateParts(date);
  return parts ? `${parts.day} ${monthName(parts.month, "short")}` : date;
}

// The weekday of a calendar date, taken in UTC so no zone can shift it.
export function weekdayOfDate(date: string): number {
  const parts = dateParts(date);
  return parts ? new Date(Date.UTC(parts.year, parts.month - 1, parts.day)).getUTCDay() : 0;
}

export function shortWeekdayOfDate(date: string): string {
  return weekdayName(weekdayOfDate(date), "short");
}

export interface WeekTotals {
  expected: number;
  worked: number;
  // Worked over expected in per cent, rounded, at most 100; 0 when nothing is expected.
  share: number;
}

export function weekTotals(days: readonly AttendanceDay[]): WeekTotals {
  const expected = days.reduce((sum, day) => sum + day.expectedMinutes, 0);
  const worked = days.reduce((sum, day) => sum + day.workedMinutes, 0);
  const share = expected > 0 ? Math.min(100, Math.round((worked / expected) * 100)) : 0;
  return { expected, worked, share };
}

// "Bugün 08:52'de başladın · program 09:00".
export function todayLine(today: AttendanceDay): string {
  const started = today.firstActivity ? `${today.firstActivity}'de başladın` : "henüz sayaç başlatmadın";
  const planned = today.scheduledStart ? ` · program ${today.scheduledStart}` : "";
  return `Bugün ${started}${planned}`;
}

export function dayTooltip(day: AttendanceDay): string {
  return `${formatDayMonth(day.date)} · ${attendanceStatus(day.status).label} · ${formatWorkMinutes(day.workedMinutes)}`;
}

// "Yıllık İzin · 3 Ara–5 Ara", "Mazeret İzni · 9 Oca (yarım gün)".
export function leaveRequestText(request: LeaveRequest): string {
  const range =
    request.endDate !== request.startDate
      ? `${formatDayMonth(request.startDate)}–${formatDayMonth(request.endDate)}`
      : formatDayMonth(request.startDate);
  return `${request.leaveTypeName} · ${range}${request.halfDay ? " (yarım gün)" : ""}`;
}
