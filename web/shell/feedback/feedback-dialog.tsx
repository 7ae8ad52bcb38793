import * as React from "react";
import { useMutation } from "@tanstack/react-query";
import { MessageSquareText } from "lucide-react";
import type { FeedbackCategory, FeedbackContext, FeedbackPriority } from "@/contract/feedback";
import { queryUtils } from "@/session/query-utils";
import { cn } from "@/ui/cn";
import { describeError } from "@/ui/format";
import { toast } from "@/ui/toaster";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/ui/tooltip";

export const feedbackCategoryLabels: Record<FeedbackCategory, string> = {
  bug: "Hata",
  feature_request: "Öneri",
  question: "Soru",
  not_working: "Çalışmıyor",
};
export const feedbackPriorityLabels: Record<FeedbackPriority, string> = {
  low: "Düşük",
  medium: "Orta",
  high: "Yüksek",
  urgent: "Acil",
};

export const SHELL_NAME = "Orvesta Shell";
export const FEEDBACK_MAX_LENGTH = 5000;

export function feedbackClientContext(options: { route?: string; appVersion?: string | null } = {}): FeedbackContext {
  const context = {
    environment: "production",
    viewport: `${window.innerWidth}x${window.innerHeight}`,
    device_pixel_ratio: window.devicePixelRatio,
    color_scheme: document.documentElement.classList.contains("dark") ? ("dark" as const) : ("light" as const),
    locale: navigator.language,
    timezone: Intl.DateTimeFormat().resolvedOptions().timeZone,
  };
  return {
    ...(options.route ? { route: options.route } : {}),
    ...(options.appVersion ? { app_version: options.appVersion } : {}),
    ...context,
  };
}

export function feedbackClientDescription() {
  return {
    os: `Desktop (${SHELL_NAME})`,
    browser: `${SHELL_NAME} ${navigator.userAgent.slice(0, 100)}`,
    screen_resolution: `${window.screen.width}x${window.screen.height}`,
  };
}

export type Step = "write" | "review" | "done";

export interface FeedbackState {
  step: Step;
  text: string;
  title: string;
  description: string;
  category: FeedbackCategory;
  priority: FeedbackPriority;
  originalText: string;
}

const fresh: FeedbackState = { step: "write", text: "", title: "", description: "", category: "bug", priority: "medium", originalText: "" };

export function useAnalyzeFeedback() {
  return useMutation({
    ...queryUtils.feedback.analyze.mutationOptions(),
    onError: (error) => toast.error("Analiz başarısız", { description: describeError(error) }),
  });
}

export function useSubmitFeedback() {
  return useMutation({
    ...queryUtils.feedback.submit.mutationOptions(),
    onSuccess: () => toast.success("Geri bildirim gönderildi"),
    onError: (error) => toast.error("Geri bildirim gönderilemedi", { description: describeError(error) }),
  });
}

const FeedbackForm = React.lazy(() => import("./feedback-form").then((m) => ({ default: m.FeedbackForm })));

// The sidebar's entry and the dialog it opens.
export function FeedbackDialog({ expanded }: { expanded: boolean }) {
  const [open, setOpen] = React.useState(false);
  // The dialog's code loads on the first opening; it stays mounted afterwards.
  const [opened, setOpened] = React.useState(false);
  const [state, setState] = React.useState<FeedbackState>(fresh);
  const set = React.useCallback((patch: Partial<FeedbackState>) => setState((current) => ({ ...current, ...patch })), []);

  const openDialog = () => {
    setState(fresh);
    setOpen(true);
    setOpened(true);
  };

  const trigger = (
    <button
      type="button"
      data-slot="sidebar-entry"
      aria-label={expanded ? undefined : "Geri Bildirim"}
      onClick={openDialog}
      className="flex h-8 w-full shrink-0 items-center gap-2 overflow-hidden rounded-md pr-2 pl-3 text-sm font-medium whitespace-nowrap text-sidebar-foreground/70 outline-none transition-colors hover:bg-accent hover:text-accent-foreground focus-visible:ring-[3px] focus-visible:ring-ring/50"
    >
      <MessageSquareText className="size-4 shrink-0" aria-hidden />
      <span className={cn("truncate transition-opacity duration-200", expanded ? "opacity-100" : "w-0 opacity-0")}>Geri Bildirim</span>
    </button>
  );

  return (
    <>
      {expanded ? (
        trigger
      ) : (
        <Tooltip>
          <TooltipTrigger asChild>{trigger}</TooltipTrigger>
          <TooltipContent side="right" sideOffset={8}>
            Geri Bildirim
          </TooltipContent>
        </Tooltip>
      )}
      {opened && (
        <React.Suspense fallback={null}>
          <FeedbackForm open={open} onOpenChange={setOpen} state={state} set={set} />
        </React.Suspense>
      )}
    </>
  );
}
