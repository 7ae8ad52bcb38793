// The page's state hook against a fake bridge and the fake server.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, render, renderHook, waitFor } from "@testing-library/react";
import { QueryClient } from "@tanstack/react-query";
import { toast } from "sonner";
import { installFakeIpc, type FakeIpc } from "@/shell/bridge/ipc-fake";
import { PageSlot } from "@/shell/frame/page-slot";
import type { AppSettings } from "@/session/native-types";
import type { FakeBackend } from "../../tools/fake-server/server.mjs";
import { plainQueryClient, startFakeBackend } from "@/screens/rpc-fake";
import { getCopySourceVolume, handleCopyVolumeUnmounted, setCopySourceVolume, useCopyVolumeGuard } from "./copy-volume";
import { useMediaIngest, type MediaIngest } from "./use-media-ingest";
import { ARCHIVE, BASE_FOLDER, CARD, ROOT, Providers, authValue, cardFiles, copyResult, serveCard, type Card } from "./test-support";

const server = vi.hoisted(() => ({ backend: null as unknown as FakeBackend, token: "" }));

vi.mock("@/shell/bridge/http", () => ({ fetch: vi.fn() }));
vi.mock("sonner", () => ({ toast: { success: vi.fn(), error: vi.fn(), info: vi.fn(), warning: vi.fn() }, Toaster: () => null }));
vi.mock("@/session/rpc", async (importOriginal) =>
  (await import("@/screens/rpc-fake")).rpcModuleOver(await importOriginal<typeof import("@/session/rpc")>(), server),
);

let ipc: FakeIpc;
let card: Card;
let queryClient: QueryClient;

function toasts(kind: "success" | "error" | "info" | "warning") {
  return vi.mocked(toast[kind]).mock.calls.map(([title, options]) =>
    (options as { description?: string } | undefined)?.description === undefined ? [title] : [title, (options as { description: string }).description],
  );
}

function allToasts() {
  return (["success", "error", "info", "warning"] as const).flatMap((kind) => toasts(kind).map((entry) => [kind, ...entry]));
}

function invoked(cmd: string) {
  return ipc.invokes.filter((entry) => entry.cmd === cmd).map((entry) => entry.args);
}

function renderIngest(settings: Partial<AppSettings> = {}) {
  const auth = authValue(settings);
  return renderHook(() => useMediaIngest(), {
    wrapper: ({ children }) => (
      <Providers client={queryClient} auth={auth}>
        {children}
      </Providers>
    ),
  });
}

type Hook = { current: MediaIngest };

async function pickCard(result: Hook) {
  await waitFor(() => expect(result.current.volumes).toHaveLength(card.volumes.length));
  await act(() => result.current.handleVolumeChange(CARD.path));
  await waitFor(() => expect(result.current.allFiles).toHaveLength(card.files.length));
}

async function shootsLoaded(result: Hook) {
  await waitFor(() => expect(result.current.shootTasks.length).toBeGreaterThan(0));
}

// Two assignments to two wrapped shoots: files 0–2 and 3–5.
async function assignTwo(result: Hook) {
  await shootsLoaded(result);
  act(() => result.current.handleAssignmentTaskSelect(0, "tsk_201"));
  act(() => result.current.handleFileClick(0));
  act(() => result.current.handleFileClick(2));
  act(() => result.current.addAssignment());
  act(() => result.current.handleAssignmentTaskSelect(1, "tsk_202"));
  act(() => result.current.handleFileClick(3));
  act(() => result.current.handleFileClick(5));
}

beforeEach(async () => {
  ipc = installFakeIpc();
  card = {
    volumes: [CARD, ARCHIVE],
    roots: [ROOT],
    files: cardFiles(),
    free: 10 ** 12,
    copy: () => [copyResult({ total_files: 3, bytes_transferred: 3000 }), copyResult({ total_files: 3, bytes_transferred: 3000 })],
    confirm: true,
  };
  serveCard(ipc, card);
  await startFakeBackend(server);
  queryClient = plainQueryClient();
  for (const kind of ["success", "error", "info", "warning"] as const) vi.mocked(toast[kind]).mockClear();
  setCopySourceVolume(null);
});

afterEach(() => {
  ipc.uninstall();
  queryClient.clear();
});

describe("choosing a card", () => {
  it("with one media root lists its files and starts one empty assignment", async () => {
    const { result } = renderIngest();
    await pickCard(result);
    expect(result.current.selectedMediaRoot).toEqual(ROOT);
    expect(result.current.assignments).toEqual([
      { taskId: null, customerName: "", taskTitle: "", dueDate: null, startIndex: null, endIndex: null },
    ]);
    expect(result.current.sourceVolumes.map((v) => v.path)).toEqual([CARD.path]);
    expect(result.current.destinationVolume?.path).toBe(ARCHIVE.path);
    expect(result.current.getSDCardName()).toBe("CANON_R6");
  });

  it("with two roots waits for a choice", async () => {
    card.roots = [ROOT, { ...ROOT, path: `${CARD.path}/PRIVATE/M4ROOT/CLIP`, camera_type: "Sony Video" }];
    const { result } = renderIngest();
    await waitFor(() => expect(result.current.volumes).toHaveLength(2));
    await act(() => result.current.handleVolumeChange(CARD.path));
    expect(result.current.mediaRoots).toHaveLength(2);
    expect(result.current.allFiles).toEqual([]);
    expect(invoked("list_media_files")).toEqual([]);
  });

  it("drops the answer of an older choice", async () => {
    const other = { ...CARD, name: "SONY", label: "SONY", path: "/media/ayse/SONY" };
    card.volumes = [CARD, other, ARCHIVE];
    let release!: () => void;
    ipc.handle("detect_media_roots", (args) =>
      args.volumePath === CARD.path ? new Promise((resolve) => (release = () => resolve([ROOT]))) : [],
    );
    const { result } = renderIngest();
    await waitFor(() => expect(result.current.volumes).toHaveLength(3));
    let first!: Promise<void>;
    act(() => void (first = result.current.handleVolumeChange(CARD.path)));
    await act(() => result.current.handleVolumeChange(other.path));
    await act(async () => {
      release();
      await first;
    });
    expect(result.current.selectedVolume).toBe(other.path);
    expect(result.current.mediaRoots).toEqual([]);
    expect(result.current.allFiles).toEqual([]);
  });

  it.each([
    ["detect_media_roots", "Medya klasörleri algılanamadı"],
    ["list_media_files", "Dosyalar listelenemedi"],
  ])("a failing %s says %s", async (cmd, title) => {
    ipc.handle(cmd, () => {
      throw "Erişim reddedildi (os error 13)";
    });
    const { result } = renderIngest();
    await waitFor(() => expect(result.current.volumes).toHaveLength(2));
    await act(() => result.current.handleVolumeChange(CARD.path));
    expect(toasts("error")).toEqual([[title, "Erişim reddedildi (os error 13)"]]);
  });
});

describe("assignments", () => {
  it("gives a clicked shoot to the first assignment without a task, then asks for a new one", async () => {
    const { result } = renderIngest();
    await pickCard(result);
    await shootsLoaded(result);
    act(() => result.current.handleTaskClick("tsk_202"));
    expect(result.current.assignments[0]).toMatchObject({ taskId: "tsk_202", customerName: "Bosphorus Otel", taskTitle: "Bosphorus Otel drone çekimi" });
    expect(result.current.assignments[0].dueDate).toMatch(/^\d{4}-/);
    act(() => result.current.handleTaskClick("tsk_202"));
    expect(result.current.selectedTaskId).toBeNull();
    act(() => result.current.handleTaskClick("tsk_201"));
    expect(toasts("info")).toContainEqual(['Tüm atamalarda görev seçili. Yeni bir "Atama Ekle" ile devam edin.']);
  });

  it("fills a pending pick, else the first open end", async () => {
    const { result } = renderIngest();
    await pickCard(result);
    act(() => result.current.handleFileClick(4));
    act(() => result.current.handleFileClick(1));
    expect(result.current.assignments[0]).toMatchObject({ startIndex: 4, endIndex: 1 });
    expect(result.current.hasPartialAssignment).toBe(true);
    act(() => result.current.handleFileClick(2));
    expect(toasts("info")).toContainEqual(["Dosya aralığı zaten seçili. Değiştirmek için İlk/Son Dosya kutusuna tıklayın."]);
    act(() => result.current.startFileSelect(0, "start"));
    expect(toasts("info")).toContainEqual(["Dosya listesinden İLK dosyayı seçin"]);
    act(() => result.current.handleFileClick(0));
    expect(result.current.assignments[0]).toMatchObject({ startIndex: 0, endIndex: 1 });
    expect(result.current.selectingFor).toBeNull();
  });

  it("a manual entry clears the task and the selected shoot", async () => {
    const { result } = renderIngest();
    await pickCard(result);
    await shootsLoaded(result);
    act(() => result.current.handleAssignmentTaskSelect(0, "tsk_201"));
    expect(result.current.selectedTaskId).toBe("tsk_201");
    act(() => result.current.handleAssignmentTaskSelect(0, "__custom"));
    expect(result.current.assignments[0]).toMatchObject({ taskId: "__custom", customerName: "", taskTitle: "", dueDate: null });
    expect(result.current.selectedTaskId).toBeNull();
  });

  it("a shoot without a customer never completes an assignment", async () => {
    const { result } = renderIngest();
    await pickCard(result);
    await shootsLoaded(result);
    act(() => result.current.handleAssignmentTaskSelect(0, "tsk_204"));
    act(() => result.current.handleFileClick(0));
    act(() => result.current.handleFileClick(5));
    expect(result.current.isCopyValid).toBe(false);
    expect(result.current.getCopyButtonText()).toBe("Taşımayı Başlat");
  });

  it("chooses a session for the pending pick or the first bare assignment", async () => {
    const start = Math.floor(new Date(2025, 2, 7, 10).getTime() / 1000);
    card.files = cardFiles().map((f, i) => ({ ...f, modified_at: start + (i < 3 ? i * 60 : 7200 + i * 60) }));
    const { result } = renderIngest();
    await pickCard(result);
    expect(result.current.sessions).toHaveLength(2);
    expect([...result.current.sessionHeaders]).toEqual([
      [0, 0],
      [3, 1],
    ]);
    act(() => result.current.selectSession(1));
    expect(result.current.assignments[0]).toMatchObject({ startIndex: 3, endIndex: 5 });
    act(() => result.current.addAssignment());
    act(() => result.current.startFileSelect(0, "end"));
    act(() => result.current.selectSession(0));
    expect(result.current.assignments.map((a) => [a.startIndex, a.endIndex])).toEqual([
      [0, 2],
      [null, null],
    ]);
  });
});

describe("the copy", () => {
  it("copies both assignments, writes one note per task and re-lists the card", async () => {
    card.copy = () => [
      copyResult({ total_files: 3, bytes_transferred: 3000, dest_path: `${BASE_FOLDER}/Moda Kafe/A - CANON_R6` }),
      copyResult({ total_files: 3, bytes_transferred: 3000, dest_path: `${BASE_FOLDER}/Bosphorus Otel/B - CANON_R6` }),
    ];
    const { result } = renderIngest();
    await pickCard(result);
    await assignTwo(result);
    act(() => result.current.setTransferMode("copy"));
    expect(result.current.getCopyButtonText()).toBe("6 Dosyayı Kopyala");
    await act(() => result.current.startCopy());

    const [dialogArgs] = invoked("plugin:dialog|message");
    expect(dialogArgs).toMatchObject({
      message: "6 dosya kaynaktan kopyalanacak (kaynak dosyalar SD'de kalır). Devam edilsin mi?",
      title: "Kopyalama Onayı",
      kind: "warning",
      okLabel: "Kopyala",
      cancelLabel: "İptal",
    });
    const [sent] = invoked("copy_assignments");
    expect(sent.keepSource).toBe(true);
    expect(sent.verifySource).toBe(true);
    expect((sent.assignments as Array<Record<string, unknown>>).map((a) => [a.task_id, a.customer_name, a.sd_card_name, a.base_path, a.start_index, a.end_index])).toEqual([
      ["tsk_201", "Moda Kafe", "CANON_R6", BASE_FOLDER, 0, 2],
      ["tsk_202", "Bosphorus Otel", "CANON_R6", BASE_FOLDER, 3, 5],
    ]);
    expect(toasts("success")).toEqual([["6 dosya kopyalandı (6 KB)"]]);

    const notes = ["tsk_201", "tsk_202"].map((id) => server.backend.store.findTask(id)!.comments.at(-1)!.comment);
    expect(notes[0].split("\n")).toEqual([
      "📂 Dosyalar kopyalandı",
      `Kaynak: CANON_R6 → ${BASE_FOLDER}/Moda Kafe/A - CANON_R6`,
      "3 dosya · 3 KB",
      "Kopyalayan: Ayşe Yılmaz",
    ]);
    expect(notes[1]).toContain("Bosphorus Otel/B - CANON_R6");
    expect(invoked("open_folder_in_finder")).toEqual([{ path: `${BASE_FOLDER}/Moda Kafe/A - CANON_R6` }]);
    expect(invoked("list_media_files")).toHaveLength(2);
    expect(result.current.assignments).toHaveLength(1);
    expect(result.current.isCopying).toBe(false);
    expect(getCopySourceVolume()).toBeNull();
    expect(ipc.listenerCount("copy-progress")).toBe(0);
  });

  it.each<[string, (card: Card) => void, Array<unknown[]>, boolean]>([
    [
      "too little free space",
      (c) => void (c.free = 6599),
      [["error", "Hedef diskte yeterli alan yok", "Gerekli ~6 KB, mevcut 6 KB."]],
      false,
    ],
    ["a free-space query that fails", (c) => void (c.free = new Error("Aygıt hazır değil")), [["success", "6 dosya taşındı (6 KB)"]], true],
    ["a confirmation answered with İptal", (c) => void (c.confirm = false), [], false],
    [
      "another transfer already running",
      (c) =>
        void (c.copy = () => {
          throw "Başka bir aktarım zaten devam ediyor";
        }),
      [["error", "Taşıma hatası: Başka bir aktarım zaten devam ediyor"]],
      true,
    ],
  ])("%s", async (_name, arrange, expected, copied) => {
    card.copy = () => [copyResult({ total_files: 3, bytes_transferred: 3072 }), copyResult({ total_files: 3, bytes_transferred: 3072 })];
    arrange(card);
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { result } = renderIngest();
    await pickCard(result);
    await assignTwo(result);
    await act(() => result.current.startCopy());
    expect(allToasts()).toEqual(expected);
    expect(invoked("copy_assignments").length > 0).toBe(copied);
    expect(warn.mock.calls.some(([text]) => text === "Disk space check failed:")).toBe(card.free instanceof Error);
    expect(result.current.isCopying).toBe(false);
    warn.mockRestore();
  });

  it.each<[string, Partial<AppSettings>, (r: MediaIngest) => void]>([
    ["no base folder", { base_folder: null }, () => {}],
    [
      "nothing assigned",
      {},
      (r) => {
        r.removeAssignment(1);
        r.updateAssignment(0, { taskId: null, customerName: "", taskTitle: "", dueDate: null, startIndex: null, endIndex: null });
      },
    ],
    ["overlapping ranges", {}, (r) => r.updateAssignment(1, { startIndex: 2 })],
    ["a partial assignment", {}, (r) => r.updateAssignment(1, { endIndex: null })],
  ])("does not start with %s", async (_name, settings, spoil) => {
    const { result } = renderIngest(settings);
    await pickCard(result);
    await assignTwo(result);
    act(() => spoil(result.current));
    expect(result.current.isCopyValid).toBe(false);
    await act(() => result.current.startCopy());
    expect(invoked("get_available_disk_space")).toEqual([]);
    expect(invoked("copy_assignments")).toEqual([]);
  });

  it("shows progress, cancels once, and ends with the cancelled summary", async () => {
    let finish!: (value: unknown) => void;
    card.copy = () => new Promise((resolve) => (finish = resolve));
    const { result } = renderIngest();
    await pickCard(result);
    await assignTwo(result);
    let running!: Promise<void>;
    act(() => void (running = result.current.startCopy()));
    await waitFor(() => expect(result.current.isCopying).toBe(true));
    expect(getCopySourceVolume()).toBe(CARD.path);
    await waitFor(() => expect(ipc.listenerCount("copy-progress")).toBe(1));
    act(() =>
      ipc.fire("copy-progress", { assignment_index: 1, file_index: 0, total_files: 3, file_name: "IMG_0004.JPG", bytes_copied: 500, total_bytes: 3000, percent: 16.6, done: false }),
    );
    expect(result.current.copyProgress).toEqual({ percent: 16.6, fileName: "IMG_0004.JPG (1/3)", assignmentIndex: 1, totalAssignments: 2, done: false });

    act(() => result.current.handleCancelCopy());
    act(() => result.current.handleCancelCopy());
    expect(invoked("cancel_copy")).toHaveLength(1);
    expect(result.current.isCancelling).toBe(true);
    expect(result.current.getCopyButtonText()).toBe("Taşınıyor...");

    await act(async () => {
      finish([copyResult({ total_files: 3, bytes_transferred: 3000 }), copyResult({ total_files: 0, failed_files: 3, cancelled_files: 3, cancelled: true, errors: ["İptal edildi: IMG_0004.JPG"] })]);
      await running;
    });
    expect(toasts("warning")).toContainEqual(["İptal edildi · 3 dosya taşındı, 3 dosya aktarılmadı"]);
    expect(server.backend.store.findTask("tsk_201")!.comments.at(-1)!.comment).toContain("Taşıyan: Ayşe Yılmaz");
    expect(server.backend.store.findTask("tsk_202")!.comments.map((c) => c.comment).join()).not.toContain("📂");
    expect(result.current).toMatchObject({ isCopying: false, isCancelling: false, copyProgress: null });
  });

  it("a note that fails warns and lets the next note run", async () => {
    const { result } = renderIngest();
    await pickCard(result);
    await assignTwo(result);
    server.backend.store.tasks.splice(server.backend.store.tasks.findIndex((t) => t.id === "tsk_201"), 1);
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    await act(() => result.current.startCopy());
    expect(toasts("warning")).toEqual([
      ["Göreve yorum eklenemedi", "Dosyalar aktarıldı ama aktarım kaydı yazılamadı — bağlantı yenilenince web panelinden manuel ekleyin."],
    ]);
    expect(error.mock.calls[0][0]).toBe("Task comment failed for tsk_201:");
    expect(server.backend.store.findTask("tsk_202")!.comments.at(-1)!.comment).toContain("📂 Dosyalar taşındı");
    error.mockRestore();
  });
});

describe("disks coming and going", () => {
  it("a new card while nothing is selected is chosen at once; another one is only announced", async () => {
    card.volumes = [ARCHIVE];
    const { result } = renderIngest();
    await waitFor(() => expect(invoked("list_volumes")).toHaveLength(1));
    card.volumes = [CARD, ARCHIVE];
    act(() => ipc.fire("volume-mounted", { name: CARD.name, path: CARD.path }));
    await waitFor(() => expect(result.current.allFiles).toHaveLength(6));
    expect(toasts("success")).toEqual([["Yeni disk algılandı: CANON_R6"]]);

    const other = { ...CARD, name: "SONY", path: "/media/ayse/SONY" };
    card.volumes = [CARD, other, ARCHIVE];
    act(() => ipc.fire("volume-mounted", { name: other.name, path: other.path }));
    await waitFor(() => expect(toasts("info")).toEqual([["Yeni disk algılandı: SONY", "Geçmek için üstteki listeden seçin."]]));
    expect(result.current.selectedVolume).toBe(CARD.path);
  });

  it("the destination disk coming back is not offered as a card", async () => {
    card.volumes = [];
    const { result } = renderIngest();
    await waitFor(() => expect(invoked("list_volumes")).toHaveLength(1));
    card.volumes = [ARCHIVE];
    act(() => ipc.fire("volume-mounted", { name: ARCHIVE.name, path: ARCHIVE.path }));
    await waitFor(() => expect(invoked("list_volumes")).toHaveLength(2));
    expect(allToasts()).toEqual([]);
    expect(result.current.selectedVolume).toBeNull();
  });

  it("the selected card pulled out resets the page", async () => {
    const { result } = renderIngest();
    await pickCard(result);
    card.volumes = [ARCHIVE];
    act(() => ipc.fire("volume-unmounted", { name: CARD.name, path: CARD.path }));
    expect(toasts("error")).toEqual([["Disk çıkarıldı: CANON_R6"]]);
    expect(result.current).toMatchObject({ selectedVolume: null, selectedMediaRoot: null, allFiles: [], assignments: [] });
    await waitFor(() => expect(result.current.volumes).toEqual([ARCHIVE]));
  });

  it("ejecting the card from the page raises no alarm when it goes", async () => {
    const { result } = renderIngest();
    await pickCard(result);
    ipc.handle("eject_volume", () => {
      card.volumes = [ARCHIVE];
      ipc.fire("volume-unmounted", { name: CARD.name, path: CARD.path });
      return null;
    });
    await act(() => result.current.handleEject());
    expect(invoked("plugin:dialog|message").at(-1)).toMatchObject({ message: '"CANON_R6" güvenle çıkarılsın mı?', title: "Diski Çıkar", okLabel: "Çıkar" });
    expect(allToasts()).toEqual([["success", "CANON_R6 güvenle çıkarıldı"]]);
    expect(result.current.selectedVolume).toBeNull();
  });

  it("a failed eject says so and a later removal alarms again", async () => {
    const { result } = renderIngest();
    await pickCard(result);
    ipc.handle("eject_volume", () => {
      throw "Disk kullanımda: açık dosyalar var";
    });
    await act(() => result.current.handleEject());
    expect(toasts("error")).toEqual([["Disk çıkarılamadı: Disk kullanımda: açık dosyalar var"]]);
    act(() => ipc.fire("volume-unmounted", { name: CARD.name, path: CARD.path }));
    expect(toasts("error")).toContainEqual(["Disk çıkarıldı: CANON_R6"]);
  });

  it("pulling the card mid-copy cancels through the guard, without the page's alarm", async () => {
    let finish!: (value: unknown) => void;
    card.copy = () => new Promise((resolve) => (finish = resolve));
    const auth = authValue();
    function Shell() {
      useCopyVolumeGuard();
      return null;
    }
    render(
      <Providers client={queryClient} auth={auth}>
        <Shell />
      </Providers>,
    );
    const { result } = renderIngest();
    await pickCard(result);
    await assignTwo(result);
    let running!: Promise<void>;
    act(() => void (running = result.current.startCopy()));
    await waitFor(() => expect(result.current.isCopying).toBe(true));

    act(() => ipc.fire("volume-unmounted", { name: CARD.name, path: CARD.path }));
    expect(invoked("cancel_copy")).toHaveLength(1);
    expect(toasts("error")).toEqual([["Disk aktarım sırasında çıkarıldı: CANON_R6", "Aktarım iptal edildi — yarım dosya hedefte kalmış olabilir."]]);
    expect(result.current.selectedVolume).toBeNull();

    await act(async () => {
      finish([copyResult({ total_files: 1, failed_files: 2, cancelled_files: 2, cancelled: true })]);
      await running;
    });
    expect(toasts("warning")).toContainEqual(["İptal edildi · 1 dosya taşındı, 2 dosya aktarılmadı"]);
    expect(invoked("list_media_files")).toHaveLength(1);
  });
});

describe("a copy whose failures come before the card's unmount event", () => {
  // The pulled card fails its files at once; the watcher tells of it only at its next look.
  const failed = () => [copyResult({ success: false, total_files: 1, failed_files: 2, errors: ["Kaynak dosya açılamadı (IMG_0002.JPG): No such file or directory (os error 2)", "Kaynak dosya açılamadı (IMG_0003.JPG): No such file or directory (os error 2)"] })];
  const PULLED = [["error", "Disk aktarım sırasında çıkarıldı: CANON_R6", "Aktarım iptal edildi — yarım dosya hedefte kalmış olabilir."], ["warning", "İptal edildi · 1 dosya taşındı, 2 dosya başarısız"]];

  // The error and warning toasts in the order they were raised.
  function alarms() {
    return (["error", "warning"] as const)
      .flatMap((kind) => vi.mocked(toast[kind]).mock.calls.map((call, i) => ({ kind, call, order: vi.mocked(toast[kind]).mock.invocationCallOrder[i] })))
      .sort((a, b) => a.order - b.order)
      .map(({ kind, call: [title, options] }) => {
        const description = (options as { description?: string } | undefined)?.description;
        return description === undefined ? [kind, title] : [kind, title, description];
      });
  }

  it.each<[string, "gone" | "gone, the event while the disks are listed" | "still there", string[][], string | null]>([
    ["the card gone from the disks, its event after the answer", "gone", PULLED, null],
    ["the card gone, its event while the page looks at the disks", "gone, the event while the disks are listed", PULLED, null],
    [
      "the card still there (failures of another cause), pulled later",
      "still there",
      [
        ["error", "1 dosya taşındı, 2 dosya başarısız", "Kaynak dosya açılamadı (IMG_0002.JPG): No such file or directory (os error 2) (+1 hata)"],
        ["error", "Disk çıkarıldı: CANON_R6"],
      ],
      CARD.path,
    ],
  ])("%s", async (_name, disk, expected, selectedAfterCopy) => {
    card.copy = () => {
      if (disk !== "still there") card.volumes = [ARCHIVE];
      return failed();
    };
    function Shell() {
      useCopyVolumeGuard();
      return null;
    }
    render(
      <Providers client={queryClient} auth={authValue()}>
        <Shell />
      </Providers>,
    );
    const { result } = renderIngest();
    await pickCard(result);
    await assignTwo(result);
    const eventDuringCheck = disk === "gone, the event while the disks are listed";
    if (eventDuringCheck) {
      let told = false;
      ipc.handle("list_volumes", () => {
        if (!told && invoked("copy_assignments").length > 0) {
          told = true;
          ipc.fire("volume-unmounted", { name: CARD.name, path: CARD.path });
        }
        return card.volumes;
      });
    }

    await act(() => result.current.startCopy());
    expect(result.current.selectedVolume).toBe(selectedAfterCopy);
    expect(result.current.isCopying).toBe(false);
    expect(getCopySourceVolume()).toBeNull();

    // the watcher's look after the copy's answer
    if (!eventDuringCheck) {
      card.volumes = [ARCHIVE];
      act(() => ipc.fire("volume-unmounted", { name: CARD.name, path: CARD.path }));
    }
    expect(alarms()).toEqual(expected);
    expect(result.current.selectedVolume).toBeNull();
    await waitFor(() => expect(result.current.volumes).toEqual([ARCHIVE]));
  });
});

describe("the copy-volume guard", () => {
  it.each<[string, string | null, string, boolean]>([
    ["the copy's source", CARD.path, CARD.path, true],
    ["another disk", CARD.path, "/media/ayse/SONY", false],
    ["any disk while nothing copies", null, CARD.path, false],
  ])("%s leaving", (_name, source, gone, cancels) => {
    setCopySourceVolume(source);
    handleCopyVolumeUnmounted({ name: "X", path: gone });
    expect(invoked("cancel_copy").length).toBe(cancels ? 1 : 0);
    expect(getCopySourceVolume()).toBe(cancels ? null : source);
  });
});

describe("showing the page again", () => {
  function Page({ visible, onState }: { visible: boolean; onState: (m: MediaIngest) => void }) {
    return (
      <PageSlot name="media" visible={visible}>
        <Probe onState={onState} />
      </PageSlot>
    );
  }
  function Probe({ onState }: { onState: (m: MediaIngest) => void }) {
    onState(useMediaIngest());
    return null;
  }

  async function showHideShow(change: () => void) {
    let latest!: MediaIngest;
    const auth = authValue();
    const view = (visible: boolean) => (
      <Providers client={queryClient} auth={auth}>
        <Page visible={visible} onState={(m) => (latest = m)} />
      </Providers>
    );
    const { rerender } = render(view(true));
    await waitFor(() => expect(latest.volumes).toHaveLength(2));
    await act(() => latest.handleVolumeChange(CARD.path));
    await waitFor(() => expect(latest.allFiles).toHaveLength(6));
    act(() => latest.handleFileClick(1));
    rerender(view(false));
    change();
    rerender(view(true));
    return () => latest;
  }

  it.each<[string, () => void, string | null, number]>([
    ["the same card", () => {}, null, 6],
    ["a card with a file more", () => void (card.files = cardFiles(7)), "Kart içeriği değişmiş — dosya listesi tazelendi, atamalar sıfırlandı", 7],
    ["a file of another size", () => void (card.files = cardFiles().map((f, i) => (i === 2 ? { ...f, size: 5 } : f))), "Kart içeriği değişmiş — dosya listesi tazelendi, atamalar sıfırlandı", 6],
    ["the card gone", () => void (card.volumes = [ARCHIVE]), "Seçili disk artık bağlı değil, sayfa sıfırlandı", 0],
  ])("after %s", async (_name, change, message, files) => {
    const latest = await showHideShow(change);
    await waitFor(() => expect(invoked("list_volumes").length).toBeGreaterThanOrEqual(2));
    if (message) await waitFor(() => expect(toasts("info")).toEqual([[message]]));
    else await waitFor(() => expect(invoked("list_media_files")).toHaveLength(2));
    expect(toasts("info").length).toBe(message ? 1 : 0);
    expect(latest().allFiles).toHaveLength(files);
    // An unchanged card keeps the half-made assignment; a changed one starts over.
    expect(latest().assignments[0]?.startIndex ?? null).toBe(message ? null : 1);
  });
});
