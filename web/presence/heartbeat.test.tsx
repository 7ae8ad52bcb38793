// Whether a moment lies inside the working schedule, on Istanbul's clock
// whatever the computer's zone, and the heartbeat that reports only then.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import * as React from "react";
import { renderHook, waitFor } from "@testing-library/react";
import { QueryClientProvider, type QueryClient } from "@tanstack/react-query";
import { installFakeIpc, type FakeIpc } from "@/shell/bridge/ipc-fake";
import { AuthContext, type AuthContextValue } from "@/session/use-auth";
import type { Schedule } from "@/contract/work-hours";
import { queryUtils } from "@/session/query-utils";
import type { FakeBackend } from "../../tools/fake-server/server.mjs";
import { startFakeBackend } from "../screens/rpc-fake";
import { testAuth, testQueryClient } from "../screens/test-support";
import { isInWorkSchedule, minutesOfDay, sendPresenceHeartbeat, usePresenceHeartbeat } from "./heartbeat";

const server = vi.hoisted(() => ({ backend: null as unknown as FakeBackend, token: "" }));
vi.mock("@/shell/bridge/http", () => ({ fetch: vi.fn() }));
vi.mock("@/session/rpc", async (original) => (await import("../screens/rpc-fake")).rpcModuleOver(await original(), server));

// An instant given as Istanbul wall-clock time (UTC+3 all year since 2016).
function istanbul(date: string, time: string): Date {
  return new Date(`${date}T${time}:00+03:00`);
}

// 14 December 2026 is a Monday.
const MON = "2026-12-14";
const WED = "2026-12-16";
const THU = "2026-12-17";
const SAT = "2026-12-19";
const SUN = "2026-12-20";

const officeDays: Schedule = {
  template: {
    name: "Ofis",
    isFlexible: false,
    weeklyTargetMinutes: 540,
    days: [{ weekday: 3, start: "09:00", end: "18:00", breakMinutes: 60 }],
  },
};
const flexible: Schedule = { template: { name: "Esnek", isFlexible: true, weeklyTargetMinutes: 2400, days: [] } };

describe("minutesOfDay", () => {
  it.each([
    ["09:00", 540],
    ["18:30", 1110],
    ["00:00", 0],
    ["7", 420],
    ["", 0],
  ])("%j is minute %i", (text, minutes) => expect(minutesOfDay(text)).toBe(minutes));
});

describe("isInWorkSchedule", () => {
  it.each([
    ["no template, Monday 07:59", { template: null }, istanbul(MON, "07:59"), false],
    ["no template, Monday 08:00", { template: null }, istanbul(MON, "08:00"), true],
    ["no template, Monday 19:59", { template: null }, istanbul(MON, "19:59"), true],
    ["no template, Monday 20:00", { template: null }, istanbul(MON, "20:00"), false],
    ["no template, Saturday 10:00", { template: null }, istanbul(SAT, "10:00"), true],
    ["no template, Sunday 12:00", { template: null }, istanbul(SUN, "12:00"), false],
    ["no schedule data yet, Monday 10:00", undefined, istanbul(MON, "10:00"), true],
    ["flexible, Monday 07:59", flexible, istanbul(MON, "07:59"), false],
    ["flexible, Monday 08:00", flexible, istanbul(MON, "08:00"), true],
    ["flexible, Monday 20:00", flexible, istanbul(MON, "20:00"), false],
    ["flexible, Sunday 10:00", flexible, istanbul(SUN, "10:00"), false],
    ["template, Wednesday 08:59", officeDays, istanbul(WED, "08:59"), false],
    ["template, Wednesday 09:00", officeDays, istanbul(WED, "09:00"), true],
    ["template, Wednesday 17:59", officeDays, istanbul(WED, "17:59"), true],
    ["template, Wednesday 18:00", officeDays, istanbul(WED, "18:00"), false],
    ["template, Thursday without an entry", officeDays, istanbul(THU, "10:00"), false],
  ] as Array<[string, Schedule | undefined, Date, boolean]>)("%s", (_name, schedule, at, inside) => {
    expect(isInWorkSchedule(schedule, at)).toBe(inside);
  });

  // Near midnight the UTC date and the Istanbul date differ by a day.
  it.each([
    // Sunday 21:30 UTC is Monday 00:30 in Istanbul: Monday, but before 08:00.
    ["Sunday 21:30 UTC", Date.UTC(2026, 11, 20, 21, 30), { template: null }, false],
    // Sunday 05:00 UTC is Sunday 08:00 in Istanbul: still Sunday.
    ["Sunday 05:00 UTC", Date.UTC(2026, 11, 20, 5, 0), { template: null }, false],
    // Monday 05:00 UTC is 08:00 in Istanbul: inside, though UTC says 05:00.
    ["Monday 05:00 UTC", Date.UTC(2026, 11, 14, 5, 0), { template: null }, true],
    // Saturday 16:59 UTC is 19:59 in Istanbul, 17:00 UTC is 20:00.
    ["Saturday 16:59 UTC", Date.UTC(2026, 11, 19, 16, 59), { template: null }, true],
    ["Saturday 17:00 UTC", Date.UTC(2026, 11, 19, 17, 0), { template: null }, false],
    // A night shift on Tuesday 22:00-23:59 Istanbul is 19:00-20:59 UTC on Tuesday.
    ["Tuesday 20:30 UTC on a late shift", Date.UTC(2026, 11, 15, 20, 30), lateShift(2), true],
    // Wednesday 21:30 UTC is Thursday 00:30 in Istanbul: Thursday has no entry.
    ["Wednesday 21:30 UTC, Thursday in Istanbul", Date.UTC(2026, 11, 16, 21, 30), officeDays, false],
  ] as Array<[string, number, Schedule, boolean]>)("%s", (_name, instant, schedule, inside) => {
    expect(isInWorkSchedule(schedule, instant)).toBe(inside);
  });
});

function lateShift(weekday: number): Schedule {
  return { template: { name: "Gece", isFlexible: false, weeklyTargetMinutes: 120, days: [{ weekday, start: "22:00", end: "23:59", breakMinutes: 0 }] } };
}

describe("the heartbeat", () => {
  let ipc: FakeIpc;
  let client: QueryClient;

  beforeEach(async () => {
    ipc = installFakeIpc({ handlers: { get_idle_seconds: () => 42 } });
    client = testQueryClient();
    await startFakeBackend(server);
  });
  afterEach(() => {
    ipc.uninstall();
    client.clear();
    vi.useRealTimers();
  });

  const reports = () => server.backend.requests.filter((entry) => entry.path === "/api/rpc/presence/report");
  const idleQueries = () => ipc.invokes.filter((call) => call.cmd === "get_idle_seconds").length;

  it.each([
    ["inside the schedule", 1, istanbul(WED, "10:00")],
    ["outside the schedule", 0, istanbul(WED, "19:00")],
  ] as const)("%s: reports %i time(s)", async (_name, expected, now) => {
    await expect(sendPresenceHeartbeat(officeDays, now)).resolves.toBe(expected === 1);
    expect(idleQueries()).toBe(expected);
    expect(reports().map((entry) => entry.body)).toEqual(expected ? [{ json: { idleSeconds: 42 } }] : []);
  });

  it("ignores a failed idle query or report", async () => {
    ipc.handle("get_idle_seconds", () => Promise.reject("no display"));
    await expect(sendPresenceHeartbeat(officeDays, istanbul(WED, "10:00"))).resolves.toBe(false);
    ipc.handle("get_idle_seconds", () => 5);
    server.token = "";
    await expect(sendPresenceHeartbeat(officeDays, istanbul(WED, "10:00"))).resolves.toBe(false);
    expect(reports().map((entry) => entry.status)).toEqual([401]);
  });

  function wrapperFor(auth: AuthContextValue) {
    return ({ children }: { children: React.ReactNode }) => (
      <AuthContext.Provider value={auth}>
        <QueryClientProvider client={client}>{children}</QueryClientProvider>
      </AuthContext.Provider>
    );
  }

  it("reports on each tick while signed in, by the server's schedule", async () => {
    // The fake's office schedule runs 09:00-18:00 on weekdays.
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(istanbul(WED, "11:15"));
    await startFakeBackend(server, { expiresIn: 24 * 60 * 60 });
    renderHook(() => usePresenceHeartbeat(), { wrapper: wrapperFor(testAuth()) });
    await waitFor(() => expect(client.getQueryData(queryUtils.workHours.mySchedule.queryKey())).toBeTruthy());
    ipc.fire("trigger-presence-heartbeat");
    await waitFor(() => expect(reports()).toHaveLength(1));
    vi.setSystemTime(istanbul(WED, "18:30"));
    ipc.fire("trigger-presence-heartbeat");
    ipc.fire("trigger-presence-heartbeat");
    vi.setSystemTime(istanbul(WED, "17:59"));
    ipc.fire("trigger-presence-heartbeat");
    await waitFor(() => expect(reports()).toHaveLength(2));
    expect(idleQueries()).toBe(2);
    expect(reports().map((entry) => entry.status)).toEqual([200, 200]);
  });

  it("sends nothing while signed out", async () => {
    renderHook(() => usePresenceHeartbeat(), { wrapper: wrapperFor(testAuth({ authenticated: false, token: null })) });
    ipc.fire("trigger-presence-heartbeat");
    await Promise.resolve();
    expect(idleQueries()).toBe(0);
    expect(server.backend.requests).toEqual([]);
  });
});
