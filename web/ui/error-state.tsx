import * as React from "react";
import { RefreshCw, TriangleAlert } from "lucide-react";
import { cn } from "./cn";
import { Button } from "./button";
import { connectionProblemMessage } from "./format/error";

export function ErrorState({
  title = "İçerik yüklenemedi",
  subtitle = connectionProblemMessage,
  onRetry,
  retrying = false,
  className,
  ...props
}: Omit<React.ComponentProps<"div">, "title"> & {
  title?: React.ReactNode;
  subtitle?: React.ReactNode;
  onRetry?: () => void;
  retrying?: boolean;
}) {
  return (
    <div
      data-slot="error-state"
      role="alert"
      className={cn("flex flex-col items-center justify-center gap-3 px-6 py-12 text-center", className)}
      {...props}
    >
      <TriangleAlert className="size-12 text-muted-foreground" aria-hidden />
      <div className="space-y-1">
        <p className="text-base font-medium">{title}</p>
        <p className="text-sm text-muted-foreground">{subtitle}</p>
      </div>
      {onRetry && (
        <Button variant="outline" size="sm" onClick={onRetry} disabled={retrying}>
          <RefreshCw className={cn(retrying && "animate-spin")} aria-hidden />
          Tekrar Dene
        </Button>
      )}
    </div>
  );
}
