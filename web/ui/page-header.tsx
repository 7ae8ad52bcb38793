import * as React from "react";
import { cn } from "./cn";

export function PageHeader({
  title,
  description,
  leading,
  media,
  badges,
  actions,
  className,
  ...props
}: Omit<React.ComponentProps<"header">, "title"> & {
  title: React.ReactNode;
  description?: React.ReactNode;
  leading?: React.ReactNode;
  media?: React.ReactNode;
  badges?: React.ReactNode;
  actions?: React.ReactNode;
}) {
  return (
    <header data-slot="page-header" className={cn("flex flex-wrap items-start justify-between gap-4", className)} {...props}>
      <div className="flex min-w-0 items-start gap-3">
        {leading}
        {media}
        <div className="min-w-0 space-y-1">
          <div className="flex flex-wrap items-center gap-2">
            <h1 className="text-2xl font-semibold tracking-tight">{title}</h1>
            {badges}
          </div>
          {description != null && <p className="text-sm text-muted-foreground">{description}</p>}
        </div>
      </div>
      {actions != null && <div className="flex flex-wrap items-center gap-2">{actions}</div>}
    </header>
  );
}
