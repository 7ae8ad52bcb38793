// Dates and times as seen in Istanbul, whatever zone the computer is set to.

export const ISTANBUL_TIME_ZONE = "Europe/Istanbul";

export const locales = { tr: "tr-TR", en: "en-GB" } as const;
export type LanguageKey = keyof typeof locales;

export function localeFor(language: string | undefined): string {
  return locales[(language ?? "tr") as LanguageKey] ?? locales.tr;
}

const date: Intl.DateTimeFormatOptions = { day: "2-digit", month: "2-digit", year: "numeric" };
const dateLong: Intl.DateTimeFormatOptions = { day: "numeric", month: "long", year: "numeric" };

export const dateFormatPresets = {
  date,
  dateTime: { ...date, hour: "2-digit", minute: "2-digit" },
  dateLong,
  dateShort: { day: "numeric", month: "short", year: "numeric" },
  dateTimeLong: { ...dateLong, hour: "numeric", minute: "numeric" },
  dateTimeShort: { day: "numeric", month: "short", hour: "numeric", minute: "numeric" },
  time: { hour: "2-digit", minute: "2-digit" },
  dateCompact: { day: "numeric", month: "short" },
  monthYear: { month: "long", year: "numeric" },
  dateWeekday: { weekday: "long", ...dateLong },
  dateWeekdayShort: { weekday: "short", day: "numeric", month: "short" },
  dateWeekdayMixed: { weekday: "short", day: "numeric", month: "long" },
  dayMonth: { day: "numeric", month: "long" },
  dateWeekdayShortTime: { weekday: "short", day: "numeric", month: "short", hour: "numeric", minute: "numeric" },
} satisfies Record<string, Intl.DateTimeFormatOptions>;

export type DateFormatPreset = keyof typeof dateFormatPresets;
export type DateValue = Date | string | number | null | undefined;

const formatterCache = new Map<string, Intl.DateTimeFormat>();

function formatter(locale: string, options: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  const key = locale + JSON.stringify(options);
  let cached = formatterCache.get(key);
  if (!cached) {
    cached = new Intl.DateTimeFormat(locale, { timeZone: ISTANBUL_TIME_ZONE, ...options });
    formatterCache.set(key, cached);
  }
  return cached;
}

// An ISO date and time without a zone (the server's local times) is a time on
// Istanbul's clock, not on the computer's.
const ZONELESS_DATE_TIME = /^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,9}))?)?$/;

function offsetMinutes(instant: number): number {
  const [, sign, hours, minutes] = /^([+-])(\d{2}):(\d{2})$/.exec(istanbulOffset(instant)) ?? ["", "+", "00", "00"];
  return (sign === "-" ? -1 : 1) * (Number(hours) * 60 + Number(minutes));
}

function istanbulWallClock(text: string): Date | null {
  const match = ZONELESS_DATE_TIME.exec(text.trim());
  if (!match) return null;
  const [year, month, day, hour, minute, second = 0] = match.slice(1, 7).map((part) => Number(part ?? 0));
  const millisecond = Number((match[7] ?? "").padEnd(3, "0").slice(0, 3));
  const asUtc = Date.UTC(year, month - 1, day, hour, minute, second, millisecond);
  const check = new Date(asUtc);
  // Date.UTC rolls 30 February over into March; such a text is not a date.
  if (check.getUTCMonth() !== month - 1 || check.getUTCDate() !== day || hour > 23 || minute > 59 || second > 59) {
    return new Date(Number.NaN);
  }
  // The offset of the guessed instant, checked once more for times near a clock change.
  let instant = asUtc - offsetMinutes(asUtc) * 60_000;
  instant = asUtc - offsetMinutes(instant) * 60_000;
  return new Date(instant);
}

function toDate(value: Date | string | number): Date {
  if (value instanceof Date) return value;
  if (typeof value === "string") return istanbulWallClock(value) ?? new Date(value);
  return new Date(value);
}

function isEmpty(value: DateValue): value is null | undefined | "" {
  return value === null || value === undefined || value === "";
}

export interface IstanbulClock {
  hour: number;
  minute: number;
  second: number;
  /** weekday, Sunday 0 .. Saturday 6 */
  day: number;
  /** day of the month */
  date: number;
  month: number;
  year: number;
  hhmm: string;
}

const weekdayIndex: Record<string, number> = { Sun: 0, Mon: 1, Tue: 2, Wed: 3, Thu: 4, Fri: 5, Sat: 6 };

export function istanbulClock(instant: Date | number = new Date()): IstanbulClock {
  const parts = formatter("en-US", {
    hourCycle: "h23",
    year: "numeric",
    month: "numeric",
    day: "numeric",
    hour: "numeric",
    minute: "numeric",
    second: "numeric",
    weekday: "short",
  }).formatToParts(toDate(instant));
  const part = (type: Intl.DateTimeFormatPartTypes) => parts.find((p) => p.type === type)?.value ?? "";
  const hour = Number(part("hour")) % 24; // some engines report midnight as 24
  const minute = Number(part("minute"));
  return {
    hour,
    minute,
    second: Number(part("second")),
    day: weekdayIndex[part("weekday")] ?? 0,
    date: Number(part("day")),
    month: Number(part("month")),
    year: Number(part("year")),
    hhmm: `${String(hour).padStart(2, "0")}:${String(minute).padStart(2, "0")}`,
  };
}

export function istanbulOffset(instant: Date | number = new Date()): string {
  try {
    const name =
      formatter("en-US", { timeZoneName: "longOffset" })
        .formatToParts(toDate(instant))
        .find((p) => p.type === "timeZoneName")?.value ?? "";
    const match = /^GMT([+-])(\d{1,2})(?::?(\d{2}))?$/.exec(name);
    if (!match) return "+00:00";
    return `${match[1]}${match[2].padStart(2, "0")}:${match[3] ?? "00"}`;
  } catch {
    return "+00:00";
  }
}

type NameStyle = "long" | "short";

function utcNames(dates: Date[], options: Intl.DateTimeFormatOptions): string[] {
  const format = new Intl.DateTimeFormat("tr-TR", { timeZone: "UTC", ...options });
  return dates.map((d) => format.format(d));
}

const weekdayNames: Record<NameStyle, string[]> = {
  long: [],
  short: [],
};
const monthNames: Record<NameStyle, string[]> = { long: [], short: [] };

// Monday 1 January 2024 onwards, so index 0 is Monday.
const weekdayDates = Array.from({ length: 7 }, (_, i) => new Date(Date.UTC(2024, 0, 1 + i)));
const monthDates = Array.from({ length: 12 }, (_, i) => new Date(Date.UTC(2024, i, 1)));

export function weekdayName(weekday: number, style: NameStyle = "long"): string {
  if (weekdayNames[style].length === 0) weekdayNames[style] = utcNames(weekdayDates, { weekday: style });
  return weekdayNames[style][(weekday + 6) % 7] ?? "";
}

export function monthName(month: number, style: NameStyle = "long"): string {
  if (!Number.isInteger(month) || month < 1 || month > 12) return "";
  if (monthNames[style].length === 0) monthNames[style] = utcNames(monthDates, { month: style });
  return monthNames[style][month - 1];
}

export function formatPreset(value: DateValue, preset: DateFormatPreset, language: string = "tr"): string {
  if (isEmpty(value)) return "-";
  const d = toDate(value);
  // An unreadable value shows like a missing one instead of breaking the screen.
  if (Number.isNaN(d.getTime())) return "-";
  return formatter(localeFor(language), dateFormatPresets[preset]).format(d);
}

export const formatDate = (value: DateValue, language?: string) => formatPreset(value, "date", language);
export const formatDateLong = (value: DateValue, language?: string) => formatPreset(value, "dateLong", language);
export const formatTime = (value: DateValue, language?: string) => formatPreset(value, "time", language);
export const formatDateCompact = (value: DateValue, language?: string) => formatPreset(value, "dateCompact", language);
export const formatDateWeekdayShort = (value: DateValue, language?: string) =>
  formatPreset(value, "dateWeekdayShort", language);

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

export function formatRelative(value: DateValue, now: Date | number = Date.now()): string {
  if (isEmpty(value)) return "";
  const then = toDate(value).getTime();
  if (Number.isNaN(then)) return "";
  const elapsed = toDate(now).getTime() - then;
  if (elapsed < MINUTE) return "Şimdi";
  if (elapsed < HOUR) return `${Math.floor(elapsed / MINUTE)} dk önce`;
  if (elapsed < DAY) return `${Math.floor(elapsed / HOUR)} saat önce`;
  if (elapsed < 7 * DAY) return `${Math.floor(elapsed / DAY)} gün önce`;
  return formatDate(value);
}
