// The running task timer at the top of the tray popup, with its stop button.
import * as React from "react";
import { Square } from "lucide-react";
import { Button } from "@/ui/button";
import { Spinner } from "@/ui/spinner";
import { useActiveTimer, useStopTimer } from "@/tasks/hooks";

// 3725 s -> "1:02:05", 65 s -> "01:05".
export function formatElapsed(totalSeconds: number): string {
  const seconds = Math.max(0, Math.floor(totalSeconds));
  const pad = (value: number) => String(value).padStart(2, "0");
  const hours = Math.floor(seconds / 3600);
  const minutes = Math.floor((seconds % 3600) / 60);
  const rest = seconds % 60;
  return hours > 0 ? `${hours}:${pad(minutes)}:${pad(rest)}` : `${pad(minutes)}:${pad(rest)}`;
}

function useNow(): number {
  const [now, setNow] = React.useState(() => Date.now());
  React.useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, []);
  return now;
}

function RunningTimer({ id, taskId, taskTitle, startedAt }: { id: string; taskId: string; taskTitle: string; startedAt: string }) {
  const now = useNow();
  const stop = useStopTimer();
  const elapsed = Math.floor((now - new Date(startedAt).getTime()) / 1000);
  return (
    <div data-slot="active-timer-strip" className="flex items-center gap-2 border-b border-border bg-destructive/5 px-4 py-2">
      <span aria-hidden className="size-2 shrink-0 animate-pulse rounded-full bg-destructive" />
      <span className="min-w-0 flex-1 truncate text-sm font-medium" title={taskTitle}>
        {taskTitle}
      </span>
      <span className="font-mono text-sm tabular-nums">{formatElapsed(elapsed)}</span>
      <Button variant="outline" size="xs" disabled={stop.isPending} onClick={() => stop.mutate({ logId: id, taskId })}>
        {stop.isPending ? <Spinner /> : <Square aria-hidden />}
        Durdur
      </Button>
    </div>
  );
}

export function ActiveTimerStrip() {
  const timer = useActiveTimer().data;
  if (!timer || !timer.startedAt) return null;
  return <RunningTimer id={timer.id} taskId={timer.taskId} taskTitle={timer.taskTitle} startedAt={timer.startedAt} />;
}
