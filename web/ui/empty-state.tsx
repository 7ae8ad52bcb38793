import * as React from "react";
import { cn } from "./cn";

export function EmptyState({
  icon: Icon,
  title,
  subtitle,
  action,
  size = "default",
  className,
  ...props
}: Omit<React.ComponentProps<"div">, "title"> & {
  icon?: React.ComponentType<{ className?: string; "aria-hidden"?: boolean }>;
  title: React.ReactNode;
  subtitle?: React.ReactNode;
  action?: React.ReactNode;
  size?: "default" | "compact";
}) {
  const compact = size === "compact";
  return (
    <div
      data-slot="empty-state"
      data-size={size}
      className={cn(
        "flex flex-col items-center justify-center gap-2 text-center",
        compact ? "px-4 py-8" : "px-6 py-12",
        className,
      )}
      {...props}
    >
      {Icon && <Icon className={cn("text-muted-foreground", compact ? "size-8" : "size-12")} aria-hidden />}
      <p className={cn("font-medium text-muted-foreground", compact ? "text-sm" : "text-base")}>{title}</p>
      {subtitle != null && (
        <p className={cn("text-muted-foreground", compact ? "text-xs" : "text-sm")}>{subtitle}</p>
      )}
      {action != null && <div className="mt-2">{action}</div>}
    </div>
  );
}
