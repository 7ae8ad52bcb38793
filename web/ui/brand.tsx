import * as React from "react";
import { cn } from "./cn";

export const productDisplayName = "Orvesta";
export const makerDisplayName = "Quillfen.";

// The mark: a ring open to the upper right with a dot in the opening, drawn in
// the current text colour so it follows the theme.
export function Logo({ title, className, ...props }: Omit<React.ComponentProps<"svg">, "children"> & { title?: string }) {
  const labelled = Boolean(title);
  return (
    <svg
      data-slot="logo"
      viewBox="0 0 350 350"
      xmlns="http://www.w3.org/2000/svg"
      fill="currentColor"
      role={labelled ? "img" : undefined}
      aria-label={labelled ? title : undefined}
      aria-hidden={labelled ? undefined : true}
      className={cn("aspect-square shrink-0", className)}
      {...props}
    >
      {labelled && <title>{title}</title>}
      <path
        fillRule="evenodd"
        d="M175 25a150 150 0 1 0 150 150h-62a88 88 0 1 1-88-88V25Z"
      />
      <circle cx="272" cy="78" r="44" />
    </svg>
  );
}

export type ProductLockupSize = "sm" | "lg";

export function ProductLockup({
  size = "sm",
  meta,
  className,
  ...props
}: Omit<React.ComponentProps<"div">, "children"> & { size?: ProductLockupSize; meta?: React.ReactNode }) {
  return (
    <div
      data-slot="product-lockup"
      data-size={size}
      className={cn("flex min-w-0 items-center gap-2", className)}
      {...props}
    >
      <Logo className={size === "lg" ? "size-12" : "size-8"} />
      <div className="flex min-w-0 flex-col">
        <span className={cn("truncate font-semibold leading-tight", size === "lg" ? "text-base" : "text-sm")}>
          {productDisplayName}
        </span>
        {meta != null && meta !== false && (
          <div data-slot="product-lockup-meta" className="flex items-center gap-1 text-sm text-muted-foreground">
            {meta}
          </div>
        )}
      </div>
    </div>
  );
}
