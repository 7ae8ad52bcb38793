import { cn } from "@/ui/cn";
import { usePageWidth } from "@/ui/page-width";
import { Skeleton } from "@/ui/skeleton";

// Columns of a card grid by the page area's width (not the window's, which a
// large zoom leaves wide while the page area narrows), up to `most`. The grid
// and its loading skeleton both take them from here, so the cards arrive in
// the columns their placeholders showed.
export function cardGridColumns(pageWidth: number, most = 3): number {
  const fit = pageWidth < 640 ? 1 : pageWidth < 896 ? 2 : pageWidth < 1152 ? 3 : 4;
  return Math.max(1, Math.min(fit, most));
}

const columnClasses: Record<number, string> = {
  1: "grid-cols-1",
  2: "grid-cols-2",
  3: "grid-cols-3",
  4: "grid-cols-4",
};

export function cardGridClass(columns: number): string {
  return cn("grid gap-4", columnClasses[columns] ?? columnClasses[1]);
}

export function CardGridSkeleton({ count = 6, columns = 3 }: { count?: number; columns?: number }) {
  const shown = cardGridColumns(usePageWidth(), columns);
  return (
    <div data-slot="card-grid-skeleton" className={cardGridClass(shown)}>
      {Array.from({ length: count }, (_, i) => (
        <div key={i} className="space-y-3 rounded-xl border p-4">
          <Skeleton className="size-10 rounded-full" />
          <Skeleton className="h-4 w-3/4" />
          <Skeleton className="h-4 w-1/2" />
          <Skeleton className="h-3 w-full" />
          <Skeleton className="h-3 w-full" />
          <Skeleton className="h-3 w-2/3" />
          <div className="flex gap-2">
            <Skeleton className="h-5 w-14 rounded-full" />
            <Skeleton className="h-5 w-14 rounded-full" />
          </div>
        </div>
      ))}
    </div>
  );
}
