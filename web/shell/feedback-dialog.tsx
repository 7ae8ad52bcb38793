import * as React from "react";
import { useMutation, useQuery } from "@tanstack/react-query";
import { Loader2, MessageSquareText, Send } from "lucide-react";
import type { FeedbackCategory, FeedbackContext, FeedbackPriority } from "@/contract/feedback";
import { queryUtils } from "@/session/query-utils";
import { getAppVersion } from "@/session/rpc";
import { useAuth } from "@/session/use-auth";
import { Button } from "@/ui/button";
import { cn } from "@/ui/cn";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/ui/dialog";
import { describeError } from "@/ui/format";
import { Input } from "@/ui/input";
import { Label } from "@/ui/label";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/ui/select";
import { Textarea } from "@/ui/textarea";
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

type Step = "write" | "review" | "done";

interface FeedbackState {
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

// The sidebar's entry and the dialog it opens.
export function FeedbackDialog({ expanded }: { expanded: boolean }) {
  const { token, settings } = useAuth();
  const [open, setOpen] = React.useState(false);
  const [state, setState] = React.useState<FeedbackState>(fresh);
  const version = useQuery({ queryKey: ["app-version"], queryFn: getAppVersion, staleTime: Infinity, retry: false });
  const analyze = useAnalyzeFeedback();
  const submit = useSubmitFeedback();
  const set = (patch: Partial<FeedbackState>) => setState((current) => ({ ...current, ...patch }));

  const openDialog = () => {
    setState(fresh);
    setOpen(true);
  };
  const request = () => ({ ...feedbackClientDescription(), client_context: feedbackClientContext({ appVersion: version.data }) });

  const runAnalysis = () => {
    const text = state.text.trim();
    if (!text || !token) return;
    analyze.mutate(
      { text, ...request() },
      {
        onSuccess: (result) =>
          set({
            step: "review",
            title: result.title,
            description: result.description,
            category: result.category,
            priority: result.priority,
            originalText: result.original_text,
          }),
      },
    );
  };
  const send = () => {
    if (!token) return;
    submit.mutate(
      {
        title: state.title,
        description: state.description,
        original_text: state.originalText,
        category: state.category,
        priority: state.priority,
        ...(settings.user_name ? { submitter_name: settings.user_name } : {}),
        ...(settings.user_email ? { submitter_email: settings.user_email } : {}),
        ...request(),
      },
      { onSuccess: () => set({ step: "done" }) },
    );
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
      <Dialog open={open} onOpenChange={setOpen}>
        <DialogContent className="sm:max-w-[520px]" data-slot="feedback-dialog">
          {state.step === "write" && (
            <>
              <DialogHeader>
                <DialogTitle>Geri Bildirim</DialogTitle>
                <DialogDescription>Sorununuzu veya önerinizi yazın. AI metninizi düzenleyip yapılandıracak.</DialogDescription>
              </DialogHeader>
              <div className="space-y-1">
                <Textarea
                  autoFocus
                  value={state.text}
                  maxLength={FEEDBACK_MAX_LENGTH}
                  disabled={analyze.isPending}
                  placeholder="Neyi bildirmek istiyorsunuz?"
                  className="min-h-[120px] resize-none"
                  onChange={(e) => set({ text: e.target.value.slice(0, FEEDBACK_MAX_LENGTH) })}
                />
                <p className="text-right text-xs text-muted-foreground">
                  {state.text.length}/{FEEDBACK_MAX_LENGTH}
                </p>
              </div>
              <DialogFooter>
                <Button onClick={runAnalysis} disabled={!state.text.trim() || analyze.isPending}>
                  {analyze.isPending ? <Loader2 className="animate-spin" aria-hidden /> : <Send aria-hidden />}
                  {analyze.isPending ? "Analiz ediliyor..." : "Devam Et"}
                </Button>
              </DialogFooter>
            </>
          )}
          {state.step === "review" && (
            <>
              <DialogHeader>
                <DialogTitle>Geri Bildirimi Onaylayın</DialogTitle>
                <DialogDescription>AI metninizi düzenledi. Gerekirse değişiklik yapabilirsiniz.</DialogDescription>
              </DialogHeader>
              <div className="space-y-3">
                <div className="space-y-1.5">
                  <Label htmlFor="feedback-title">Başlık</Label>
                  <Input id="feedback-title" value={state.title} onChange={(e) => set({ title: e.target.value })} />
                </div>
                <div className="space-y-1.5">
                  <Label htmlFor="feedback-description">Açıklama</Label>
                  <Textarea
                    id="feedback-description"
                    className="min-h-[80px]"
                    value={state.description}
                    onChange={(e) => set({ description: e.target.value })}
                  />
                </div>
                <div className="grid grid-cols-2 gap-3">
                  <div className="space-y-1.5">
                    <Label htmlFor="feedback-category">Kategori</Label>
                    <Select value={state.category} onValueChange={(value) => set({ category: value as FeedbackCategory })}>
                      <SelectTrigger id="feedback-category" className="w-full">
                        <SelectValue />
                      </SelectTrigger>
                      <SelectContent>
                        {Object.entries(feedbackCategoryLabels).map(([key, label]) => (
                          <SelectItem key={key} value={key}>
                            {label}
                          </SelectItem>
                        ))}
                      </SelectContent>
                    </Select>
                  </div>
                  <div className="space-y-1.5">
                    <Label htmlFor="feedback-priority">Öncelik</Label>
                    <Select value={state.priority} onValueChange={(value) => set({ priority: value as FeedbackPriority })}>
                      <SelectTrigger id="feedback-priority" className="w-full">
                        <SelectValue />
                      </SelectTrigger>
                      <SelectContent>
                        {Object.entries(feedbackPriorityLabels).map(([key, label]) => (
                          <SelectItem key={key} value={key}>
                            {label}
                          </SelectItem>
                        ))}
                      </SelectContent>
                    </Select>
                  </div>
                </div>
              </div>
              <DialogFooter>
                <Button variant="outline" onClick={() => set({ step: "write", text: state.description })}>
                  Tekrar Yaz
                </Button>
                <Button onClick={send} disabled={submit.isPending}>
                  {submit.isPending ? <Loader2 className="animate-spin" aria-hidden /> : <Send aria-hidden />}
                  {submit.isPending ? "Gönderiliyor..." : "Onayla ve Gönder"}
                </Button>
              </DialogFooter>
            </>
          )}
          {state.step === "done" && (
            <>
              <DialogHeader>
                <DialogTitle>Teşekkürler!</DialogTitle>
                <DialogDescription>Geri bildiriminiz başarıyla gönderildi. En kısa sürede incelenecektir.</DialogDescription>
              </DialogHeader>
              <DialogFooter>
                <Button onClick={() => setOpen(false)}>Kapat</Button>
              </DialogFooter>
            </>
          )}
        </DialogContent>
      </Dialog>
    </>
  );
}
