import { describe, expect, it } from "vitest";
import type { CopyResult, MediaFile } from "@/session/native-types";
import {
  assignmentDate,
  buildCopyAssignments,
  cardName,
  copyButtonText,
  datePrefix,
  destinationVolumeOf,
  emptyAssignment,
  fileRangeKind,
  filesDiffer,
  formatBytes,
  groupFileSessions,
  hasOverlappingRanges,
  isCompleteAssignment,
  isCopyValid,
  isEmptyAssignment,
  isOnVolume,
  isPartialAssignment,
  progressView,
  requiredBytes,
  rootLabel,
  sessionHeaderMap,
  sourceVolumesOf,
  summariseResults,
  summaryToasts,
  transferComment,
  wantsComment,
  type MediaAssignment,
} from "./model";

const at = (text: string) => Math.floor(new Date(text).getTime() / 1000);

function file(name: string, modified: string, size = 1000, kind: MediaFile["kind"] = "photo"): MediaFile {
  return { name, path: `/media/card/DCIM/100CANON/${name}`, size, modified_at: at(modified), kind };
}

function range(start: number | null, end: number | null, fields: Partial<MediaAssignment> = {}): MediaAssignment {
  return { taskId: "tsk_201", customerName: "Moda Kafe", taskTitle: "Tanıtım", dueDate: null, startIndex: start, endIndex: end, ...fields };
}

function result(fields: Partial<CopyResult> = {}): CopyResult {
  return {
    success: true,
    total_files: 0,
    failed_files: 0,
    errors: [],
    total_bytes: 0,
    dest_path: "/arsiv/Moda Kafe/250307 Tanıtım - KART1",
    cancelled: false,
    renamed_files: [],
    skipped_files: [],
    source_retained_files: [],
    sidecar_failed: [],
    bytes_transferred: 0,
    cancelled_files: 0,
    ...fields,
  };
}

describe("assignment classes", () => {
  it.each<[string, MediaAssignment, "complete" | "empty" | "partial"]>([
    ["a task and an ordered range", range(0, 9), "complete"],
    ["a single file", range(4, 4), "complete"],
    ["a manual entry with both names", range(0, 3, { taskId: "__custom" }), "complete"],
    ["nothing at all", emptyAssignment(), "empty"],
    ["start after end", range(12, 5), "partial"],
    ["no end", range(3, null), "partial"],
    ["a range without a task", range(0, 9, { taskId: null, customerName: "", taskTitle: "" }), "partial"],
    ["a shoot without a customer", range(0, 9, { customerName: "" }), "partial"],
    ["a manual entry without a title", range(0, 9, { taskId: "__custom", taskTitle: "" }), "partial"],
  ])("%s", (_name, assignment, expected) => {
    expect(isCompleteAssignment(assignment)).toBe(expected === "complete");
    expect(isEmptyAssignment(assignment)).toBe(expected === "empty");
    expect(isPartialAssignment(assignment)).toBe(expected === "partial");
  });

  it.each<[string, MediaAssignment[], boolean]>([
    ["0–9 and 9–20", [range(0, 9), range(9, 20)], true],
    ["0–9 and 10–20", [range(0, 9), range(10, 20)], false],
    ["one range inside another", [range(0, 20), range(5, 6)], true],
    ["an incomplete range counts too", [range(0, 9), range(5, 7, { taskId: null })], true],
    ["a range with a missing end does not", [range(0, 9), range(5, null)], false],
    ["the third against the first", [range(0, 3), range(10, 12), range(2, 2)], true],
  ])("overlap of %s", (_name, list, expected) => {
    expect(hasOverlappingRanges(list)).toBe(expected);
  });
});

describe("copy validity and the button text", () => {
  const base = "/arsiv";
  it.each<[string, { baseFolder: string; isCopying: boolean; mode: "move" | "copy"; assignments: MediaAssignment[] }, string, boolean]>([
    ["no base folder", { baseFolder: "", isCopying: false, mode: "move", assignments: [range(0, 9)] }, "Önce Ayarlardan Ana Klasör Seçin", false],
    ["copying in copy mode", { baseFolder: base, isCopying: true, mode: "copy", assignments: [range(0, 9)] }, "Kopyalanıyor...", false],
    ["copying in move mode", { baseFolder: base, isCopying: true, mode: "move", assignments: [range(0, 9)] }, "Taşınıyor...", false],
    ["a partial beside a complete one", { baseFolder: base, isCopying: false, mode: "move", assignments: [range(0, 9), range(12, 5)] }, "Eksik atamayı tamamlayın veya kaldırın", false],
    ["twelve files to move", { baseFolder: base, isCopying: false, mode: "move", assignments: [range(0, 4), range(10, 16), emptyAssignment()] }, "12 Dosyayı Taşı", true],
    ["three files to copy", { baseFolder: base, isCopying: false, mode: "copy", assignments: [range(0, 2)] }, "3 Dosyayı Kopyala", true],
    ["nothing to copy", { baseFolder: base, isCopying: false, mode: "copy", assignments: [emptyAssignment()] }, "Kopyalamayı Başlat", false],
    ["nothing to move, one partial", { baseFolder: base, isCopying: false, mode: "move", assignments: [range(3, null)] }, "Taşımayı Başlat", false],
    ["overlapping ranges", { baseFolder: base, isCopying: false, mode: "copy", assignments: [range(0, 9), range(9, 20)] }, "22 Dosyayı Kopyala", false],
  ])("%s", (_name, state, text, valid) => {
    expect(copyButtonText(state)).toBe(text);
    expect(isCopyValid(state)).toBe(valid);
  });

  it.each([
    [1_000_000_000, 1_100_000_000],
    [100, 111],
    [0, 0],
    [7, 8],
  ])("%i bytes need %i free", (total, needed) => {
    expect(requiredBytes(total)).toBe(needed);
  });
});

describe("file sessions", () => {
  it("cuts at a gap of more than 30 minutes only", () => {
    const files = [file("A.JPG", "2025-03-07T10:00:00"), file("B.JPG", "2025-03-07T10:29:59"), file("C.JPG", "2025-03-07T11:00:01", 500)];
    expect(groupFileSessions(files)).toEqual([
      { startIndex: 0, endIndex: 1, fileCount: 2, totalSize: 2000, startTime: files[0].modified_at, endTime: files[1].modified_at },
      { startIndex: 2, endIndex: 2, fileCount: 1, totalSize: 500, startTime: files[2].modified_at, endTime: files[2].modified_at },
    ]);
    expect([...sessionHeaderMap(groupFileSessions(files))]).toEqual([
      [0, 0],
      [2, 1],
    ]);
  });

  it.each<[string, MediaFile[], number]>([
    ["a gap of exactly 1800 s", [file("A.JPG", "2025-03-07T10:00:00"), file("B.JPG", "2025-03-07T10:30:00")], 1],
    ["a gap of 1801 s", [file("A.JPG", "2025-03-07T10:00:00"), file("B.JPG", "2025-03-07T10:30:01")], 2],
    ["no files", [], 0],
    ["an older file after a newer one", [file("A.JPG", "2025-03-07T12:00:00"), file("B.JPG", "2025-03-07T09:00:00")], 1],
  ])("%s", (_name, files, count) => {
    expect(groupFileSessions(files)).toHaveLength(count);
  });

  it("shows no header for a single session", () => {
    expect(sessionHeaderMap(groupFileSessions([file("A.JPG", "2025-03-07T10:00:00"), file("B.JPG", "2025-03-07T10:10:00")])).size).toBe(0);
  });
});

describe("sizes, dates and names", () => {
  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1 KB"],
    [1536, "2 KB"],
    [2560, "3 KB"],
    [1048575, "1024 KB"],
    [1048576, "1.0 MB"],
    [1572864, "1.5 MB"],
    [1073741824, "1.0 GB"],
    [2684354560, "2.5 GB"],
  ])("%i bytes read %s", (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text);
  });

  it("writes the date prefix in local time", () => {
    expect(datePrefix(new Date(2025, 2, 7, 23, 59))).toBe("250307");
    expect(datePrefix(new Date(2009, 11, 31, 0, 0))).toBe("091231");
  });

  it.each<[string, MediaAssignment, string]>([
    ["a task due 2025-03-07, whatever the files' dates", range(0, 1, { dueDate: new Date(2025, 2, 7, 10).toISOString() }), "250307"],
    ["a manual entry over files first modified on 2024-12-31", range(0, 1, { taskId: "__custom", dueDate: null }), "241231"],
    ["no due date and no range: now", range(null, null), "260102"],
  ])("%s", (_name, assignment, prefix) => {
    const files = [file("A.JPG", "2025-01-02T09:00:00"), file("B.JPG", "2024-12-31T18:00:00")];
    expect(datePrefix(assignmentDate(assignment, files, new Date(2026, 0, 2, 12)))).toBe(prefix);
  });

  it.each<[string | null, string, string]>([
    [null, "", ""],
    [null, "CANON_SD", "CANON_SD"],
    ["  KART 2 ", "CANON_SD", "KART 2"],
    ["   ", "CANON_SD", "CANON_SD"],
  ])("typed %j over the label %j gives %j", (typed, label, expected) => {
    expect(cardName(typed, { name: "SD", label, path: "/media/sd", is_removable: true })).toBe(expected);
  });

  it("sends SD for a card without a name", () => {
    const [sent] = buildCopyAssignments([range(0, 1, { dueDate: new Date(2025, 2, 7, 10).toISOString() })], [], "", "/arsiv");
    expect(Object.keys(sent)).toEqual(["task_id", "customer_name", "task_title", "date_prefix", "sd_card_name", "base_path", "start_index", "end_index"]);
    expect(sent).toMatchObject({ sd_card_name: "SD", date_prefix: "250307", start_index: 0, end_index: 1, task_id: "tsk_201" });
  });

  it.each([
    ["E:\\PRIVATE\\M4ROOT\\CLIP", "M4ROOT/CLIP"],
    ["E:\\DCIM", "E:/DCIM"],
    ["/media/ayse/CANON/DCIM/100CANON/", "DCIM/100CANON"],
    ["DCIM", "DCIM"],
  ])("root %s reads %s", (path, label) => {
    expect(rootLabel(path)).toBe(label);
  });

  it.each([
    ["/media/card/DCIM", "/media/card", true],
    ["/media/card", "/media/card", true],
    ["/media/card/", "/media/card/", true],
    ["/media/cardigan/x", "/media/card", false],
    ["E:\\Arsiv", "E:\\", true],
    ["/media/Card/x", "/media/card", false],
  ])("%s on %s: %s", (path, volume, on) => {
    expect(isOnVolume(path, volume)).toBe(on);
  });

  it("leaves the destination disk out of the sources and offers its eject", () => {
    const volumes = [
      { name: "CANON", label: "CANON", path: "/media/ayse/CANON", is_removable: true },
      { name: "ARSIV", label: "ARSIV", path: "/media/ayse/ARSIV", is_removable: true },
    ];
    expect(sourceVolumesOf(volumes, "/media/ayse/ARSIV/Çekimler").map((v) => v.name)).toEqual(["CANON"]);
    expect(sourceVolumesOf(volumes, "").map((v) => v.name)).toEqual(["CANON", "ARSIV"]);
    expect(destinationVolumeOf(volumes, "/media/ayse/ARSIV/Çekimler")?.name).toBe("ARSIV");
    expect(destinationVolumeOf(volumes, "/home/ayse/Arsiv")).toBeNull();
  });

  it.each<[string, MediaFile[], MediaFile[], boolean]>([
    ["the same list", [file("A.JPG", "2025-03-07T10:00")], [file("A.JPG", "2025-03-07T10:00")], false],
    ["a file more", [file("A.JPG", "2025-03-07T10:00")], [file("A.JPG", "2025-03-07T10:00"), file("B.JPG", "2025-03-07T10:01")], true],
    ["another size", [file("A.JPG", "2025-03-07T10:00", 10)], [file("A.JPG", "2025-03-07T10:00", 11)], true],
    ["another date only", [file("A.JPG", "2025-03-07T10:00")], [file("A.JPG", "2025-03-08T10:00")], false],
  ])("%s", (_name, a, b, differs) => {
    expect(filesDiffer(a, b)).toBe(differs);
  });

  it("highlights the first matching assignment's start, end and inside", () => {
    const list = [range(2, 5), range(5, 8)];
    expect([0, 2, 3, 5, 6, 8, 9].map((i) => fileRangeKind(list, i))).toEqual([null, "start", "inside", "end", "inside", "end", null]);
  });
});

describe("progress and results", () => {
  it.each([
    [{ file_name: "C0001.MP4", file_index: 0, total_files: 3, done: false }, "C0001.MP4 (1/3)"],
    [{ file_name: "Tamamlandı", file_index: 2, total_files: 3, done: true }, "Tamamlandı!"],
  ])("progress line %#", (event, text) => {
    const view = progressView({ assignment_index: 1, bytes_copied: 5, total_bytes: 10, percent: 50, ...event }, 2);
    expect(view).toEqual({ percent: 50, fileName: text, assignmentIndex: 1, totalAssignments: 2, done: event.done });
  });

  it.each<[string, CopyResult[], "move" | "copy", Array<[string, string, string?]>]>([
    [
      "a clean copy",
      [result({ total_files: 10, bytes_transferred: 1572864 }), result({ total_files: 2, bytes_transferred: 1024 })],
      "copy",
      [["success", "12 dosya kopyalandı (1.5 MB)"]],
    ],
    [
      "a cancel, the files not reached counted apart from those that failed",
      [
        result({ total_files: 20, failed_files: 3, cancelled_files: 1, errors: ["Okuma hatası (A.MP4): x", "İptal edildi: B.MP4"], cancelled: true }),
        result({ total_files: 6, failed_files: 2, cancelled_files: 2, cancelled: true, errors: ["İptal edildi: C.MP4", "İptal edildi: D.MP4"] }),
      ],
      "copy",
      [["warning", "İptal edildi · 26 dosya kopyalandı, 3 dosya aktarılmadı, 2 dosya başarısız"]],
    ],
    [
      "a cancel that left nothing out",
      [result({ total_files: 3, cancelled: true })],
      "move",
      [["warning", "İptal edildi · 3 dosya taşındı"]],
    ],
    [
      "a cancel whose files only failed (a pulled card)",
      [result({ total_files: 1, failed_files: 2, cancelled: true })],
      "move",
      [["warning", "İptal edildi · 1 dosya taşındı, 2 dosya başarısız"]],
    ],
    [
      "failures with several errors",
      [result({ total_files: 1, failed_files: 3, errors: ["Okuma hatası: A.JPG", "Doğrulama başarısız: B.JPG", "İptal edildi: x", "Yazma hatası: C.JPG"] })],
      "copy",
      [["error", "1 dosya kopyalandı, 3 dosya başarısız", "Okuma hatası: A.JPG (+2 hata)"]],
    ],
    ["everything there already", [result({ skipped_files: ["A.JPG", "B.JPG"] })], "copy", [["info", "Tüm dosyalar zaten kopyalanmıştı (2 dosya)"]]],
    [
      "some written, some skipped, in move mode",
      [result({ total_files: 2, bytes_transferred: 2048, skipped_files: ["A.JPG"] })],
      "move",
      [
        ["success", "2 dosya taşındı (2 KB)"],
        ["info", "1 dosya zaten taşınmıştı, atlandı", "Bu dosyalar kaynakta kaldı; silmek istersen manuel temizle."],
      ],
    ],
    [
      "renames, retained sources and sidecars",
      [
        result({
          total_files: 5,
          bytes_transferred: 100,
          renamed_files: ["A.JPG", "B.JPG", "C.JPG", "D.JPG", "E.JPG"],
          source_retained_files: ["A.JPG"],
          sidecar_failed: ["C0001M01.XML", "C0002M01.XML"],
        }),
      ],
      "move",
      [
        ["success", "5 dosya taşındı (100 B)"],
        ["warning", "5 dosyanın adı çakıştı, yeniden adlandırıldı", "A.JPG, B.JPG, C.JPG +2 dosya — hedef klasörde farklı boyutta dosyalar var."],
        [
          "warning",
          "1 dosya hedefe doğrulanarak yazıldı ama karttan silinemedi",
          "Kart yazma korumalı olabilir (kilit anahtarını kontrol edin) — kaynak kopyaları manuel temizleyin.",
        ],
        ["warning", "2 yardımcı (sidecar) dosya aktarılamadı", "C0001M01.XML, C0002M01.XML — kartı tekrar takıp aktarımı yinelemek eksikleri tamamlar."],
      ],
    ],
  ])("%s", (_name, results, mode, expected) => {
    const toasts = summaryToasts(summariseResults(results), mode).map((t) => [t.kind, t.title, t.description].filter((x) => x !== undefined));
    expect(toasts).toEqual(expected);
  });

  it("writes the transfer note line by line", () => {
    const note = transferComment(result({ total_files: 12, failed_files: 1, bytes_transferred: 1572864 }), "KART1", "copy", "Ayşe Yılmaz");
    expect(note.split("\n")).toEqual([
      "📂 Dosyalar kopyalandı",
      "Kaynak: KART1 → /arsiv/Moda Kafe/250307 Tanıtım - KART1",
      "12 dosya · 1.5 MB",
      "⚠️ 1 dosya başarısız",
      "Kopyalayan: Ayşe Yılmaz",
    ]);
    expect(transferComment(result({ total_files: 2, total_bytes: 2048, bytes_transferred: undefined as never }), "SD", "move", "").split("\n")).toEqual([
      "📂 Dosyalar taşındı",
      "Kaynak: SD → /arsiv/Moda Kafe/250307 Tanıtım - KART1",
      "2 dosya · 2 KB",
      "Taşıyan: ?",
    ]);
  });

  it.each<[string, string | null, CopyResult | undefined, boolean]>([
    ["a real task that wrote files", "tsk_201", result({ total_files: 1 }), true],
    ["a real task that only skipped", "tsk_201", result({ skipped_files: ["A.JPG"] }), true],
    ["a real task that wrote and skipped nothing", "tsk_201", result({ failed_files: 4 }), false],
    ["a manual entry", "__custom", result({ total_files: 3 }), false],
    ["an assignment the cancel never reached", "tsk_201", undefined, false],
  ])("%s", (_name, taskId, outcome, expected) => {
    expect(wantsComment(taskId, outcome)).toBe(expected);
  });
});
