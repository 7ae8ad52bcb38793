import * as React from "react";
import { ArrowRight, TriangleAlert } from "lucide-react";
import { Button } from "@/ui/button";
import { Logo, makerDisplayName, productDisplayName } from "@/ui/brand";
import { Progress } from "@/ui/progress";
import { Spinner } from "@/ui/spinner";
import { isMac } from "../bridge/platform";
import { errorMessage, fetchUpdatePackage, installUpdate, progressText, type UpdateDecision } from "./update-check";

type Phase = { kind: "idle" } | { kind: "downloading"; percent: number | null } | { kind: "error"; message: string };

// Locks the whole window until the client is updated; it has no way to close.
export function ForceUpdateDialog({ decision }: { decision: UpdateDecision }) {
  const [phase, setPhase] = React.useState<Phase>({ kind: "idle" });
  const policy = decision.policy;

  const update = async () => {
    setPhase({ kind: "downloading", percent: 0 });
    try {
      const handle = await fetchUpdatePackage();
      if (!handle) throw new Error("Güncelleme paketine ulaşılamadı");
      await installUpdate(handle, (percent) => setPhase({ kind: "downloading", percent }));
    } catch (error) {
      setPhase({ kind: "error", message: errorMessage(error) });
    }
  };

  const downloading = phase.kind === "downloading";
  return (
    <div
      data-slot="force-update-dialog"
      role="dialog"
      aria-modal="true"
      aria-labelledby="force-update-title"
      className="fixed inset-0 z-50 flex flex-col bg-background text-foreground"
    >
      {isMac && <div data-drag-region className="h-7 w-full shrink-0" />}
      <div className="flex flex-1 items-center justify-center overflow-y-auto p-6">
        <div className="flex w-full max-w-[28rem] flex-col items-center gap-5 text-center">
          <Logo title={makerDisplayName} className="size-12" />
          <div className="flex size-20 items-center justify-center rounded-full bg-warning/10 text-warning">
            <TriangleAlert className="size-9" aria-hidden />
          </div>
          <div className="flex flex-col gap-2">
            <h1 id="force-update-title" className="text-xl font-semibold">
              Güncelleme Gerekli
            </h1>
            <p className="text-sm text-muted-foreground">
              {productDisplayName} uygulamasını kullanmaya devam etmek için güncellemeniz gerekiyor.
            </p>
          </div>
          {policy && (
            <div data-slot="force-update-versions" className="flex w-full items-center justify-center gap-4 rounded-lg border bg-card p-4">
              <div className="flex flex-col items-center">
                <span className="text-xs text-muted-foreground">Mevcut</span>
                <span className="font-mono text-sm font-medium">{decision.current}</span>
              </div>
              <ArrowRight className="size-4 text-muted-foreground" aria-hidden />
              <div className="flex flex-col items-center">
                <span className="text-xs text-muted-foreground">Gerekli</span>
                <span className="font-mono text-sm font-medium">{policy.minVersion}+</span>
              </div>
            </div>
          )}
          {policy?.releaseNotes && (
            <div data-slot="force-update-notes" className="w-full rounded-lg border bg-card p-4 text-left">
              <p className="mb-1 text-xs font-medium text-muted-foreground">Yenilikler</p>
              <p className="whitespace-pre-line text-sm">{policy.releaseNotes}</p>
            </div>
          )}
          {downloading && (
            <div data-slot="force-update-progress" className="flex w-full flex-col items-center gap-2">
              {phase.percent === null ? (
                <div className="flex items-center gap-2 text-sm text-muted-foreground">
                  <Spinner className="size-3.5" />
                  <span>İndiriliyor...</span>
                </div>
              ) : (
                <>
                  <Progress value={phase.percent} />
                  <span className="text-sm text-muted-foreground">{progressText(phase.percent)}</span>
                </>
              )}
            </div>
          )}
          {phase.kind === "error" && (
            <div
              role="alert"
              className="w-full rounded-lg border border-destructive/30 bg-destructive/10 p-3 text-left text-sm text-destructive"
            >
              {phase.message}
            </div>
          )}
          <Button size="lg" className="w-full" disabled={downloading} onClick={() => void update()}>
            {downloading ? "Yükleniyor..." : phase.kind === "error" ? "Tekrar Dene" : "Güncelle ve Yeniden Başlat"}
          </Button>
        </div>
      </div>
    </div>
  );
}
