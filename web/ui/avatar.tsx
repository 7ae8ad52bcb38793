import * as React from "react";
import { Avatar as AvatarPrimitive } from "radix-ui";
import { cn } from "./cn";

// First letters of the first two blank-separated words, upper-cased.
export function initials(name: string | null | undefined): string {
  return (name ?? "")
    .split(" ")
    .map((part) => part.charAt(0))
    .join("")
    .toLocaleUpperCase("tr-TR")
    .slice(0, 2);
}

export function Avatar({
  className,
  size = "default",
  ...props
}: React.ComponentProps<typeof AvatarPrimitive.Root> & { size?: "default" | "sm" | "lg" }) {
  return (
    <AvatarPrimitive.Root
      data-slot="avatar"
      data-size={size}
      className={cn(
        "group/avatar relative flex size-8 shrink-0 overflow-hidden rounded-full select-none ring-1 ring-foreground/10 data-[size=lg]:size-10 data-[size=sm]:size-6 dark:ring-foreground/15",
        className,
      )}
      {...props}
    />
  );
}

export function AvatarImage({ className, ...props }: React.ComponentProps<typeof AvatarPrimitive.Image>) {
  return (
    <AvatarPrimitive.Image
      data-slot="avatar-image"
      className={cn("aspect-square size-full object-cover", className)}
      {...props}
    />
  );
}

export function AvatarFallback({ className, ...props }: React.ComponentProps<typeof AvatarPrimitive.Fallback>) {
  return (
    <AvatarPrimitive.Fallback
      data-slot="avatar-fallback"
      className={cn(
        "flex size-full items-center justify-center rounded-full bg-muted text-sm text-muted-foreground group-data-[size=sm]/avatar:text-xs",
        className,
      )}
      {...props}
    />
  );
}
