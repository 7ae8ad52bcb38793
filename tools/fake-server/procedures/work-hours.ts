// Attendance, schedule and leave of the signed-in user. The week is the seven
// days that end today on Istanbul's calendar, so the page always has a full
// strip; today's figures follow the clock of the store.
import type { AttendanceDay, Leave, Schedule, ScheduleTemplate } from "../../../web/contract/work-hours";
import { signedIn } from "./base";
import { perStore } from "./per-store";

const DAY_MS = 24 * 60 * 60 * 1000;

interface IstanbulDay {
  date: string; // YYYY-MM-DD
  weekday: number; // 0 Sunday .. 6 Saturday
  minuteOfDay: number;
}

const istanbulParts = new Intl.DateTimeFormat("en-CA", {
  timeZone: "Europe/Istanbul",
  hourCycle: "h23",
  year: "numeric",
  month: "2-digit",
  day: "2-digit",
  hour: "2-digit",
  minute: "2-digit",
});

export function istanbulDay(instant: number): IstanbulDay {
  const parts = Object.fromEntries(istanbulParts.formatToParts(new Date(instant)).map((part) => [part.type, part.value]));
  const date = `${parts.year}-${parts.month}-${parts.day}`;
  return {
    date,
    weekday: new Date(`${date}T00:00:00Z`).getUTCDay(),
    minuteOfDay: (Number(parts.hour) % 24) * 60 + Number(parts.minute),
  };
}

// Minutes since midnight as "HH:MM", kept inside the day (a start 8 minutes
// before a 00:00 schedule is 00:00, not a time before midnight).
function clock(minuteOfDay: number): string {
  const minute = Math.min(24 * 60 - 1, Math.max(0, Math.round(minuteOfDay)));
  return `${String(Math.floor(minute / 60)).padStart(2, "0")}:${String(minute % 60).padStart(2, "0")}`;
}

function minutesOf(text: string): number {
  const [hours = 0, minutes = 0] = text.split(":").map(Number);
  return hours * 60 + minutes;
}

export const officeTemplate: ScheduleTemplate = {
  name: "Ofis — Standart",
  isFlexible: false,
  weeklyTargetMinutes: 2400,
  days: [1, 2, 3, 4, 5].map((weekday) => ({ weekday, start: "09:00", end: "18:00", breakMinutes: 60 })),
};

const schedules = perStore<{ schedule: Schedule }>(() => ({ schedule: { template: officeTemplate } }));

export function currentSchedule(store: Parameters<typeof schedules>[0]): Schedule {
  return schedules(store).schedule;
}

// For tests and local runs: the schedule the user has from now on.
export function arrangeSchedule(store: Parameters<typeof schedules>[0], schedule: Schedule): void {
  schedules(store).schedule = schedule;
}

// How a past working day went, by how many days ago it was: a late start, a
// day of leave, an early leave, the rest on time.
function pastWorkingDay(daysAgo: number, expected: number, start: number): Omit<AttendanceDay, "date" | "scheduledStart"> {
  if (daysAgo === 2) return { status: "late", expectedMinutes: expected, workedMinutes: Math.max(0, expected - 35), firstActivity: clock(start + 35) };
  if (daysAgo === 4) return { status: "leave", expectedMinutes: 0, workedMinutes: 0, firstActivity: "" };
  if (daysAgo === 5) return { status: "early_leave", expectedMinutes: expected, workedMinutes: Math.max(0, expected - 90), firstActivity: clock(start - 4) };
  return { status: "on_time", expectedMinutes: expected, workedMinutes: expected + 12, firstActivity: clock(start - 8) };
}

export function attendanceWeek(now: number, schedule: Schedule): AttendanceDay[] {
  const days: AttendanceDay[] = [];
  for (let daysAgo = 6; daysAgo >= 0; daysAgo -= 1) {
    const day = istanbulDay(now - daysAgo * DAY_MS);
    const template = schedule.template;
    const planned = template && !template.isFlexible ? template.days.find((entry) => entry.weekday === day.weekday) : undefined;
    if (template?.isFlexible) {
      const worked = day.weekday === 0 || day.weekday === 6 ? 0 : daysAgo === 0 ? Math.max(0, day.minuteOfDay - 600) : 450;
      days.push({ date: day.date, status: "flexible", expectedMinutes: 0, workedMinutes: worked, firstActivity: worked ? "10:00" : "", scheduledStart: "" });
      continue;
    }
    if (!planned) {
      days.push({ date: day.date, status: "not_expected", expectedMinutes: 0, workedMinutes: 0, firstActivity: "", scheduledStart: "" });
      continue;
    }
    const start = minutesOf(planned.start);
    const expected = Math.max(0, minutesOf(planned.end) - start - planned.breakMinutes);
    if (daysAgo > 0) {
      days.push({ date: day.date, scheduledStart: planned.start, ...pastWorkingDay(daysAgo, expected, start) });
      continue;
    }
    // Today: started eight minutes early once the working day has begun.
    const begun = day.minuteOfDay >= start - 8;
    days.push({
      date: day.date,
      status: begun ? "on_time" : "off",
      expectedMinutes: expected,
      workedMinutes: begun ? Math.min(expected, day.minuteOfDay - (start - 8)) : 0,
      firstActivity: begun ? clock(start - 8) : "",
      scheduledStart: planned.start,
    });
  }
  return days;
}

function leaveOf(now: number): Leave {
  const date = (offsetDays: number) => istanbulDay(now + offsetDays * DAY_MS).date;
  return {
    balance: 9.5,
    suggestedAnnual: 14,
    requests: [
      { id: "lv_4", leaveTypeName: "Mazeret İzni", startDate: date(9), endDate: date(9), halfDay: true, status: "pending" },
      { id: "lv_3", leaveTypeName: "Yıllık İzin", startDate: date(-4), endDate: date(-4), halfDay: false, status: "approved" },
      { id: "lv_2", leaveTypeName: "Yıllık İzin", startDate: date(-40), endDate: date(-36), halfDay: false, status: "approved" },
      { id: "lv_1", leaveTypeName: "Ücretsiz İzin", startDate: date(-75), endDate: date(-74), halfDay: false, status: "rejected" },
    ],
  };
}

export const workHours = signedIn.workHours.router({
  attendanceMine: signedIn.workHours.attendanceMine.handler(({ context }) => ({
    days: attendanceWeek(context.store.now(), schedules(context.store).schedule),
  })),
  mySchedule: signedIn.workHours.mySchedule.handler(({ context }) => schedules(context.store).schedule),
  myLeave: signedIn.workHours.myLeave.handler(({ context }) => leaveOf(context.store.now())),
});
