import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { screen, waitFor, within } from "@testing-library/react";
import type { FakeBackend } from "../../../tools/fake-server/server.mjs";
import type { TaskListItem } from "@/tasks";
import { renderScreen, testAuth } from "../test-support";
import { startFakeBackend } from "../rpc-fake";
import { greeting, isOverdue, summarise } from "./dashboard-summary";
import { DEFAULT_SETTINGS } from "@/session/use-auth";

const server = vi.hoisted(() => ({ backend: null as unknown as FakeBackend, token: "" }));
vi.mock("@/shell/bridge/http", () => ({ fetch: vi.fn() }));
vi.mock("@/session/rpc", async (original) =>
  (await import("../rpc-fake")).rpcModuleOver(await original<typeof import("@/session/rpc")>(), server),
);
const { DashboardPage } = await import("./dashboard-page");

describe("greeting", () => {
  // Istanbul is three hours ahead of UTC all year.
  it.each([
    ["2026-12-15T07:59:00Z", "Günaydın"], // 10:59
    ["2026-12-15T08:00:00Z", "İyi günler"], // 11:00
    ["2026-12-15T14:59:00Z", "İyi günler"], // 17:59
    ["2026-12-15T15:00:00Z", "İyi akşamlar"], // 18:00
    ["2026-12-15T18:59:00Z", "İyi akşamlar"], // 21:59
    ["2026-12-15T19:00:00Z", "İyi geceler"], // 22:00
    ["2026-12-14T21:00:00Z", "İyi geceler"], // 00:00
    ["2026-12-15T01:59:00Z", "İyi geceler"], // 04:59
    ["2026-12-15T02:00:00Z", "Günaydın"], // 05:00
  ])("at %s it is %s", (instant, expected) => {
    expect(greeting(new Date(instant))).toBe(expected);
  });
});

let rowCounter = 0;
function row(fields: Partial<TaskListItem> = {}): TaskListItem {
  rowCounter += 1;
  return {
    id: `t${rowCounter}`,
    title: `Görev ${rowCounter}`,
    status: "todo",
    priority: "medium",
    taskType: "general",
    dueDate: null,
    assignedTo: "usr_ayse",
    assigneeName: "Ayşe Yılmaz",
    projectId: null,
    projectName: null,
    ...fields,
  };
}
const many = (n: number, fields: Partial<TaskListItem>) => Array.from({ length: n }, () => row(fields));

describe("summarise", () => {
  it.each<[string, TaskListItem[], TaskListItem[], (urgent: TaskListItem[], high: TaskListItem[]) => TaskListItem[]]>([
    ["seven urgent and three high: the first five urgent", many(7, { priority: "urgent" }), many(3, { priority: "high" }), (u) => u.slice(0, 5)],
    [
      "two urgent, one done, and three high: one urgent then the three high",
      [row({ priority: "urgent" }), row({ priority: "urgent", status: "done" })],
      many(3, { priority: "high" }),
      (u, h) => [u[0], ...h],
    ],
    ["nothing pressing", [], [], () => []],
  ])("pressing tasks: %s", (_name, urgent, high, expected) => {
    const summary = summarise({ items: [], meta: { total: 0 } }, urgent, high, undefined);
    expect(summary.pressing.map((task) => task.id)).toEqual(expected(urgent, high).map((task) => task.id));
  });

  it("coming due: not done, with a due date, earliest first, at most five, overdue included", () => {
    const items = [
      row({ id: "late", dueDate: "2026-12-20T10:00:00.000Z" }),
      row({ id: "none" }),
      row({ id: "past", dueDate: "2026-12-01T10:00:00.000Z" }),
      row({ id: "closed", dueDate: "2026-12-02T10:00:00.000Z", status: "done" }),
      row({ id: "d16", dueDate: "2026-12-16T10:00:00.000Z" }),
      row({ id: "d17", dueDate: "2026-12-17T10:00:00.000Z" }),
      row({ id: "d18", dueDate: "2026-12-18T10:00:00.000Z" }),
      row({ id: "d19", dueDate: "2026-12-19T10:00:00.000Z" }),
    ];
    const summary = summarise({ items, meta: { total: 8 } }, [], [], { doneToday: 2, overdue: 1 });
    expect(summary.comingDue.map((task) => task.id)).toEqual(["past", "d16", "d17", "d18", "d19"]);
    expect([summary.activeCount, summary.doneToday, summary.overdue]).toEqual([8, 2, 1]);
  });

  it.each([
    ["only tasks without due dates", many(3, {})],
    ["only done ones", many(3, { status: "done", dueDate: "2026-12-16T10:00:00.000Z" })],
  ])("no coming-due tasks with %s", (_name, items) => {
    expect(summarise({ items, meta: { total: 3 } }, [], [], undefined).comingDue).toEqual([]);
  });

  it("missing statistics count as 0", () => {
    const summary = summarise({ items: [], meta: { total: 4 } }, [], [], undefined);
    expect([summary.doneToday, summary.overdue]).toEqual([0, 0]);
  });

  it.each<[string, Partial<TaskListItem>, boolean]>([
    ["a past due date", { dueDate: "2026-12-15T08:59:00.000Z" }, true],
    ["a future due date", { dueDate: "2026-12-15T09:01:00.000Z" }, false],
    ["a past due date on a done task", { dueDate: "2026-12-15T08:59:00.000Z", status: "done" }, false],
    ["no due date", {}, false],
  ])("overdue: %s", (_name, fields, expected) => {
    expect(isOverdue(row(fields), Date.parse("2026-12-15T09:00:00.000Z"))).toBe(expected);
  });
});

function counter(name: string) {
  return within(screen.getByRole("group", { name })).queryByText(/^\d+$/)?.textContent;
}

describe("DashboardPage", () => {
  let backend: FakeBackend;
  beforeEach(async () => {
    backend = await startFakeBackend(server);
  });
  afterEach(() => vi.restoreAllMocks());

  it("greets by name and shows the counters, pressing tasks and due dates of the store", async () => {
    renderScreen(<DashboardPage />);
    expect(await screen.findByText("Öncelikli Görevler")).toBeTruthy();
    expect(screen.getByRole("heading", { level: 1 }).textContent).toMatch(/, Ayşe Yılmaz$/);
    expect(screen.getByText("Orvesta masaüstü uygulamasına hoş geldiniz.")).toBeTruthy();
    const active = backend.store.tasks.filter(
      (task) => task.assignedTo === "usr_ayse" && !["done", "cancelled", "transferred"].includes(task.status),
    );
    await waitFor(() => expect(counter("Aktif Görevler")).toBe(String(active.length)));
    expect(screen.getByText("Yaklaşan Bitiş Tarihleri")).toBeTruthy();
    expect(screen.queryByText("Henüz görev bulunmuyor")).toBeNull();
  });

  it("with no tasks at all: zero counters and the empty card; a nameless user is Kullanıcı", async () => {
    backend.store.tasks.splice(0);
    renderScreen(<DashboardPage />, { auth: testAuth({ settings: { ...DEFAULT_SETTINGS, user_name: "" } }) });
    expect(await screen.findByText("Henüz görev bulunmuyor")).toBeTruthy();
    expect(screen.getByText("Web panelinden görev oluşturduğunuzda burada görünecek.")).toBeTruthy();
    expect(screen.getByRole("heading", { level: 1 }).textContent).toMatch(/, Kullanıcı$/);
    expect(["Aktif Görevler", "Tamamlanan", "Geciken"].map(counter)).toEqual(["0", "0", "0"]);
    expect(screen.queryByText("Öncelikli Görevler")).toBeNull();
  });

  it("tasks done today but none active: no empty card", async () => {
    for (const task of backend.store.tasks) if (task.assignedTo === "usr_ayse") Object.assign(task, { status: "done", completedAt: new Date() });
    renderScreen(<DashboardPage />);
    await waitFor(() => expect(Number(counter("Tamamlanan"))).toBeGreaterThan(0));
    expect(counter("Aktif Görevler")).toBe("0");
    expect(screen.queryByText("Henüz görev bulunmuyor")).toBeNull();
  });

  it("failing statistics leave done-today and overdue at 0", async () => {
    const real = backend;
    server.backend = {
      ...real,
      fetch: (request: Request) =>
        new URL(request.url).pathname.endsWith("/tasks/stats") ? Promise.resolve(new Response("boom", { status: 500 })) : real.fetch(request),
    } as FakeBackend;
    renderScreen(<DashboardPage />);
    await waitFor(() => expect(Number(counter("Aktif Görevler"))).toBeGreaterThan(0));
    expect([counter("Tamamlanan"), counter("Geciken")]).toEqual(["0", "0"]);
  });
});

describe("DashboardPage across the Istanbul day boundary", () => {
  // 00:30 on 16 December in Istanbul, still the 15th in UTC.
  const NOW = Date.parse("2026-12-15T21:30:00.000Z");
  let backend: FakeBackend;
  beforeEach(async () => {
    vi.useFakeTimers({ toFake: ["Date"], now: NOW });
    backend = await startFakeBackend(server, { now: () => NOW });
    const mine = backend.store.tasks.filter((task) => task.assignedTo === "usr_ayse");
    for (const task of backend.store.tasks) {
      if (task.assignedTo !== "usr_ayse") continue;
      // Nothing else is due or was done: only the arranged tasks count.
      Object.assign(task, { dueDate: null, completedAt: null, status: task.status === "done" ? "cancelled" : task.status });
    }
    const arrange = (task: (typeof mine)[number], fields: Partial<(typeof mine)[number]>) =>
      Object.assign(task, { status: "in_progress", priority: "medium", ...fields });
    // The first of her tasks in the store, so the first page of the list holds them.
    arrange(mine[0], { id: "late_evening", dueDate: new Date("2026-12-15T20:59:00.000Z") }); // 23:59 on the 15th
    arrange(mine[1], { id: "midnight", dueDate: new Date("2026-12-15T21:00:00.000Z") }); // 00:00 on the 16th
    arrange(mine[2], { id: "tonight", dueDate: new Date("2026-12-15T22:00:00.000Z") }); // 01:00 on the 16th
    arrange(mine[3], { id: "done_today", status: "done", completedAt: new Date("2026-12-15T21:05:00.000Z") });
    arrange(mine[4], { id: "done_yesterday", status: "done", completedAt: new Date("2026-12-15T20:55:00.000Z") });
  });
  afterEach(() => vi.useRealTimers());

  it("dates by the Istanbul day, overdue by the instant, done today by the Istanbul day", async () => {
    const { container } = renderScreen(<DashboardPage />);
    await screen.findByText("Yaklaşan Bitiş Tarihleri");
    const due = [...container.querySelectorAll("[data-slot=coming-due] li")].map((row) => [
      row.querySelector("span")!.textContent,
      row.querySelector("span")!.hasAttribute("data-overdue"),
    ]);
    expect(due).toEqual([
      ["15 Ara", true],
      ["16 Ara", true],
      ["16 Ara", false],
    ]);
    await waitFor(() => expect(counter("Tamamlanan")).toBe("1"));
    expect(counter("Geciken")).toBe("2");
  });
});
