// The buttons that move a task along its flow and open the review dialogs.
import { ExternalLink } from "lucide-react";
import { nativeBridge } from "@/session/native-bridge";
import { useAuth } from "@/session/use-auth";
import { useCompleteTask, useSendToInternalReview, useUpdateTaskStatus, type TaskStatus } from "@/tasks";
import { Button } from "@/ui";
import type { ReviewActions, ReviewDialogMode } from "@/screens/review/review-rules";
import { actionBar, type ActionBarTask } from "./task-view-model";

export function TaskActionBar({
  task,
  userId,
  canApprove,
  railClosed,
  reviewActions,
  onOpenDialog,
}: {
  task: ActionBarTask & { id: string };
  userId: string | null | undefined;
  canApprove: boolean;
  railClosed: boolean;
  reviewActions: ReviewActions;
  onOpenDialog: (mode: ReviewDialogMode) => void;
}) {
  const { apiUrl } = useAuth();
  const updateStatus = useUpdateTaskStatus();
  const complete = useCompleteTask();
  const sendToReview = useSendToInternalReview();
  const bar = actionBar({ task, userId, canApprove, railClosed, review: reviewActions });

  if (bar.kind === "ad-plan") {
    const openOnWeb = () => {
      const origin = apiUrl.replace(/\/+$/, "");
      void nativeBridge.openUrlInBrowser(`${origin}/dashboard/tasks/${encodeURIComponent(task.id)}`).catch(() => {});
    };
    return (
      <div data-slot="task-action-bar" data-variant="ad-plan" className="flex flex-wrap items-center justify-between gap-3 rounded-lg border p-3 text-sm">
        <span className="text-muted-foreground">Reklam planı web panelinden teslim edilir ve onaylanır.</span>
        <Button variant="outline" size="sm" onClick={openOnWeb}>
          <ExternalLink aria-hidden />
          Web'de Aç
        </Button>
      </div>
    );
  }
  if (bar.kind === "none" || bar.actions.length === 0) return null;

  return (
    <div data-slot="task-action-bar" className="flex flex-wrap gap-2">
      {bar.actions.map((action) => {
        switch (action.kind) {
          case "status":
            return (
              <Button key={action.key} size="sm" onClick={() => updateStatus.mutate({ id: task.id, status: action.target as TaskStatus })}>
                {action.label}
              </Button>
            );
          case "complete":
            return (
              <Button key={action.key} size="sm" disabled={complete.isPending} onClick={() => complete.mutate({ id: task.id })}>
                {action.label}
              </Button>
            );
          case "send-to-review":
            return (
              <Button key={action.key} size="sm" disabled={sendToReview.isPending} onClick={() => sendToReview.mutate({ id: task.id })}>
                {action.label}
              </Button>
            );
          case "dialog":
            return (
              <Button key={action.key} size="sm" variant={action.outlined ? "outline" : "default"} onClick={() => onOpenDialog(action.dialog)}>
                {action.label}
              </Button>
            );
        }
      })}
    </div>
  );
}
