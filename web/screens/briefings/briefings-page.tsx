import * as React from "react";
import { ArrowLeft, RefreshCw } from "lucide-react";
import { useAuth } from "@/session/use-auth";
import type { BriefingEntry } from "@/session/native-types";
import { Badge } from "@/ui/badge";
import { Button } from "@/ui/button";
import { Card } from "@/ui/card";
import { cn } from "@/ui/cn";
import { EmptyState } from "@/ui/empty-state";
import { ErrorState } from "@/ui/error-state";
import { Markdown } from "@/ui/markdown";
import { PageHeader } from "@/ui/page-header";
import { SearchInput } from "@/ui/search-input";
import { Separator } from "@/ui/separator";
import { usePageWidth } from "@/ui/page-width";
import { ListSkeleton } from "@/ui/skeleton";
import { findByAttribute, focusableHeadingClass, useFocusOnAppear, useReturnFocus } from "@/ui/view-focus";
import { briefingMatches, briefingShownDate, briefingTitle } from "./briefing-vocabulary";
import { useBriefingContent, useBriefings } from "./use-briefings";

export function BriefingsPage() {
  const { isOwner } = useAuth();
  if (!isOwner) {
    return (
      <div className="space-y-6 p-6">
        <PageHeader title="Brifingler" />
        <EmptyState
          title="Bu alan ajans sahibine özeldir"
          subtitle="Brifingler owner'ın operasyonel görüşüdür; ekip performansı ve finans verisi taşır."
        />
      </div>
    );
  }
  return <OwnerBriefings />;
}

function OwnerBriefings() {
  const briefings = useBriefings(true);
  const { files, markSeen } = briefings;
  const [search, setSearch] = React.useState("");
  const [clickedId, setClickedId] = React.useState<string | null>(null);

  const filtered = React.useMemo(() => files.filter((entry) => briefingMatches(entry, search)), [files, search]);
  const selectedId = clickedId ?? filtered[0]?.id ?? null;
  const selected = React.useMemo(() => files.find((entry) => entry.id === selectedId) ?? null, [files, selectedId]);

  // Narrow (a small window or a large zoom), the list and the reader take turns.
  const width = usePageWidth();
  const onePane = width < 640;
  const [readerShown, setReaderShown] = React.useState(false);
  const [focusReader, setFocusReader] = React.useState(false);
  const listRef = React.useRef<HTMLDivElement>(null);
  const listVisible = !onePane || !readerShown;
  const rememberRow = useReturnFocus(listVisible, (id) => findByAttribute(listRef.current, "data-briefing-id", id));
  // Reopening the same briefing in a narrow page shows the reader afresh, title focused.
  const [openings, setOpenings] = React.useState(0);
  const choose = (id: string) => {
    rememberRow(id);
    setReaderShown(true);
    if (id !== selectedId || onePane) setFocusReader(true);
    if (id === selectedId && onePane) setOpenings((n) => n + 1);
    setClickedId(id);
  };

  // The briefing on screen never counts as unread, also after a refresh that
  // brought a new modification time.
  React.useEffect(() => {
    if (selected) markSeen(selected);
  }, [selected, markSeen]);

  const header = (
    <PageHeader
      title="Brifingler"
      description="Bu makinede üretilen günlük, haftalık ve aylık brifingler"
      actions={
        <>
          {briefings.unreadCount > 0 && <Badge variant="outline">{briefings.unreadCount} okunmamış</Badge>}
          <Button variant="outline" size="sm" onClick={briefings.refresh} disabled={briefings.refetching}>
            <RefreshCw className={cn(briefings.refetching && "animate-spin")} aria-hidden />
            Yenile
          </Button>
        </>
      }
    />
  );

  let body: React.ReactNode;
  if (briefings.error) {
    body = <ErrorState subtitle={briefings.error} onRetry={briefings.refresh} retrying={briefings.refetching} />;
  } else if (briefings.loading) {
    body = <ListSkeleton />;
  } else if (files.length === 0) {
    body = (
      <EmptyState
        title="Bu makinede brifing yok"
        subtitle="Brifingler owner'ın makinesinde launchd ile üretilir ve ~/mirvane-digest altına yazılır. Henüz üretilmemişse burası boş kalır."
      />
    );
  } else {
    body = (
      <div className="flex min-h-0 flex-1 gap-4">
        <Card
          size="sm"
          ref={listRef}
          className={cn("shrink-0 gap-3 px-3", onePane ? "w-full" : width < 896 ? "w-60" : "w-80", !listVisible && "hidden")}
          data-slot="briefing-list"
          data-pane="list"
        >
          <SearchInput label="Brifing ara" placeholder="Brifing ara..." value={search} onValueChange={setSearch} />
          <div className="flex min-h-0 flex-1 flex-col gap-0.5 overflow-y-auto px-1">
            {filtered.length === 0 ? (
              <p className="px-2 py-6 text-center text-sm text-muted-foreground">Aramayla eşleşen brifing yok.</p>
            ) : (
              filtered.map((entry) => (
                <BriefingRow
                  key={entry.id}
                  entry={entry}
                  unread={briefings.isUnread(entry)}
                  selected={entry.id === selectedId}
                  onSelect={() => choose(entry.id)}
                />
              ))
            )}
          </div>
        </Card>
        <Card
          size="sm"
          className={cn("min-w-0 flex-1", onePane ? "px-4" : "px-6", onePane && listVisible && "hidden")}
          data-slot="briefing-reader"
          data-pane="reader"
        >
          <BriefingReader
            key={`${selectedId ?? ""}:${openings}`}
            id={selectedId}
            entry={selected}
            focusHeading={focusReader}
            onBack={onePane ? () => setReaderShown(false) : undefined}
          />
        </Card>
      </div>
    );
  }

  return (
    <div className={cn("flex h-full flex-col gap-6", onePane ? "p-3" : "p-6")}>
      {header}
      {body}
    </div>
  );
}

function BriefingRow({
  entry,
  unread,
  selected,
  onSelect,
}: {
  entry: BriefingEntry;
  unread: boolean;
  selected: boolean;
  onSelect: () => void;
}) {
  return (
    <button
      type="button"
      data-slot="briefing-row"
      data-briefing-id={entry.id}
      data-selected={selected || undefined}
      aria-current={selected ? "true" : undefined}
      onClick={onSelect}
      className={cn(
        "flex w-full flex-col items-start gap-0.5 rounded-md px-2.5 py-2 text-left outline-none transition-colors focus-visible:ring-[3px] focus-visible:ring-ring/50",
        selected ? "bg-accent text-accent-foreground" : "hover:bg-muted",
      )}
    >
      <span className="flex w-full items-center gap-2">
        {unread && <span role="img" aria-label="Okunmamış" className="size-2 shrink-0 rounded-full bg-info" />}
        <span className={cn("truncate text-sm", unread ? "font-semibold" : "font-normal")}>{briefingTitle(entry)}</span>
      </span>
      <span className="text-xs text-muted-foreground">{briefingShownDate(entry.date)}</span>
    </button>
  );
}

function BriefingReader({
  id,
  entry,
  focusHeading,
  onBack,
}: {
  id: string | null;
  entry: BriefingEntry | null;
  // Chosen by the user: the title takes the focus once the text shows.
  focusHeading: boolean;
  // Shown alone in a narrow page: the way back to the list.
  onBack?: () => void;
}) {
  const { content, loading, error } = useBriefingContent(id);
  const headingRef = useFocusOnAppear<HTMLHeadingElement>(focusHeading);
  const back = onBack && (
    <Button variant="ghost" size="sm" className="self-start" aria-label="Brifing listesine dön" onClick={onBack}>
      <ArrowLeft aria-hidden />
      Liste
    </Button>
  );
  if (error)
    return (
      <>
        {back}
        <ErrorState subtitle={error} />
      </>
    );
  if (loading) return <ListSkeleton />;
  if (content !== null && entry) {
    const shownDate = briefingShownDate(entry.date);
    return (
      <article className="flex min-h-0 flex-col gap-4 overflow-y-auto">
        {back}
        <header className="flex flex-wrap items-center justify-between gap-2">
          <h2 ref={headingRef} tabIndex={-1} className={cn("text-lg font-semibold [overflow-wrap:anywhere]", focusableHeadingClass)}>
            {briefingTitle(entry)}
          </h2>
          {shownDate && <Badge variant="outline">{shownDate}</Badge>}
        </header>
        <Separator />
        <Markdown>{content}</Markdown>
      </article>
    );
  }
  return (
    <>
      {back}
      <p className="py-12 text-center text-sm text-muted-foreground">Okumak için soldan bir brifing seç.</p>
    </>
  );
}
