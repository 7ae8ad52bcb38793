// The working-hours page and its texts, against the fake server in-process;
// the edge cases with the server's answers arranged in the cache.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import type { Attendance, AttendanceDay, Leave, Schedule } from "@/contract/work-hours";
import { queryUtils } from "@/session/query-utils";
import type { FakeBackend } from "../../../tools/fake-server/server.mjs";
import { gridColumnsInWindow, renderScreen, testQueryClient, withWideWindow } from "../test-support";
import { PageWidthProvider } from "@/ui/page-width";
import {
  attendanceStatus,
  formatDayMonth,
  formatWorkMinutes,
  leaveRequestText,
  leaveStatus,
  todayLine,
  weekTotals,
  weekdayOfDate,
} from "./work-hours-format";
import { WorkHoursPage } from "./work-hours-page";

const server = vi.hoisted(() => ({ backend: null as unknown as FakeBackend, token: "", failing: new Set<string>() }));
vi.mock("@/shell/bridge/http", () => ({ fetch: vi.fn() }));
vi.mock("@/session/rpc", async (importOriginal) => {
  const actual = await importOriginal<typeof import("@/session/rpc")>();
  return {
    ...actual,
    rpcClient: actual.createRpcClient({
      url: "http://127.0.0.1:8787/api/rpc",
      getToken: () => server.token,
      client: null,
      fetch: (input, init) => {
        const request = new Request(input, init);
        const path = new URL(request.url).pathname.replace("/api/rpc/", "");
        if (server.failing.has(path)) return Promise.resolve(new Response(JSON.stringify({ json: { message: "down" } }), { status: 500 }));
        return server.backend.fetch(request);
      },
    }),
  };
});

const { createFakeBackend } = await import("../../../tools/fake-server/server.mjs");

// Wednesday 16 December 2026, 10:00 in Istanbul.
const NOW = Date.UTC(2026, 11, 16, 7, 0);

beforeEach(() => {
  server.backend = createFakeBackend({ now: () => NOW });
  server.token = server.backend.issueSession().accessToken;
  server.failing.clear();
});

afterEach(() => vi.restoreAllMocks());

function day(date: string, fields: Partial<AttendanceDay> = {}): AttendanceDay {
  return { date, status: "on_time", expectedMinutes: 480, workedMinutes: 480, firstActivity: "08:55", scheduledStart: "09:00", ...fields };
}

describe("texts", () => {
  it.each([
    [0, "0dk"],
    [45, "45dk"],
    [59, "59dk"],
    [60, "1sa"],
    [120, "2sa"],
    [450, "7sa 30dk"],
    [2700, "45sa"],
  ])("%i minutes read %s", (minutes, text) => expect(formatWorkMinutes(minutes)).toBe(text));

  it.each([
    ["2026-12-05", "5 Ara"],
    ["2026-01-31", "31 Oca"],
    ["2026-05-19", "19 May"],
  ])("%s is %s", (date, text) => expect(formatDayMonth(date)).toBe(text));

  it.each([
    ["2026-12-13", 0],
    ["2026-12-14", 1],
    ["2026-12-19", 6],
  ])("%s falls on weekday %i whatever the zone", (date, weekday) => expect(weekdayOfDate(date)).toBe(weekday));

  it.each([
    ["on_time", "Zamanında", "success"],
    ["late", "Geç", "warning"],
    ["early_leave", "Erken çıkış", "warning"],
    ["missed", "Gelmedi", "destructive"],
    ["leave", "İzinli", "primary"],
    ["not_expected", "Tatil", "muted"],
    ["flexible", "Esnek", "muted"],
    ["off", "—", "faint"],
    ["holiday_bridge", "—", "faint"],
    ["toString", "—", "faint"],
  ])("attendance %s is %s (%s)", (status, label, tone) => expect(attendanceStatus(status)).toEqual({ label, tone }));

  it.each([
    ["pending", "Bekliyor"],
    ["approved", "Onaylı"],
    ["rejected", "Reddedildi"],
    ["cancelled", "Bekliyor"],
  ])("leave %s is %s", (status, label) => expect(leaveStatus(status).label).toBe(label));

  it.each([
    [{ expected: 2400, worked: 2700 }, 100],
    [{ expected: 2400, worked: 1200 }, 50],
    [{ expected: 2400, worked: 1 }, 0],
    [{ expected: 480, worked: 239 }, 50],
    [{ expected: 0, worked: 300 }, 0],
  ])("week %j fills %i %%", ({ expected, worked }, share) => {
    const days = [day("2026-12-14", { expectedMinutes: expected, workedMinutes: worked })];
    expect(weekTotals(days)).toEqual({ expected, worked, share });
  });

  it.each([
    [day("2026-12-16", { firstActivity: "08:52", scheduledStart: "09:00" }), "Bugün 08:52'de başladın · program 09:00"],
    [day("2026-12-16", { firstActivity: "", scheduledStart: "09:30" }), "Bugün henüz sayaç başlatmadın · program 09:30"],
    [day("2026-12-16", { firstActivity: "10:05", scheduledStart: "" }), "Bugün 10:05'de başladın"],
  ])("today line %#", (today, text) => expect(todayLine(today)).toBe(text));

  it.each([
    [{ startDate: "2026-12-21", endDate: "2026-12-21", halfDay: true }, "Mazeret İzni · 21 Ara (yarım gün)"],
    [{ startDate: "2026-12-21", endDate: "2026-12-23", halfDay: false }, "Mazeret İzni · 21 Ara–23 Ara"],
    [{ startDate: "2026-12-30", endDate: "2027-01-02", halfDay: false }, "Mazeret İzni · 30 Ara–2 Oca"],
  ])("leave request %#", (fields, text) =>
    expect(leaveRequestText({ id: "lv", leaveTypeName: "Mazeret İzni", status: "pending", ...fields })).toBe(text),
  );
});

describe("WorkHoursPage against the fake server", () => {
  it("shows the week, today, the schedule, the leave and the notice", async () => {
    renderScreen(<WorkHoursPage />);
    expect(screen.getByRole("heading", { name: "Çalışma Saatlerim" })).toBeTruthy();
    expect(screen.getByText("Bu haftaki devam durumun, programın ve izin bakiyen")).toBeTruthy();
    expect(document.querySelectorAll('[data-slot="work-hours-loading"] [data-slot="skeleton"]')).toHaveLength(3);

    const week = await waitFor(() => {
      const card = document.querySelector<HTMLElement>('[data-slot="work-week"]');
      expect(card).toBeTruthy();
      return card!;
    });
    // The seven days that end on Wednesday 16 December.
    const days = [...week.querySelectorAll<HTMLElement>('[data-slot="work-day"]')];
    expect(days.map((element) => element.dataset.date)).toEqual([
      "2026-12-10", "2026-12-11", "2026-12-12", "2026-12-13", "2026-12-14", "2026-12-15", "2026-12-16",
    ]);
    expect(days.map((element) => element.firstElementChild?.textContent)).toEqual(["Per", "Cum", "Cmt", "Paz", "Pzt", "Sal", "Çar"]);
    expect(days[2].getAttribute("aria-label")).toBe("12 Ara · Tatil · 0dk");
    expect(days[2].lastElementChild?.textContent).toBe("—");
    expect(within(week).getByText("Bugün 08:52'de başladın · program 09:00")).toBeTruthy();
    expect(within(week).getByText("Zamanında", { selector: '[data-slot="badge"]' })).toBeTruthy();

    const schedule = document.querySelector<HTMLElement>('[data-slot="work-schedule"]')!;
    expect(within(schedule).getByText("Ofis — Standart")).toBeTruthy();
    expect([...schedule.querySelectorAll("li")].map((row) => row.textContent)).toEqual(
      ["Pazartesi", "Salı", "Çarşamba", "Perşembe", "Cuma"].map((name) => `${name}09:00–18:00 · 60dk mola`),
    );

    const leave = document.querySelector<HTMLElement>('[data-slot="work-leave"]')!;
    expect(within(leave).getByText("9,5 gün")).toBeTruthy();
    expect(within(leave).getByText("Yasal yıllık hakkın: 14 gün (Md 53)")).toBeTruthy();
    expect(within(leave).getByText("Mazeret İzni · 25 Ara (yarım gün)")).toBeTruthy();
    expect(within(leave).getByText("İzin talebi ve detaylı rapor için web panelini kullan.")).toBeTruthy();

    const notice = document.querySelector<HTMLElement>('[data-slot="work-transparency"]')!;
    expect(within(notice).getByText("Aktiflik izleme — şeffaflık")).toBeTruthy();
    expect(notice.querySelector("p")?.textContent).toBe(
      "Bu uygulama, yalnızca programındaki çalışma saatleri içinde aktiflik durumunu (en son ne zaman aktif olduğunu) kaydeder. " +
        "Ekran içeriğin, tuş vuruşların veya hangi uygulamayı kullandığın toplanmaz — yalnızca klavye/fare boşta kalma süren ölçülür. " +
        "Geçmiş tutulmaz; yalnızca en son durumun saklanır.",
    );
    expect([...notice.querySelectorAll("strong")].map((part) => part.textContent)).toEqual(["programındaki çalışma saatleri içinde", "toplanmaz"]);
    expect(within(notice).getByText("Yasal temel meşru menfaattir (devam takibi) — verine her zaman bu ekrandan erişebilirsin.")).toBeTruthy();
  });

  describe("in a wide window with a narrower page area (a large zoom)", () => {
    withWideWindow();
    it.each([
      [640, 1],
      [896, 2],
    ])("at a page width of %i the schedule and the leave stand %i across", async (width, columns) => {
      renderScreen(
        <PageWidthProvider value={width}>
          <WorkHoursPage />
        </PageWidthProvider>,
      );
      const leave = await waitFor(() => {
        const card = document.querySelector('[data-slot="work-leave"]');
        expect(card).toBeTruthy();
        return card!;
      });
      expect(document.querySelector('[data-slot="work-schedule"]')!.parentElement).toBe(leave.parentElement);
      expect(gridColumnsInWindow(leave.parentElement!, window.innerWidth)).toBe(columns);
    });
  });

  it("refreshes every work-hours query and the pomodoro state", async () => {
    const { client } = renderScreen(<WorkHoursPage />);
    await waitFor(() => expect(document.querySelector('[data-slot="work-week"]')).toBeTruthy());
    const pomodoroKey = queryUtils.pomodoro.get.queryKey();
    client.setQueryData(pomodoroKey, { running: false, startedAt: null, workMin: 25, breakMin: 5 });
    const calls = (path: string) => server.backend.requests.filter((entry) => entry.path === `/api/rpc/${path}`).length;
    const before = ["attendanceMine", "mySchedule", "myLeave"].map((path) => calls(`workHours/${path}`));
    fireEvent.click(screen.getByRole("button", { name: "Yenile" }));
    expect(client.getQueryState(pomodoroKey)?.isInvalidated).toBe(true);
    await waitFor(() => expect(["attendanceMine", "mySchedule", "myLeave"].map((path) => calls(`workHours/${path}`))).toEqual(before.map((n) => n + 1)));
  });

  it.each([["workHours/attendanceMine"], ["workHours/myLeave"]])("a failing %s shows the error state, whose retry recovers", async (path) => {
    server.failing.add(path);
    renderScreen(<WorkHoursPage />);
    const retry = await screen.findByRole("button", { name: /Tekrar Dene/ });
    expect(document.querySelector('[data-slot="work-week"]')).toBeNull();
    server.failing.clear();
    fireEvent.click(retry);
    await waitFor(() => expect(document.querySelector('[data-slot="work-week"]')).toBeTruthy());
  });

  it("shows the page without a schedule when only the schedule fails", async () => {
    server.failing.add("workHours/mySchedule");
    renderScreen(<WorkHoursPage />);
    expect(await screen.findByText("Sana henüz bir çalışma programı atanmamış.")).toBeTruthy();
    expect(document.querySelector('[data-slot="work-week"]')).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();
  });
});

describe("WorkHoursPage edge cases", () => {
  function renderWith({ days = [day("2026-12-16")], schedule = { template: null }, leave }: { days?: AttendanceDay[]; schedule?: Schedule; leave?: Leave }) {
    const client = testQueryClient();
    client.setQueryData(queryUtils.workHours.attendanceMine.queryKey({ input: {} }), { days } satisfies Attendance);
    client.setQueryData(queryUtils.workHours.mySchedule.queryKey(), schedule);
    client.setQueryData(queryUtils.workHours.myLeave.queryKey(), leave ?? { balance: 3, suggestedAnnual: 0, requests: [] });
    return renderScreen(<WorkHoursPage />, { client });
  }
  const share = () => document.querySelector<HTMLElement>('[data-slot="progress"]')?.dataset.share;

  it("a week with 2,400 expected and 2,700 worked minutes fills the bar", () => {
    renderWith({
      days: [day("2026-12-14", { expectedMinutes: 1200, workedMinutes: 1300 }), day("2026-12-15", { expectedMinutes: 1200, workedMinutes: 1400 })],
    });
    expect(document.querySelector('[data-slot="work-week-totals"]')?.textContent).toBe("45sa/ 40sa beklenen");
    expect(share()).toBe("100");
  });

  it("no expected minutes leave the bar empty", () => {
    renderWith({ days: [day("2026-12-13", { status: "not_expected", expectedMinutes: 0, workedMinutes: 30 })] });
    expect(share()).toBe("0");
  });

  it("an empty day list has no badge, no today line and an empty strip", () => {
    renderWith({ days: [] });
    const week = document.querySelector<HTMLElement>('[data-slot="work-week"]')!;
    expect(week.querySelector('[data-slot="badge"]')).toBeNull();
    expect(week.querySelector('[data-slot="work-today"]')).toBeNull();
    expect(week.querySelectorAll('[data-slot="work-day"]')).toHaveLength(0);
  });

  it("a status missing from the table shows as — with the faint dot", () => {
    renderWith({ days: [day("2026-12-16", { status: "bridge_day", workedMinutes: 0 })] });
    const strip = document.querySelector<HTMLElement>('[data-slot="work-day"]')!;
    expect(strip.querySelector('[data-tone="faint"]')).toBeTruthy();
    expect(strip.getAttribute("aria-label")).toBe("16 Ara · — · 0dk");
    expect(document.querySelector('[data-slot="work-week"] [data-slot="badge"]')?.textContent).toBe("—");
  });

  it("a schedule whose days arrive Monday, Friday, Sunday lists Sunday first", () => {
    const entry = (weekday: number, breakMinutes = 0) => ({ weekday, start: "10:00", end: "16:00", breakMinutes });
    renderWith({ schedule: { template: { name: "Yarı zamanlı", isFlexible: false, weeklyTargetMinutes: 1080, days: [entry(1, 30), entry(5), entry(0)] } } });
    const rows = [...document.querySelectorAll('[data-slot="work-schedule-days"] li')].map((row) => row.textContent);
    expect(rows).toEqual(["Pazar10:00–16:00", "Pazartesi10:00–16:00 · 30dk mola", "Cuma10:00–16:00"]);
  });

  it("a flexible schedule shows its weekly target", () => {
    renderWith({ schedule: { template: { name: "Esnek Ekip", isFlexible: true, weeklyTargetMinutes: 2250, days: [] } } });
    expect(document.querySelector('[data-slot="work-schedule"] [data-slot="card-content"]')?.textContent).toBe(
      "Esnek Ekip · esnek program (haftalık hedef 37sa 30dk)",
    );
  });

  it("leave: a missing balance is 0, no entitlement line, at most five requests, none at all", () => {
    const requests = Array.from({ length: 7 }, (_, i) => ({
      id: `lv${i}`, leaveTypeName: `İzin ${i}`, startDate: "2026-12-21", endDate: "2026-12-21", halfDay: false, status: "approved",
    }));
    const { unmount } = renderWith({ leave: { balance: null, suggestedAnnual: 0, requests } });
    const leave = () => document.querySelector<HTMLElement>('[data-slot="work-leave"]')!;
    expect(within(leave()).getByText("0 gün")).toBeTruthy();
    expect(leave().textContent).not.toContain("Yasal yıllık hakkın");
    expect(leave().querySelectorAll('[data-slot="work-leave-requests"] li')).toHaveLength(5);
    unmount();
    renderWith({ leave: { balance: 12, suggestedAnnual: 20, requests: [] } });
    expect(within(leave()).getByText("Henüz izin talebin yok.")).toBeTruthy();
    expect(within(leave()).getByText("Yasal yıllık hakkın: 20 gün (Md 53)")).toBeTruthy();
  });
});
