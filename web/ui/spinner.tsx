import * as React from "react";
import { LoaderCircle } from "lucide-react";
import { cn } from "./cn";

export function Spinner({ className, ...props }: React.ComponentProps<"svg">) {
  return (
    <LoaderCircle
      data-slot="spinner"
      role="status"
      className={cn("size-4 animate-spin", className)}
      {...props}
    />
  );
}
