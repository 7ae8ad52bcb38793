import * as React from "react";
import { ChevronLeft, ChevronRight, Ellipsis } from "lucide-react";
import { cn } from "./cn";
import { Button } from "./button";

export interface PaginationMeta {
  page: number;
  pageCount: number;
  limit: number;
  total: number;
}

export type PageListEntry = number | "ellipsis";

// First, last, and the current page with its neighbours; gaps become an ellipsis.
export function paginationPages(page: number, pageCount: number): PageListEntry[] {
  const pages = Math.max(1, pageCount);
  const wanted = [...new Set([1, pages, page - 1, page, page + 1])]
    .filter((n) => n >= 1 && n <= pages)
    .sort((a, b) => a - b);
  const list: PageListEntry[] = [];
  wanted.forEach((n, i) => {
    if (i > 0 && n - wanted[i - 1] > 1) list.push("ellipsis");
    list.push(n);
  });
  return list;
}

export function paginationSummary(meta: PaginationMeta, itemLabel = "kayıt"): string {
  const first = (meta.page - 1) * meta.limit + 1;
  const last = Math.min(meta.page * meta.limit, meta.total);
  const head = `Toplam ${meta.total} ${itemLabel}`;
  return meta.total > 0 && first <= meta.total ? `${head} · ${first}-${last} arası gösteriliyor` : head;
}

export function Pagination({
  meta,
  onPageChange,
  itemLabel = "kayıt",
  className,
  ...props
}: React.ComponentProps<"div"> & {
  meta: PaginationMeta;
  onPageChange: (page: number) => void;
  itemLabel?: string;
}) {
  if (meta.pageCount <= 1 && meta.page <= 1) return null;
  const pages = Math.max(1, meta.pageCount);
  return (
    <div
      data-slot="pagination"
      className={cn("flex flex-wrap items-center justify-between gap-3 text-sm", className)}
      {...props}
    >
      <p className="text-muted-foreground">{paginationSummary(meta, itemLabel)}</p>
      <nav aria-label="Sayfalama" className="flex items-center gap-1">
        <Button
          variant="ghost"
          size="icon-sm"
          aria-label="Önceki sayfaya git"
          disabled={meta.page <= 1}
          onClick={() => onPageChange(meta.page - 1)}
        >
          <ChevronLeft />
        </Button>
        {paginationPages(meta.page, meta.pageCount).map((entry, i) =>
          entry === "ellipsis" ? (
            <span key={`gap-${i}`} data-slot="pagination-ellipsis" aria-hidden className="flex size-8 items-center justify-center">
              <Ellipsis className="size-4" />
            </span>
          ) : (
            <Button
              key={entry}
              variant={entry === meta.page ? "outline" : "ghost"}
              size="icon-sm"
              aria-label={`Sayfa ${entry}`}
              aria-current={entry === meta.page ? "page" : undefined}
              onClick={() => onPageChange(entry)}
            >
              {entry}
            </Button>
          ),
        )}
        <Button
          variant="ghost"
          size="icon-sm"
          aria-label="Sonraki sayfaya git"
          disabled={meta.page >= pages}
          onClick={() => onPageChange(meta.page + 1)}
        >
          <ChevronRight />
        </Button>
      </nav>
    </div>
  );
}
