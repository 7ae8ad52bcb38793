import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  formatDate,
  formatDateLong,
  formatPreset,
  formatRelative,
  formatTime,
  istanbulClock,
  istanbulOffset,
  monthName,
  weekdayName,
} from "./date";

const originalZone = process.env.TZ;

// The same instants must read the same in Istanbul whatever the computer's zone is.
describe.each(["UTC", "America/Los_Angeles", "Pacific/Kiritimati", "Asia/Tokyo"])("with the machine in %s", (zone) => {
  beforeAll(() => {
    process.env.TZ = zone;
  });
  afterAll(() => {
    process.env.TZ = originalZone;
  });

  it("really runs in that zone", () => {
    const expected = new Intl.DateTimeFormat("en-US", { timeZone: zone, hour: "numeric", hourCycle: "h23" }).format(
      new Date("2024-03-10T21:30:00Z"),
    );
    expect(String(new Date("2024-03-10T21:30:00Z").getHours())).toBe(String(Number(expected)));
  });

  it("rolls over to the next day at Istanbul midnight (21:00 UTC)", () => {
    const before = istanbulClock(new Date("2024-03-10T20:59:59Z"));
    expect(before).toMatchObject({ hour: 23, minute: 59, second: 59, date: 10, month: 3, year: 2024, day: 0 });
    expect(before.hhmm).toBe("23:59");

    const after = istanbulClock(new Date("2024-03-10T21:30:00Z"));
    expect(after).toMatchObject({ hour: 0, minute: 30, date: 11, month: 3, year: 2024, day: 1, hhmm: "00:30" });

    expect(formatDate(new Date("2024-03-10T20:59:59Z"))).toBe("10.03.2024");
    expect(formatDate(new Date("2024-03-10T21:30:00Z"))).toBe("11.03.2024");
    expect(formatTime("2024-03-10T21:30:00Z")).toBe("00:30");
  });

  it.each([
    ["2024-03-11T00:30", "11.03.2024", "00:30"],
    ["2024-03-11T00:30:15", "11.03.2024", "00:30"],
    ["2024-03-10 23:59:59.999", "10.03.2024", "23:59"],
    ["2024-12-31T23:45:00.5", "31.12.2024", "23:45"],
    // winter time before 2016 (UTC+2) and summer time (UTC+3)
    ["2015-01-15T09:00", "15.01.2015", "09:00"],
    ["2015-07-15T09:00", "15.07.2015", "09:00"],
  ])("reads the zone-less %s on Istanbul's clock", (text, date, time) => {
    expect(formatDate(text)).toBe(date);
    expect(formatTime(text)).toBe(time);
  });

  it.each([
    ["2024-03-11T00:30", "2024-03-10T21:30:00.000Z"],
    ["2015-01-15T09:00:00", "2015-01-15T07:00:00.000Z"],
  ])("counts the zone-less %s from the instant %s", (text, instant) => {
    const now = new Date(Date.parse(instant) + 90 * 60_000);
    expect(formatRelative(text, now)).toBe("1 saat önce");
    expect(formatRelative(text, new Date(Date.parse(instant) + 30_000))).toBe("Şimdi");
  });

  it.each(["2024-02-30T10:00", "2024-13-01T10:00", "2024-03-10T24:30"])("shows %s, which is no time, as missing", (text) => {
    expect(formatDate(text)).toBe("-");
    expect(formatRelative(text)).toBe("");
  });

  it("keeps a text with a zone at its own instant", () => {
    expect(formatTime("2024-03-10T21:30:00+01:00")).toBe("23:30");
  });

  it("rolls the year over too", () => {
    expect(istanbulClock(Date.UTC(2024, 11, 31, 21, 0, 0))).toMatchObject({ year: 2025, month: 1, date: 1, hour: 0 });
  });

  it.each([
    ["2024-07-01T12:00:00Z", "+03:00"],
    // before 2016 Istanbul kept winter time at UTC+2
    ["2015-01-15T12:00:00Z", "+02:00"],
  ])("gives the Istanbul offset of %s as %s", (instant, offset) => {
    expect(istanbulOffset(new Date(instant))).toBe(offset);
  });
});

describe("names", () => {
  it.each([
    [0, "long", "Pazar"],
    [1, "long", "Pazartesi"],
    [6, "long", "Cumartesi"],
    [6, "short", "Cmt"],
  ] as const)("weekday %i (%s) is %s", (weekday, style, name) => {
    expect(weekdayName(weekday, style)).toBe(name);
  });

  it.each([1.5, Number.NaN, -8])("weekday %s has no name", (weekday) => {
    expect(weekdayName(weekday)).toBe("");
  });

  it.each([
    [1, "long", "Ocak"],
    [12, "long", "Aralık"],
    [8, "short", "Ağu"],
    [0, "long", ""],
    [13, "long", ""],
  ] as const)("month %i (%s) is %j", (month, style, name) => {
    expect(monthName(month, style)).toBe(name);
  });
});

describe("formatPreset", () => {
  it.each([null, undefined, ""])("shows a dash for %j", (value) => {
    expect(formatPreset(value, "date")).toBe("-");
  });

  it("shows a dash for a value that is no date", () => {
    expect(formatDate("not a date")).toBe("-");
  });

  it("uses the language's locale", () => {
    const instant = "2024-05-03T09:00:00Z";
    expect(formatDateLong(instant)).toBe("3 Mayıs 2024");
    expect(formatDateLong(instant, "en")).toBe("3 May 2024");
    expect(formatPreset(Date.parse(instant), "time")).toBe("12:00");
  });
});

describe("formatRelative", () => {
  const now = new Date("2024-06-20T12:00:00Z").getTime();
  const ago = (ms: number) => new Date(now - ms);
  const s = 1000;
  const min = 60 * s;
  const h = 60 * min;
  const d = 24 * h;

  it.each([
    ["59 seconds", ago(59 * s), "Şimdi"],
    ["one minute", ago(min), "1 dk önce"],
    ["59 min 59 s", ago(h - s), "59 dk önce"],
    ["one hour", ago(h), "1 saat önce"],
    ["90 minutes", ago(90 * min), "1 saat önce"],
    ["23 h 59 min", ago(d - min), "23 saat önce"],
    ["one day", ago(d), "1 gün önce"],
    ["6 days 23 hours", ago(6 * d + 23 * h), "6 gün önce"],
    ["exactly 7 days", ago(7 * d), "13.06.2024"],
  ])("%s ago reads %j", (_, value, text) => {
    expect(formatRelative(value, now)).toBe(text);
  });

  it("takes date texts and numbers", () => {
    expect(formatRelative(new Date(now - 5 * min).toISOString(), now)).toBe("5 dk önce");
    expect(formatRelative(now - 2 * h, now)).toBe("2 saat önce");
  });

  it.each([null, undefined, ""])("is empty for %j", (value) => {
    expect(formatRelative(value, now)).toBe("");
  });
});
