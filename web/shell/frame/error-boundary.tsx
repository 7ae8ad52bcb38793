import * as React from "react";
import * as Sentry from "@sentry/react";
import { RotateCcw, TriangleAlert } from "lucide-react";
import { Button } from "@/ui/button";

interface ErrorBoundaryState {
  error: unknown;
  failed: boolean;
}

export class ErrorBoundary extends React.Component<{ children?: React.ReactNode }, ErrorBoundaryState> {
  state: ErrorBoundaryState = { error: null, failed: false };

  static getDerivedStateFromError(error: unknown): ErrorBoundaryState {
    return { error, failed: true };
  }

  componentDidCatch(error: unknown, info: React.ErrorInfo) {
    console.error("[DESKTOP ERROR]", error, info.componentStack);
    Sentry.captureException(error, {
      tags: { source: "client", app: "desktop" },
      extra: { componentStack: info.componentStack },
    });
  }

  private retry = () => this.setState({ error: null, failed: false });

  render() {
    if (!this.state.failed) return this.props.children;
    return (
      <div
        data-slot="error-boundary"
        role="alert"
        className="flex h-full flex-col items-center justify-center gap-4 bg-background p-6 text-center text-foreground"
      >
        <div className="flex size-14 items-center justify-center rounded-full bg-destructive/10 text-destructive">
          <TriangleAlert className="size-7" aria-hidden />
        </div>
        <h1 className="text-lg font-semibold">Bir Hata Oluştu</h1>
        <p className="max-w-sm text-sm text-muted-foreground">
          Uygulama beklenmeyen bir hatayla karşılaştı. Lütfen tekrar deneyin.
        </p>
        <Button onClick={this.retry}>
          <RotateCcw aria-hidden />
          Tekrar Dene
        </Button>
      </div>
    );
  }
}
