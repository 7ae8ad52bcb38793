import * as React from "react";
import { cva } from "class-variance-authority";
import { cn } from "./cn";
import { badgeVariants } from "./badge";

export type CountBadgeTone = "destructive" | "primary" | "success" | "warning" | "info";
export type CountBadgeSize = "default" | "sm";

const toneClasses: Record<CountBadgeTone, string> = {
  destructive: badgeVariants({ variant: "destructive" }),
  primary: badgeVariants({ variant: "default" }),
  success: cn(badgeVariants({ variant: "outline" }), "border-transparent bg-success text-success-foreground"),
  warning: cn(badgeVariants({ variant: "outline" }), "border-transparent bg-warning text-warning-foreground"),
  info: cn(badgeVariants({ variant: "outline" }), "border-transparent bg-info text-info-foreground"),
};

export const countBadgeVariants = cva(
  "pointer-events-none justify-center rounded-full tabular-nums leading-none",
  {
    variants: {
      size: {
        default: "h-5 min-w-5 px-1",
        sm: "h-4 min-w-4 p-0.5 text-[10px]",
      },
      anchored: { true: "absolute", false: "" },
    },
    compoundVariants: [
      { size: "default", anchored: true, className: "-top-1 -right-1" },
      { size: "sm", anchored: true, className: "-top-1.5 -right-1.5" },
    ],
    defaultVariants: { size: "default", anchored: false },
  },
);

// What the badge reads: nothing for zero or less, "max+" above the cap.
export function countBadgeText(count: number, max = 9): string | null {
  if (!(count > 0)) return null;
  return count > max ? `${max}+` : String(count);
}

export function CountBadge({
  count,
  max = 9,
  tone = "destructive",
  size = "default",
  anchored = false,
  className,
  ...props
}: Omit<React.ComponentProps<"span">, "children"> & {
  count: number;
  max?: number;
  tone?: CountBadgeTone;
  size?: CountBadgeSize;
  anchored?: boolean;
}) {
  const text = countBadgeText(count, max);
  if (text === null) return null;
  return (
    <span
      data-slot="count-badge"
      data-variant={tone}
      data-size={size}
      className={cn(toneClasses[tone], countBadgeVariants({ size, anchored }), className)}
      {...props}
    >
      {text}
    </span>
  );
}
