import * as React from "react";
import { cn } from "./cn";

export function Skeleton({ className, ...props }: React.ComponentProps<"div">) {
  return <div data-slot="skeleton" className={cn("animate-pulse rounded-md bg-muted", className)} {...props} />;
}

export function ListSkeleton({
  count = 6,
  hasAvatar = true,
  lines = 2,
  className,
  ...props
}: React.ComponentProps<"div"> & { count?: number; hasAvatar?: boolean; lines?: number }) {
  return (
    <div data-slot="list-skeleton" className={cn("divide-y rounded-lg border", className)} {...props}>
      {Array.from({ length: count }, (_, i) => (
        <div key={i} className="flex items-center gap-3 p-3">
          {hasAvatar && <Skeleton className="size-10 shrink-0 rounded-full" />}
          <div className="flex-1 space-y-2">
            <Skeleton className="h-4 w-1/3" />
            {lines >= 2 && <Skeleton className="h-3 w-2/3" />}
            {lines >= 3 && <Skeleton className="h-3 w-1/2" />}
          </div>
          <Skeleton className="size-8 shrink-0" />
        </div>
      ))}
    </div>
  );
}

export function DetailSkeleton({
  hasHeader = true,
  hasTabs = false,
  sections = 3,
  className,
  ...props
}: React.ComponentProps<"div"> & { hasHeader?: boolean; hasTabs?: boolean; sections?: number }) {
  return (
    <div data-slot="detail-skeleton" className={cn("space-y-6", className)} {...props}>
      {hasHeader && (
        <div className="flex items-center gap-4">
          <Skeleton className="size-14 shrink-0" />
          <div className="flex-1 space-y-2">
            <Skeleton className="h-6 w-1/3" />
            <Skeleton className="h-4 w-1/4" />
          </div>
          <Skeleton className="h-9 w-24" />
          <Skeleton className="h-9 w-24" />
        </div>
      )}
      {hasTabs && (
        <div className="flex gap-2">
          {Array.from({ length: 4 }, (_, i) => (
            <Skeleton key={i} className="h-8 w-24" />
          ))}
        </div>
      )}
      <div className="flex gap-6">
        <div className="flex-1 space-y-4">
          {Array.from({ length: sections }, (_, i) => (
            <Skeleton key={i} className="h-32 w-full" />
          ))}
        </div>
        <div className="w-72 shrink-0 space-y-4">
          <Skeleton className="h-48 w-full" />
        </div>
      </div>
    </div>
  );
}
