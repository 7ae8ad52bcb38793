// The feedback dialog itself, loaded on its first opening: its form controls
// are needed by nobody before that. The entry in the sidebar holds the fields
// (feedback-dialog.tsx), so closing keeps them and reopening resets them.
import { useQuery } from "@tanstack/react-query";
import { Loader2, Send } from "lucide-react";
import { getAppVersion } from "@/session/rpc";
import { useAuth } from "@/session/use-auth";
import { Button } from "@/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/ui/dialog";
import { Input } from "@/ui/input";
import { Label } from "@/ui/label";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/ui/select";
import { Textarea } from "@/ui/textarea";
import {
  FEEDBACK_MAX_LENGTH,
  feedbackCategoryLabels,
  feedbackClientContext,
  feedbackClientDescription,
  feedbackPriorityLabels,
  useAnalyzeFeedback,
  useSubmitFeedback,
  type FeedbackState,
} from "./feedback-dialog";

export function FeedbackForm({
  open,
  onOpenChange,
  state,
  set,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  state: FeedbackState;
  set: (patch: Partial<FeedbackState>) => void;
}) {
  const { token, settings } = useAuth();
  const version = useQuery({ queryKey: ["app-version"], queryFn: getAppVersion, staleTime: Infinity, retry: false });
  const analyze = useAnalyzeFeedback();
  const submit = useSubmitFeedback();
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

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="max-w-[min(520px,calc(100%-2rem))]" data-slot="feedback-dialog">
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
                <LabelledChoice
                  id="feedback-category"
                  label="Kategori"
                  value={state.category}
                  labels={feedbackCategoryLabels}
                  onChange={(category) => set({ category })}
                />
                <LabelledChoice
                  id="feedback-priority"
                  label="Öncelik"
                  value={state.priority}
                  labels={feedbackPriorityLabels}
                  onChange={(priority) => set({ priority })}
                />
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
              <Button onClick={() => onOpenChange(false)}>Kapat</Button>
            </DialogFooter>
          </>
        )}
      </DialogContent>
    </Dialog>
  );
}

// A labelled select over a closed set of values and their Turkish names.
function LabelledChoice<T extends string>({
  id,
  label,
  value,
  labels,
  onChange,
}: {
  id: string;
  label: string;
  value: T;
  labels: Record<T, string>;
  onChange: (value: T) => void;
}) {
  return (
    <div className="space-y-1.5">
      <Label htmlFor={id}>{label}</Label>
      <Select value={value} onValueChange={(chosen) => onChange(chosen as T)}>
        <SelectTrigger id={id} className="w-full">
          <SelectValue />
        </SelectTrigger>
        <SelectContent>
          {(Object.entries(labels) as [T, string][]).map(([key, name]) => (
            <SelectItem key={key} value={key}>
              {name}
            </SelectItem>
          ))}
        </SelectContent>
      </Select>
    </div>
  );
}
