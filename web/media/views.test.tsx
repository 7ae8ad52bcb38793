import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import type { MediaFile } from "@/session/native-types";
import { AssignmentsPanel, type AssignmentsPanelProps } from "./assignments-panel";
import { FileList, type FileListProps } from "./file-list";
import { MediaRootsCard } from "./media-roots-card";
import { groupFileSessions, sessionHeaderMap, type MediaAssignment } from "./model";

// Each file row draws one kind icon: its renders count the rows' renders.
const iconRenders = vi.hoisted(() => ({ count: 0 }));
vi.mock("./media-kind-icon", async (original) => {
  const actual = await original<typeof import("./media-kind-icon")>();
  const React = await import("react");
  return {
    MediaKindIcon: (props: React.ComponentProps<typeof actual.MediaKindIcon>) => {
      iconRenders.count++;
      return React.createElement(actual.MediaKindIcon, props);
    },
  };
});

function files(count: number, gapEvery = 0): MediaFile[] {
  const start = Math.floor(new Date(2025, 2, 7, 10).getTime() / 1000);
  return Array.from({ length: count }, (_, i) => ({
    name: `C${String(i + 1).padStart(4, "0")}.MP4`,
    path: `/card/PRIVATE/M4ROOT/CLIP/C${String(i + 1).padStart(4, "0")}.MP4`,
    size: 1048576,
    modified_at: start + i * 10 + (gapEvery ? Math.floor(i / gapEvery) * 3600 : 0),
    kind: "video" as const,
  }));
}

function fileListProps(list: MediaFile[]): FileListProps {
  const sessions = groupFileSessions(list);
  return {
    allFiles: list,
    sessions,
    sessionHeaders: sessionHeaderMap(sessions),
    selectingFor: null,
    getFileRangeClass: () => "",
    onFileClick: vi.fn(),
    onFileMouseEnter: vi.fn(),
    onFileMouseMove: vi.fn(),
    onFileMouseLeave: vi.fn(),
    onSessionSelect: vi.fn(),
  };
}

describe("FileList", () => {
  // jsdom lays nothing out: give the scrolling box the height of a small window.
  beforeAll(() => {
    vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockImplementation(function (this: HTMLElement) {
      return this.dataset.slot === "file-list-scroll" ? 560 : 0;
    });
    vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockImplementation(function (this: HTMLElement) {
      return this.dataset.slot === "file-list-scroll" ? 500 : 0;
    });
  });
  afterAll(() => vi.restoreAllMocks());

  it("puts only the rows in view into the document for 5,000 files", () => {
    const { container } = render(<FileList {...fileListProps(files(5000))} />);
    const rows = container.querySelectorAll("[data-slot=file-row]");
    expect(rows.length).toBeGreaterThan(10);
    expect(rows.length).toBeLessThan(100);
    expect(screen.getByText("5000 dosya · 4.9 GB")).toBeInTheDocument();
  });

  it("a scroll step renders only the rows that came into view", () => {
    const { container } = render(<FileList {...fileListProps(files(5000))} />);
    const box = container.querySelector<HTMLElement>("[data-slot=file-list-scroll]")!;
    const shown = () => new Set([...container.querySelectorAll<HTMLElement>("[data-slot=file-row]")].map((row) => row.dataset.index));
    const before = shown();
    iconRenders.count = 0;
    // three rows down, as a turn of the wheel
    Object.defineProperty(box, "scrollTop", { configurable: true, value: 3 * 28 });
    act(() => void fireEvent.scroll(box));
    const after = shown();
    const arrived = [...after].filter((index) => !before.has(index));
    expect(arrived.length).toBeGreaterThan(0);
    expect(after.size).toBeGreaterThan(arrived.length);
    expect(iconRenders.count).toBe(arrived.length);
  });

  // A rounded clip around a scrolled box is masked by WebKit's compositor on every frame of a
  // scroll, and an uncontained scroller repaints beyond itself: the list's frame stays rounded
  // without clipping its scroller.
  it("keeps its scroller free of a rounded clip, with its paint contained", () => {
    const { container } = render(<FileList {...fileListProps(files(50))} />);
    const box = container.querySelector<HTMLElement>("[data-slot=file-list-scroll]")!;
    expect(box.classList).toContain("contain-strict");
    const clipsRounded = (element: HTMLElement) =>
      [...element.classList].some((c) => /^overflow-(hidden|clip|auto|scroll|y-auto)$/.test(c)) &&
      [...element.classList].some((c) => /^rounded/.test(c));
    const frame = container.querySelector<HTMLElement>("[data-slot=file-list]")!;
    expect([...frame.classList].some((c) => /^rounded/.test(c))).toBe(true);
    for (let element: HTMLElement | null = box; element && element !== container; element = element.parentElement) {
      expect(clipsRounded(element), element.className).toBe(false);
    }
  });

  it("heads each session when there are two or more, and chooses one with Seç", () => {
    const props = fileListProps(files(6, 3));
    const { container } = render(<FileList {...props} />);
    const headers = container.querySelectorAll("[data-slot=session-header]");
    expect([...headers].map((h) => within(h as HTMLElement).getByText(/^Çekim/).textContent)).toEqual(["Çekim 1", "Çekim 2"]);
    expect(headers[1].textContent).toContain("· 3 dosya · 3.0 MB");
    fireEvent.click(within(headers[1] as HTMLElement).getByText("Seç"));
    expect(props.onSessionSelect).toHaveBeenCalledWith(1);
  });

  it("shows no session header for one session; a row click gives its index", () => {
    const props = fileListProps(files(4));
    const { container } = render(<FileList {...props} />);
    expect(container.querySelectorAll("[data-slot=session-header]")).toHaveLength(0);
    fireEvent.click(screen.getByText("C0003.MP4"));
    expect(props.onFileClick).toHaveBeenCalledWith(2);
  });
});

const assignment = (fields: Partial<MediaAssignment> = {}): MediaAssignment => ({
  taskId: "tsk_201",
  customerName: "Moda Kafe",
  taskTitle: "Tanıtım",
  dueDate: new Date(2025, 2, 7, 10).toISOString(),
  startIndex: 0,
  endIndex: 2,
  ...fields,
});

function panel(overrides: Partial<AssignmentsPanelProps> = {}) {
  const props: AssignmentsPanelProps = {
    assignments: [assignment()],
    allFiles: files(6),
    shootTasks: [],
    selectingFor: null,
    baseFolder: "/arsiv",
    sdCardName: "KART1",
    hasOverlappingRanges: false,
    isCopyValid: true,
    copyProgress: null,
    isCopying: false,
    isCancelling: false,
    copyButtonText: "3 Dosyayı Taşı",
    transferMode: "move",
    onTransferModeChange: vi.fn(),
    onAddAssignment: vi.fn(),
    onRemoveAssignment: vi.fn(),
    onUpdateAssignment: vi.fn(),
    onAssignmentTaskSelect: vi.fn(),
    onStartFileSelect: vi.fn(),
    onStartCopy: vi.fn(),
    onCancelCopy: vi.fn(),
    ...overrides,
  };
  return { props, ...render(<AssignmentsPanel {...props} />) };
}

describe("AssignmentsPanel", () => {
  it.each([
    [1, 0, "C0002.MP4 (2/3)"],
    [2, 1, "Atama 2/2 · C0002.MP4 (2/3)"],
  ])("with %i assignment(s) the progress line reads %s", (total, index, line) => {
    const { container } = panel({
      isCopying: true,
      copyProgress: { percent: 41.6, fileName: "C0002.MP4 (2/3)", assignmentIndex: index, totalAssignments: total, done: false },
    });
    const progress = container.querySelector("[data-slot=copy-progress]")!;
    expect(progress.textContent).toBe(`${line}42%`);
  });

  it("while copying: no mode toggle, the cancel button in place of the start button", () => {
    const { container, props } = panel({ isCopying: true, transferMode: "copy" });
    expect(container.querySelector("[data-slot=transfer-mode]")).toBeNull();
    expect(container.querySelector("[data-slot=start-copy]")).toBeNull();
    fireEvent.click(screen.getByText("Kopyalamayı İptal Et"));
    expect(props.onCancelCopy).toHaveBeenCalled();
    expect(screen.getByText("Atama Ekle").closest("button")).toBeDisabled();
  });

  it("once a cancel was asked the button says so and is disabled", () => {
    panel({ isCopying: true, isCancelling: true });
    expect(screen.getByText("İptal ediliyor...").closest("button")).toBeDisabled();
  });

  it("shows the range, the destination and the copy button", () => {
    const { props } = panel();
    expect(screen.getByText("3 dosya · 3.0 MB")).toBeInTheDocument();
    expect(screen.getByText("/arsiv/Moda Kafe/250307 Tanıtım - KART1")).toBeInTheDocument();
    expect(screen.getByLabelText("İlk dosya — listeden seçin")).toHaveValue("C0001.MP4");
    fireEvent.click(screen.getByText("3 Dosyayı Taşı"));
    expect(props.onStartCopy).toHaveBeenCalled();
    fireEvent.click(screen.getByText("Kopyala"));
    expect(props.onTransferModeChange).toHaveBeenCalledWith("copy");
  });

  it.each<[string, Partial<MediaAssignment>, string]>([
    ["a start after the end", { startIndex: 4, endIndex: 1 }, "İlk dosya son dosyadan sonra olamaz"],
    [
      "a missing end",
      { endIndex: null },
      "Bu atama eksik — görev ve dosya aralığını tamamlayın ya da kartı kaldırın. Eksik atama varken aktarım başlatılamaz.",
    ],
  ])("marks %s", (_name, fields, message) => {
    panel({ assignments: [assignment(fields)], isCopyValid: false });
    expect(screen.getByText(message)).toBeInTheDocument();
    expect(screen.queryByText(/dosya · /)).toBeNull();
  });

  it("warns about overlapping ranges and offers removal only with several assignments", () => {
    panel({ assignments: [assignment(), assignment({ startIndex: 2, endIndex: 4 })], hasOverlappingRanges: true, isCopyValid: false });
    expect(screen.getByText("Atamalar arasında örtüşen dosya aralıkları var. Her dosya yalnızca bir atamaya ait olmalıdır.")).toBeInTheDocument();
    expect(screen.getByLabelText("Atama 2'i kaldır")).toBeInTheDocument();
  });
});

describe("MediaRootsCard", () => {
  it("labels roots by their last two parts and styles video roots apart", () => {
    const onSelect = vi.fn();
    render(
      <MediaRootsCard
        mediaRoots={[
          { path: "E:\\PRIVATE\\M4ROOT\\CLIP", camera_type: "Sony Video", file_count: 12, total_size: 2048 },
          { path: "E:\\DCIM", camera_type: "Canon", file_count: 3, total_size: 100 },
        ]}
        selectedMediaRoot={null}
        onSelect={onSelect}
        disabled={false}
      />,
    );
    expect(screen.getByText("M4ROOT/CLIP")).toBeInTheDocument();
    expect(screen.getByText("E:/DCIM")).toBeInTheDocument();
    expect(screen.getByText("Sony Video")).toHaveAttribute("data-variant", "default");
    expect(screen.getByText("Canon")).toHaveAttribute("data-variant", "secondary");
    expect(screen.getByText(/Bu kartta birden fazla klasör var/)).toBeInTheDocument();
    fireEvent.click(screen.getByText("E:/DCIM"));
    expect(onSelect).toHaveBeenCalledWith(expect.objectContaining({ path: "E:\\DCIM" }));
  });

  it("ignores clicks while copying", () => {
    const onSelect = vi.fn();
    render(
      <MediaRootsCard mediaRoots={[{ path: "/card/DCIM", camera_type: "Canon", file_count: 1, total_size: 1 }]} selectedMediaRoot={null} onSelect={onSelect} disabled />,
    );
    fireEvent.click(screen.getByText("card/DCIM"));
    expect(onSelect).not.toHaveBeenCalled();
  });
});
