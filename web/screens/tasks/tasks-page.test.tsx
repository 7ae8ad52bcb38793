// The tasks page and the task detail against the fake server, in-process.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { act, renderHook, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { toast } from "sonner";
import { installFakeIpc, type FakeIpc } from "@/shell/bridge/ipc-fake";
import type { FakeBackend } from "../../../tools/fake-server/server.mjs";
import { colourTones, statusColour } from "@/ui";
import { TASK_STATUSES } from "@/contract/tasks";
import type { TaskListItem } from "@/tasks";
import { gridColumnsInWindow, renderScreen, withWideWindow } from "../test-support";
import { PageWidthProvider } from "@/ui/page-width";
import { startFakeBackend } from "../rpc-fake";
import { TaskDetailView, useElapsedSeconds } from "./task-detail";
import { TaskRow, TasksPage } from "./tasks-page";
import { formatElapsed } from "./task-formats";

const server = vi.hoisted(() => ({ backend: null as unknown as FakeBackend, token: "" }));
vi.mock("@/shell/bridge/http", () => ({ fetch: vi.fn() }));
vi.mock("sonner", () => ({ toast: { success: vi.fn(), error: vi.fn(), info: vi.fn(), warning: vi.fn() }, Toaster: () => null }));
vi.mock("@/session/rpc", async (original) =>
  (await import("../rpc-fake")).rpcModuleOver(await original<typeof import("@/session/rpc")>(), server),
);

beforeAll(() => {
  Element.prototype.hasPointerCapture ??= () => false;
  Element.prototype.releasePointerCapture ??= () => {};
  Element.prototype.scrollIntoView ??= () => {};
});

let backend: FakeBackend;
let ipc: FakeIpc;
beforeEach(async () => {
  ipc = installFakeIpc();
  backend = await startFakeBackend(server);
  vi.mocked(toast.success).mockClear();
  vi.mocked(toast.error).mockClear();
});
afterEach(() => {
  ipc.uninstall();
  vi.useRealTimers();
});

// Makes one procedure fail with a 500 while the others answer.
function failing(procedure: string) {
  const real = server.backend;
  const refusal = { json: { defined: false, code: "INTERNAL_SERVER_ERROR", status: 500, message: "Sunucu hatası" } };
  const refuse = () => new Response(JSON.stringify(refusal), { status: 500, headers: { "content-type": "application/json" } });
  server.backend = {
    ...real,
    fetch: (request: Request) =>
      new URL(request.url).pathname.endsWith(`/tasks/${procedure}`) ? Promise.resolve(refuse()) : real.fetch(request),
  } as FakeBackend;
  return () => {
    server.backend = real;
  };
}

const activeOfAyse = () =>
  backend.store.tasks.filter((task) => task.assignedTo === "usr_ayse" && !["done", "cancelled", "transferred"].includes(task.status));
const rows = () => screen.getAllByRole("button").filter((element) => element.dataset.slot === "task-row");
const listRequests = () =>
  backend.requests.filter((entry) => entry.path.endsWith("/tasks/list")).map((entry) => (entry.body as { json: unknown }).json);

describe("task rows", () => {
  const row = (fields: Partial<TaskListItem>): TaskListItem => ({
    id: "t1",
    title: "Afiş",
    status: "todo",
    priority: "medium",
    taskType: "design",
    dueDate: null,
    assignedTo: "usr_ayse",
    assigneeName: "Ayşe Yılmaz",
    projectId: null,
    projectName: null,
    ...fields,
  });

  it.each<[string, string, string]>([
    ["todo", "Yapılacak", colourTones.neutral],
    ["in_progress", "Devam Ediyor", colourTones.info],
    ["internal_review", "İç Onay", colourTones.warning],
    ["client_review", "Müşteri Onayı", colourTones.info],
    ["approved", "Onaylandı", colourTones.info],
    ["planned", "Planlandı", colourTones.neutral],
    ["shooting", "Çekiliyor", colourTones.info],
    ["wrapped", "Çekildi", colourTones.warning],
    ["transferred", "Aktarıldı", colourTones.purple],
    ["done", "Tamamlandı", colourTones.success],
    ["cancelled", "İptal Edildi", colourTones.destructive],
    ["on_hold_by_client", "On Hold By Client", statusColour("draft")],
  ])("status %s reads %s in its colours", (status, label, classes) => {
    const { container } = renderScreen(<TaskRow task={row({ status })} onOpen={() => {}} />);
    const badge = container.querySelector("[data-slot=task-status]")!;
    expect(badge.textContent).toBe(label);
    for (const cls of classes.split(" ")) expect(badge.classList).toContain(cls);
  });

  it("covers every status the server knows", () => {
    expect(TASK_STATUSES).toHaveLength(11);
  });

  const NOW = Date.parse("2026-12-16T09:00:00.000Z");
  it.each<[string, Partial<TaskListItem>, { struck: boolean; priority: string | null; overdue: boolean; meta: string }]>([
    ["a plain task", { projectName: "Moda Kafe Lansman" }, { struck: false, priority: "Orta", overdue: false, meta: "Yapılacak·Grafik Tasarım·Moda Kafe Lansman" }],
    ["a low priority: no badge", { priority: "low" }, { struck: false, priority: null, overdue: false, meta: "Yapılacak·Grafik Tasarım" }],
    ["a done task: struck through and dimmed", { status: "done" }, { struck: true, priority: "Orta", overdue: false, meta: "Tamamlandı·Grafik Tasarım" }],
    [
      "a due date that has passed: red and bold",
      { dueDate: "2026-12-16T08:59:00.000Z", priority: "urgent" },
      { struck: false, priority: "Acil", overdue: true, meta: "Yapılacak·Grafik Tasarım·16 Ara" },
    ],
    [
      "a done task past its date is not overdue",
      { dueDate: "2026-12-15T08:00:00.000Z", status: "done" },
      { struck: true, priority: "Orta", overdue: false, meta: "Tamamlandı·Grafik Tasarım·15 Ara" },
    ],
    ["a future date", { dueDate: "2026-12-17T08:00:00.000Z" }, { struck: false, priority: "Orta", overdue: false, meta: "Yapılacak·Grafik Tasarım·17 Ara" }],
  ])("%s", (_name, fields, expected) => {
    const { container } = renderScreen(<TaskRow task={row(fields)} onOpen={() => {}} now={NOW} />);
    const button = container.querySelector("[data-slot=task-row]")!;
    expect(button.classList.contains("opacity-60")).toBe(expected.struck);
    expect(container.querySelector("[data-slot=task-title]")!.classList.contains("line-through")).toBe(expected.struck);
    expect(container.querySelector("[data-slot=task-priority]")?.textContent ?? null).toBe(expected.priority);
    const due = container.querySelector("[data-slot=task-due]");
    expect(due?.hasAttribute("data-overdue") ?? false).toBe(expected.overdue);
    if (expected.overdue) expect(due!.classList).toContain("text-destructive");
    const meta = button.querySelector("[data-slot=task-status]")!.parentElement!.textContent!.replace(/\s/g, "");
    expect(meta).toBe(expected.meta.replace(/\s/g, ""));
  });
});

describe("tasks page", () => {
  it("lists the active tasks twenty a page and pages through them", async () => {
    const user = userEvent.setup();
    renderScreen(<TasksPage />);
    expect(screen.getByRole("heading", { name: "Aktif Görevler" })).toBeInTheDocument();
    expect(screen.getByText("Size atanmış ve yapabileceğiniz görevler")).toBeInTheDocument();
    await waitFor(() => expect(rows()).toHaveLength(20));
    const active = activeOfAyse();
    expect(active.length).toBeGreaterThan(100);
    expect(rows().map((row) => row.dataset.taskId)).toEqual(active.slice(0, 20).map((task) => task.id));
    expect(screen.getByText(`Toplam ${active.length} görev · 1-20 arası gösteriliyor`)).toBeInTheDocument();
    expect(listRequests()).toEqual([{ status: "all", page: 1, limit: 20 }]);

    await user.click(screen.getByRole("button", { name: "Sayfa 2" }));
    await waitFor(() => expect(rows()[0].dataset.taskId).toBe(active[20].id));
    expect(listRequests().at(-1)).toEqual({ status: "all", page: 2, limit: 20 });

    // Leaving a task returns to the same page, and the list is asked again.
    await user.click(rows()[3]);
    await user.click(await screen.findByRole("button", { name: "Görev listesine dön" }));
    await waitFor(() => expect(rows()[0].dataset.taskId).toBe(active[20].id));
    await waitFor(() => expect(listRequests().filter((input) => (input as { page: number }).page === 2)).toHaveLength(2));
  });

  it("a task opened from the list asks for that task alone", async () => {
    const user = userEvent.setup();
    const { client } = renderScreen(<TasksPage />);
    await waitFor(() => expect(rows()).toHaveLength(20));
    await waitFor(() => expect(client.isFetching()).toBe(0));
    const before = backend.requests.length;
    await user.click(rows()[0]);
    expect(await screen.findByText("Süre Takibi")).toBeInTheDocument();
    await waitFor(() => expect(client.isFetching()).toBe(0));
    expect(backend.requests.slice(before).map((entry) => entry.path.replace(/^.*\/rpc/, ""))).toEqual(["/tasks/getWithRelations"]);
  });

  it("marks the chosen page while it loads and brings the list to its top", async () => {
    const user = userEvent.setup();
    const scrolled = vi.spyOn(Element.prototype, "scrollIntoView");
    renderScreen(<TasksPage />);
    await waitFor(() => expect(rows()).toHaveLength(20));
    const active = activeOfAyse();

    // The server holds the answer for page 7 until the test lets it go.
    const real = server.backend;
    let answer!: () => void;
    const held = new Promise<void>((resolve) => (answer = resolve));
    server.backend = {
      ...real,
      fetch: async (request: Request) => {
        const body = await request.clone().text();
        if (new URL(request.url).pathname.endsWith("/tasks/list") && body.includes('"page":7')) await held;
        return real.fetch(request);
      },
    } as FakeBackend;

    await user.click(screen.getByRole("button", { name: "Sayfa 2" }));
    await waitFor(() => expect(rows()[0].dataset.taskId).toBe(active[20].id));
    // Step forward to page 6, whose pager offers page 7.
    for (let next = 3; next <= 6; next++) {
      await user.click(screen.getByRole("button", { name: "Sonraki sayfaya git" }));
      await waitFor(() => expect(screen.getByRole("button", { name: `Sayfa ${next}` })).toHaveAttribute("aria-current", "page"));
      await waitFor(() => expect(screen.getByRole("list")).not.toHaveAttribute("aria-busy"));
    }
    scrolled.mockClear();
    await user.click(screen.getByRole("button", { name: "Sayfa 7" }));
    expect(screen.getByRole("button", { name: "Sayfa 7" })).toHaveAttribute("aria-current", "page");
    expect(screen.getByRole("list")).toHaveAttribute("aria-busy", "true");
    expect(scrolled).toHaveBeenCalledWith({ block: "start" });
    expect(scrolled.mock.contexts[0]).toHaveAttribute("data-slot", "tasks-page");

    answer();
    await waitFor(() => expect(rows()[0].dataset.taskId).toBe(active[120].id));
    expect(screen.getByRole("list")).not.toHaveAttribute("aria-busy");
    expect(screen.getByRole("button", { name: "Sayfa 7" })).toHaveAttribute("aria-current", "page");
    server.backend = real;
  });

  it("with no tasks: the empty line; on failure: the error state, whose retry loads again", async () => {
    backend.store.tasks.splice(0);
    const restore = failing("list");
    const user = userEvent.setup();
    renderScreen(<TasksPage />);
    expect(await screen.findByRole("alert")).toHaveTextContent("İçerik yüklenemedi");
    expect(screen.queryByRole("navigation", { name: "Sayfalama" })).toBeNull();
    restore();
    await user.click(screen.getByRole("button", { name: "Tekrar Dene" }));
    expect(await screen.findByText("Aktif görev bulunmuyor")).toBeInTheDocument();
  });

  it("by keyboard: Enter opens the task with the focus on its heading, and the way back returns it to the row", async () => {
    const user = userEvent.setup();
    renderScreen(<TasksPage />);
    await waitFor(() => expect(rows()).toHaveLength(20));
    const chosen = rows()[2];
    const id = chosen.dataset.taskId!;
    const title = backend.store.tasks.find((task) => task.id === id)!.title;
    act(() => chosen.focus());
    await user.keyboard("{Enter}");
    const heading = await screen.findByRole("heading", { level: 1, name: title });
    await waitFor(() => expect(heading).toHaveFocus());

    await user.click(screen.getByRole("button", { name: "Görev listesine dön" }));
    await waitFor(() => expect(rows().length).toBeGreaterThan(0));
    expect(document.activeElement).toBe(rows().find((row) => row.dataset.taskId === id));
  });

  it("a task handed over by a link does not take the focus from where it is", async () => {
    renderScreen(<TasksPage initialTaskId="tsk_101" />);
    expect(await screen.findByRole("heading", { name: "Kadıköy çekimi ekipman listesi" })).not.toHaveFocus();
  });

  it("opens a handed-over task, tells the shell, and opens the same task again after going back", async () => {
    const user = userEvent.setup();
    const handled = vi.fn();
    const { rerender } = renderScreen(<TasksPage initialTaskId="tsk_101" onTaskIdHandled={handled} />);
    expect(await screen.findByRole("heading", { name: "Kadıköy çekimi ekipman listesi" })).toBeInTheDocument();
    expect(handled).toHaveBeenCalledTimes(1);
    // The shell clears its pending id.
    rerender(<TasksPage initialTaskId={null} onTaskIdHandled={handled} />);
    await user.click(screen.getByRole("button", { name: "Görev listesine dön" }));
    await waitFor(() => expect(rows().length).toBeGreaterThan(0));

    rerender(<TasksPage initialTaskId="tsk_101" onTaskIdHandled={handled} />);
    expect(await screen.findByRole("heading", { name: "Kadıköy çekimi ekipman listesi" })).toBeInTheDocument();
    expect(handled).toHaveBeenCalledTimes(2);

    // A link to another task while one is open.
    rerender(<TasksPage initialTaskId={null} onTaskIdHandled={handled} />);
    rerender(<TasksPage initialTaskId="tsk_103" onTaskIdHandled={handled} />);
    expect(await screen.findByRole("heading", { name: "Otel sezon açılışı basın bülteni" })).toBeInTheDocument();
  });
});

function detail(id: string) {
  const onBack = vi.fn();
  const rendered = renderScreen(<TaskDetailView taskId={id} onBack={onBack} />);
  return { ...rendered, onBack, user: userEvent.setup() };
}

const heading = (name: string) => screen.findByRole("heading", { name });
const field = (label: string) => screen.getByText(label, { selector: "p" }).parentElement!;

describe("task detail", () => {
  it("shows the fields, description, time tracking and files of the task", async () => {
    const { container } = detail("tsk_101");
    await heading("Kadıköy çekimi ekipman listesi");
    expect(screen.getByText("Genel · Semt Sesleri")).toBeInTheDocument();
    expect(within(field("Durum")).getByText("Devam Ediyor")).toBeInTheDocument();
    expect(within(field("Öncelik")).getByText("Yüksek")).toBeInTheDocument();
    expect(within(field("Atanan")).getByText("Ayşe Yılmaz")).toBeInTheDocument();
    expect(container.querySelector("[data-slot=task-description] p")!.textContent).toBe("Kamera, ışık ve ses ekipmanı.\nYedek bataryaları unutma.");

    const time = container.querySelector<HTMLElement>("[data-slot=task-time]")!;
    expect(within(time).getByText("Tahmini: 1 sa")).toBeInTheDocument();
    expect(within(time).getByText("1 sa 15 dk")).toBeInTheDocument();
    expect(within(time).getByText("Süre Aşıldı")).toBeInTheDocument();
    expect([...time.querySelectorAll("[data-slot=time-log]")].map((entry) => entry.textContent)).toEqual([
      "50 dkDepo sayımıAyşe Yılmaz",
      "25 dkKiralık lens listesiMehmet Demir",
    ]);

    const files = container.querySelector<HTMLElement>("[data-slot=task-files]")!;
    expect(within(files).getByText("Dosyalar (3)")).toBeInTheDocument();
    const links = [...files.querySelectorAll<HTMLAnchorElement>("a")];
    expect(links.map((link) => [link.getAttribute("target"), link.rel])).toEqual(Array(3).fill(["_blank", "noopener noreferrer"]));
    expect(links.map((link) => link.querySelector("[data-slot=media-cover]")!.getAttribute("data-state"))).toEqual([
      "available",
      "processing",
      "unavailable",
    ]);
    expect(links.map((link) => link.querySelector("span > span:last-child")!.textContent)).toEqual(["242.5 KB", "70.0 MB", "İşlenemedi"]);
    expect(screen.queryByText("Hava Durumu")).toBeNull();
  });

  describe("in a wide window with a narrower page area (a large zoom)", () => {
    withWideWindow();
    const columns = (grid: Element | null | undefined) => gridColumnsInWindow(grid!, window.innerWidth);

    it.each([
      [480, 2, 2, 1],
      [640, 2, 2, 2],
      [896, 4, 4, 2],
    ])("at a page width of %i: fields %i across, weather values %i, files %i", async (width, fields, weather, files) => {
      const inPage = (id: string) =>
        renderScreen(
          <PageWidthProvider value={width}>
            <TaskDetailView taskId={id} onBack={() => {}} />
          </PageWidthProvider>,
        );
      const withWeather = inPage("tsk_205");
      await heading("Kadıköy sokak röportajları");
      expect(columns(field("Durum").parentElement)).toBe(fields);
      expect(columns(screen.getByText("Sıcaklık: 14°C").parentElement)).toBe(weather);
      withWeather.unmount();

      const withFiles = inPage("tsk_101");
      await heading("Kadıköy çekimi ekipman listesi");
      expect(columns(withFiles.container.querySelector("[data-slot=task-file]")?.parentElement)).toBe(files);
    });
  });

  it("shows the weather snapshot with its drone verdict", async () => {
    const { container } = detail("tsk_205");
    await heading("Kadıköy sokak röportajları");
    const weather = container.querySelector<HTMLElement>("[data-slot=task-weather]")!;
    const verdict = weather.querySelector<HTMLElement>("[data-slot=drone-verdict]")!;
    expect(verdict.dataset.score).toBe("riskli");
    expect(verdict.classList).toContain("text-warning");
    expect(within(verdict).getByText("Riskli")).toBeInTheDocument();
    expect([...weather.querySelectorAll("li")].map((item) => item.textContent)).toEqual(["Rüzgâr 28 km/h", "Öğleden sonra bulut artıyor"]);
    for (const text of ["Sıcaklık: 14°C", "Rüzgar: 28 km/h", "Nem: %71", "Bulut: %55"]) expect(within(weather).getByText(text)).toBeInTheDocument();
    expect(within(field("Bitiş Tarihi")).getByText(/\d{4}/)).toBeInTheDocument();
    expect(screen.getByText("Kadıköy İskele")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Çekime Başla" })).toBeInTheDocument();
  });

  it("somebody else's task without the approval right: no action bar and no timer button", async () => {
    const { container } = detail("tsk_203");
    await heading("Anadolu Lezzetleri menü fotoğrafları");
    expect(container.querySelector("[data-slot=task-action-bar]")).toBeNull();
    expect(screen.queryByRole("button", { name: "Sayaç Başlat" })).toBeNull();
    expect(within(field("Bitiş Tarihi")).getByText(/\d{4}/).className).toContain("text-destructive");
  });

  it("an ad plan offers the web panel instead of buttons", async () => {
    const plan = backend.store.tasks.find((task) => task.taskType === "ad_plan" && task.assignedTo === "usr_ayse")!;
    const { user } = detail(plan.id);
    await heading(plan.title);
    expect(screen.getByText("Reklam planı web panelinden teslim edilir ve onaylanır.")).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Web'de Aç" }));
    await waitFor(() =>
      expect(ipc.invokes).toContainEqual({ cmd: "open_url_in_browser", args: { url: `https://app.example.test/dashboard/tasks/${plan.id}` } }),
    );
  });

  it("a status change shows at once and stays; a refused one puts the old status back", async () => {
    const { user } = detail("tsk_104");
    await heading("Haftalık içerik planlama toplantısı");
    await user.click(screen.getByRole("button", { name: "Başla" }));
    await waitFor(() => expect(within(field("Durum")).getByText("Devam Ediyor")).toBeInTheDocument());
    expect(backend.store.findTask("tsk_104")!.status).toBe("in_progress");
    expect(toast.success).toHaveBeenCalledWith('Durum "Devam Ediyor" olarak güncellendi');

    backend.store.findTask("tsk_104")!.status = "todo";
    const restore = failing("updateStatus");
    const second = detail("tsk_105");
    await heading("Afiş için ürün metinleri");
    await second.user.click(within(second.container).getByRole("button", { name: "Başla" }));
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith("Durum değiştirilemedi", { description: "Sunucu hatası" }));
    expect(within(second.container).getAllByText("Yapılacak").length).toBeGreaterThan(0);
    expect(backend.store.findTask("tsk_105")!.status).toBe("todo");
    restore();
  });

  it("starts and stops the timer, with the timer events", async () => {
    // The server's clock stands still, so the stop counts 0 minutes however
    // long the steps between the two clicks take on a loaded machine.
    const now = Date.now();
    backend = await startFakeBackend(server, { now: () => now });
    const { user, container } = detail("tsk_101");
    await heading("Kadıköy çekimi ekipman listesi");
    await user.click(screen.getByRole("button", { name: "Sayaç Başlat" }));
    const running = await waitFor(() => container.querySelector("[data-slot=running-timer]")!);
    expect(running.textContent).toMatch(/^\d\d:\d\d:\d\d$/);
    const log = backend.store.findTask("tsk_101")!.timeLogs.find((entry) => entry.isRunning)!;
    expect(log.userId).toBe("usr_ayse");
    expect(ipc.emits).toContainEqual({ event: "timer-started", payload: {} });
    expect(toast.success).toHaveBeenCalledWith("Sayaç başlatıldı");

    await user.click(screen.getByRole("button", { name: "Durdur" }));
    await waitFor(() => expect(container.querySelector("[data-slot=running-timer]")).toBeNull());
    expect(backend.store.findTask("tsk_101")!.timeLogs.find((entry) => entry.id === log.id)!.isRunning).toBe(false);
    expect(ipc.emits).toContainEqual({ event: "timer-stopped", payload: {} });
    expect(toast.success).toHaveBeenCalledWith("Sayaç durduruldu — 0 dk");
    expect(screen.getByRole("button", { name: "Sayaç Başlat" })).toBeInTheDocument();
  });

  it("records an internal review decision from the action bar and shows the new status", async () => {
    const { user } = detail("tsk_103");
    await heading("Otel sezon açılışı basın bülteni");
    await user.click(screen.getByRole("button", { name: "Karar Ver" }));
    const dialog = await screen.findByRole("dialog");
    await user.click(within(dialog).getByRole("button", { name: /^5 / }));
    await user.click(within(dialog).getByRole("button", { name: "Müşteriye Gönder" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    await waitFor(() => expect(within(field("Durum")).getByText("Müşteri Onayı")).toBeInTheDocument());
    expect(backend.store.findTask("tsk_103")!.reviews.map((review) => review.input)).toEqual([
      { id: "tsk_103", versionId: "ver_9", qualityScore: 5, exit: { kind: "send_to_customer" } },
    ]);
  });
});

describe("timer display", () => {
  it("starts at the whole seconds since the start and counts up each second", () => {
    vi.useFakeTimers({ now: Date.parse("2026-12-16T09:02:05.000Z") });
    const log = { id: "log_1", startedAt: "2026-12-16T08:00:00.000Z" };
    const { result, rerender } = renderHook(({ running }) => useElapsedSeconds(running), { initialProps: { running: log as typeof log | null } });
    expect(formatElapsed(result.current[0])).toBe("01:02:05");
    act(() => vi.advanceTimersByTime(1000));
    expect(formatElapsed(result.current[0])).toBe("01:02:06");
    act(() => vi.advanceTimersByTime(2000));
    expect(formatElapsed(result.current[0])).toBe("01:02:08");
    // Without a running log the interval stops.
    rerender({ running: null });
    act(() => result.current[1](0));
    act(() => vi.advanceTimersByTime(5000));
    expect(result.current[0]).toBe(0);
  });
});

describe("comments", () => {
  const box = () => screen.getByRole("textbox", { name: "Yorum yazın" });
  const sendButton = () => screen.getByRole("button", { name: "Yorumu gönder" });

  it("sends with Enter, trimmed and internal, and empties the field; blanks cannot be sent", async () => {
    const { user } = detail("tsk_101");
    await heading("Kadıköy çekimi ekipman listesi");
    expect(screen.getByText("Henüz yorum yok")).toBeInTheDocument();
    expect(screen.queryByRole("checkbox", { name: "Partnere görünür" })).toBeNull();
    await user.type(box(), "   ");
    expect(sendButton()).toBeDisabled();
    await user.type(box(), "{Enter}");
    await user.clear(box());
    await user.type(box(), "  Lensler hazır{Shift>}{Enter}{/Shift}yarın teslim  ");
    await user.type(box(), "{Enter}");
    await waitFor(() => expect(screen.getByText("Yorumlar (1)")).toBeInTheDocument());
    expect(box()).toHaveValue("");
    const stored = backend.store.findTask("tsk_101")!.comments;
    expect(stored.map(({ comment, audience, userName }) => ({ comment, audience, userName }))).toEqual([
      { comment: "Lensler hazır\nyarın teslim", audience: "internal", userName: "Ayşe Yılmaz" },
    ]);
    expect(screen.getByText("Ayşe Yılmaz", { selector: "span.font-medium" })).toBeInTheDocument();
  });

  it("a failed send keeps the draft and tells why", async () => {
    const { user } = detail("tsk_101");
    await heading("Kadıköy çekimi ekipman listesi");
    const restore = failing("addComment");
    await user.type(box(), "Kaybolmaması gereken not");
    await user.click(sendButton());
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith("Yorum gönderilemedi", { description: "Sunucu hatası" }));
    expect(box()).toHaveValue("Kaybolmaması gereken not");
    expect(sendButton()).toBeEnabled();
    restore();
  });

  it("with a partner assigned: the box makes the comment visible to the partner, then unticks", async () => {
    const shared = backend.store.tasks.find((task) => task.assignedExternalProfileId && task.assignedTo === "usr_ayse")!;
    const { user } = detail(shared.id);
    await heading(shared.title);
    const before = shared.comments.length;
    await user.click(screen.getByRole("checkbox", { name: "Partnere görünür" }));
    await user.type(box(), "Partner için not{Enter}");
    await waitFor(() => expect(shared.comments).toHaveLength(before + 1));
    expect(shared.comments.at(-1)!.audience).toBe("partner");
    await waitFor(() => expect(screen.getByRole("checkbox", { name: "Partnere görünür" })).not.toBeChecked());
    expect(await screen.findByText("Partnere görünür", { selector: "[data-slot=badge]" })).toBeInTheDocument();
  });
});
