import * as React from "react";
import { useVirtualizer } from "@tanstack/react-virtual";
import type { MediaFile } from "@/session/native-types";
import { Badge } from "@/ui/badge";
import { Button } from "@/ui/button";
import { cn } from "@/ui/cn";
import { MediaKindIcon } from "./media-kind-icon";
import { formatBytes, formatSessionRange, type FileSession, type SelectingFor } from "./model";
import type { PointerPoint } from "./use-hover-preview";

export interface FileListProps {
  allFiles: MediaFile[];
  sessions: FileSession[];
  sessionHeaders: Map<number, number>;
  selectingFor: SelectingFor | null;
  getFileRangeClass: (index: number) => string;
  onFileClick: (index: number) => void;
  onFileMouseEnter: (file: MediaFile, point: PointerPoint) => void;
  onFileMouseMove: (file: MediaFile, point: PointerPoint) => void;
  onFileMouseLeave: () => void;
  onSessionSelect: (position: number) => void;
}

type Row = { kind: "session"; position: number } | { kind: "file"; index: number };

export const FILE_ROW_HEIGHT = 28;
export const SESSION_ROW_HEIGHT = 36;

function pointOf(event: React.MouseEvent<HTMLElement>): PointerPoint {
  const rect = event.currentTarget.getBoundingClientRect();
  return { clientX: event.clientX, clientY: event.clientY, rowLeft: rect.left, rowWidth: rect.width };
}

function rowStyle(start: number, size: number): React.CSSProperties {
  return { position: "absolute", top: 0, left: 0, width: "100%", height: size, transform: `translateY(${start}px)` };
}

interface FileRowProps {
  file: MediaFile;
  index: number;
  start: number;
  size: number;
  rangeClass: string;
  onFileClick: (index: number) => void;
  onFileMouseEnter: (file: MediaFile, point: PointerPoint) => void;
  onFileMouseMove: (file: MediaFile, point: PointerPoint) => void;
  onFileMouseLeave: () => void;
}

// Memoised on plain values and the page's stable handlers: a scroll step renders
// only the rows that came into view.
const FileRow = React.memo(function FileRow({
  file,
  index,
  start,
  size,
  rangeClass,
  onFileClick,
  onFileMouseEnter,
  onFileMouseMove,
  onFileMouseLeave,
}: FileRowProps) {
  return (
    <div
      data-slot="file-row"
      data-index={index}
      style={rowStyle(start, size)}
      className={cn("flex items-center gap-2 px-3 text-sm hover:bg-muted/50", rangeClass)}
      onClick={() => onFileClick(index)}
      onMouseEnter={(event) => onFileMouseEnter(file, pointOf(event))}
      onMouseMove={(event) => onFileMouseMove(file, pointOf(event))}
      onMouseLeave={onFileMouseLeave}
    >
      <span className="w-10 shrink-0 text-right font-mono text-xs text-muted-foreground">{index + 1}</span>
      <MediaKindIcon kind={file.kind} />
      <span className="min-w-0 flex-1 truncate font-mono text-xs">{file.name}</span>
      <span className="shrink-0 text-xs text-muted-foreground">{formatBytes(file.size)}</span>
    </div>
  );
});

const SessionHeader = React.memo(function SessionHeader({
  session,
  position,
  start,
  size,
  onSessionSelect,
}: {
  session: FileSession;
  position: number;
  start: number;
  size: number;
  onSessionSelect: (position: number) => void;
}) {
  return (
    <div data-slot="session-header" style={rowStyle(start, size)} className="flex items-center gap-2 border-b bg-muted/40 px-3">
      <Badge variant="outline">Çekim {position + 1}</Badge>
      <span className="truncate text-xs text-muted-foreground">
        {formatSessionRange(session.startTime, session.endTime)} · {session.fileCount} dosya · {formatBytes(session.totalSize)}
      </span>
      <Button variant="ghost" size="xs" className="ml-auto" onClick={() => onSessionSelect(position)}>
        Seç
      </Button>
    </div>
  );
});

// Only the rows in view are in the document, so a card of thousands of files
// costs what a screenful does.
export const FileList = React.memo(function FileList(props: FileListProps) {
  const { allFiles, sessions, sessionHeaders, getFileRangeClass } = props;
  const scrollRef = React.useRef<HTMLDivElement>(null);

  const rows = React.useMemo(() => {
    const list: Row[] = [];
    allFiles.forEach((_, index) => {
      const position = sessionHeaders.get(index);
      if (position !== undefined) list.push({ kind: "session", position });
      list.push({ kind: "file", index });
    });
    return list;
  }, [allFiles, sessionHeaders]);

  const totalSize = React.useMemo(() => allFiles.reduce((sum, file) => sum + file.size, 0), [allFiles]);

  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scrollRef.current,
    estimateSize: (i) => (rows[i].kind === "session" ? SESSION_ROW_HEIGHT : FILE_ROW_HEIGHT),
    overscan: 12,
    initialRect: { width: 600, height: 600 },
  });

  if (allFiles.length === 0) return null;

  // The list keeps its rounded frame without clipping to it: a rounded clip
  // around a scrolled box makes WebKit's compositor mask every frame of it,
  // so the scroller stays clear of the corners (the bottom padding is the
  // corner's radius) and contains its own layout and paint.
  return (
    <div data-slot="file-list" className="flex min-h-0 flex-1 flex-col rounded-xl pb-3.5 ring-1 ring-foreground/10">
      <div className="flex items-center justify-between border-b px-4 py-2">
        <span className="text-sm font-medium">Dosyalar</span>
        <span data-slot="file-list-total" className="text-xs text-muted-foreground">
          {allFiles.length} dosya · {formatBytes(totalSize)}
        </span>
      </div>
      <div
        ref={scrollRef}
        data-slot="file-list-scroll"
        className={cn("min-h-0 flex-1 overflow-y-auto contain-strict", props.selectingFor && "cursor-crosshair")}
      >
        <div style={{ height: virtualizer.getTotalSize(), position: "relative" }}>
          {virtualizer.getVirtualItems().map((item) => {
            const row = rows[item.index];
            if (row.kind === "session") {
              return (
                <SessionHeader
                  key={`s${row.position}`}
                  session={sessions[row.position]}
                  position={row.position}
                  start={item.start}
                  size={item.size}
                  onSessionSelect={props.onSessionSelect}
                />
              );
            }
            const file = allFiles[row.index];
            return (
              <FileRow
                key={file.path}
                file={file}
                index={row.index}
                start={item.start}
                size={item.size}
                rangeClass={getFileRangeClass(row.index)}
                onFileClick={props.onFileClick}
                onFileMouseEnter={props.onFileMouseEnter}
                onFileMouseMove={props.onFileMouseMove}
                onFileMouseLeave={props.onFileMouseLeave}
              />
            );
          })}
        </div>
      </div>
    </div>
  );
});
