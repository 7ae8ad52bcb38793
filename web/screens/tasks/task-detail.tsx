// One task: its timer, fields, flow actions, weather snapshot, time logs,
// files and comments, with the review dialogs it may open.
import * as React from "react";
import { ArrowLeft, Calendar, ExternalLink, MapPin, Play, User } from "lucide-react";
import {
  isTaskOverdue,
  taskCategoryLabel,
  taskPriorityLabel,
  taskStatusLabel,
  useProfileMe,
  useStartTimer,
  useStopTimer,
  useTaskDetail,
  useTaskFlowRules,
  type TaskDetail,
} from "@/tasks";
import {
  Badge,
  Button,
  Card,
  CardContent,
  CardHeader,
  CardTitle,
  DetailSkeleton,
  ErrorState,
  cn,
  formatDateLong,
  priorityColour,
  statusColour,
  focusableHeadingClass,
  useFocusOnAppear,
  usePageWidth,
} from "@/ui";
import { ReviewDialog } from "@/screens/review/review-dialog";
import { decisionExits, hasNoCustomer, reviewActions, type ReviewDialogMode } from "@/screens/review/review-rules";
import { formatElapsed, formatFileSize, formatMinutes } from "./task-formats";
import { TaskActionBar } from "./task-action-bar";
import { TaskComments } from "./task-comments";
import { MediaCover } from "./task-media";
import { finishedLogs, loggedTotal, runningLogOf, wholeSecondsSince } from "./task-view-model";

type TimeLog = TaskDetail["timeLogs"][number];

// Whole seconds since the running log started, counted up every second.
export function useElapsedSeconds(log: Pick<TimeLog, "id" | "startedAt"> | null): [number, (seconds: number) => void] {
  const [elapsed, setElapsed] = React.useState(() => (log ? wholeSecondsSince(log.startedAt) : 0));
  const id = log?.id;
  const startedAt = log?.startedAt ?? null;
  React.useEffect(() => {
    if (!id) return;
    setElapsed(wholeSecondsSince(startedAt));
    const timer = window.setInterval(() => setElapsed(wholeSecondsSince(startedAt)), 1000);
    return () => window.clearInterval(timer);
  }, [id, startedAt]);
  return [elapsed, setElapsed];
}

// Rows of four only where the page area is wide: it is the page area, not the
// window, that a large zoom narrows.
function fourAcross(pageWidth: number): boolean {
  return pageWidth >= 896;
}

function Field({ label, children }: { label: string; children: React.ReactNode }) {
  return (
    <div data-slot="task-field" className="space-y-1.5">
      <p className="text-xs font-medium text-muted-foreground">{label}</p>
      <div className="flex items-center gap-1.5 text-sm">{children}</div>
    </div>
  );
}

const DRONE_TONES = {
  uygun: { label: "Uygun", row: "bg-success/10 text-success", badge: "border-success/40 text-success" },
  riskli: { label: "Riskli", row: "bg-warning/10 text-warning", badge: "border-warning/40 text-warning" },
  uygunsuz: { label: "Uygunsuz", row: "bg-destructive/10 text-destructive", badge: "border-destructive/40 text-destructive" },
} as const;

function WeatherCard({ task }: { task: TaskDetail["task"] }) {
  const pageWidth = usePageWidth();
  const snapshot = task.weatherSnapshot;
  if (!snapshot) return null;
  const tone = DRONE_TONES[snapshot.droneScore];
  return (
    <Card data-slot="task-weather">
      <CardHeader className="flex flex-row items-center justify-between gap-2">
        <CardTitle>Hava Durumu</CardTitle>
        {task.weatherSnapshotAt && <span className="text-xs text-muted-foreground">{formatDateLong(task.weatherSnapshotAt)}</span>}
      </CardHeader>
      <CardContent className="space-y-3 text-sm">
        <div data-slot="drone-verdict" data-score={snapshot.droneScore} className={cn("flex items-center justify-between gap-2 rounded-md p-3", tone.row)}>
          <span className="font-medium">{snapshot.droneLabel}</span>
          <Badge variant="outline" className={tone.badge}>
            {tone.label}
          </Badge>
        </div>
        {snapshot.reasons.length > 0 && (
          <ul className="list-disc space-y-0.5 pl-5 text-muted-foreground">
            {snapshot.reasons.map((reason) => (
              <li key={reason}>{reason}</li>
            ))}
          </ul>
        )}
        <div className={cn("grid gap-2", fourAcross(pageWidth) ? "grid-cols-4" : "grid-cols-2")}>
          <span>Sıcaklık: {snapshot.temperature}°C</span>
          <span>Rüzgar: {snapshot.windSpeed} km/h</span>
          <span>Nem: %{snapshot.humidity}</span>
          <span>Bulut: %{snapshot.cloudCover}</span>
        </div>
      </CardContent>
    </Card>
  );
}

function TimeTrackingCard({ task, logs }: { task: TaskDetail["task"]; logs: readonly TimeLog[] }) {
  const total = loggedTotal(logs);
  const estimate = task.estimatedMinutes;
  const over = estimate !== null && estimate !== undefined && total > estimate;
  return (
    <Card data-slot="task-time">
      <CardHeader className="flex flex-row items-center justify-between gap-2">
        <CardTitle>Süre Takibi</CardTitle>
        <span className="text-xs text-muted-foreground">
          {estimate !== null && estimate !== undefined ? `Tahmini: ${formatMinutes(estimate)}` : "Tahmini süre yok"}
        </span>
      </CardHeader>
      <CardContent className="space-y-3">
        <div className="flex items-center gap-3">
          <span data-slot="logged-total" className="text-2xl font-semibold tabular-nums">
            {formatMinutes(total)}
          </span>
          {over && <Badge variant="destructive">Süre Aşıldı</Badge>}
        </div>
        {finishedLogs(logs).length > 0 && (
          <ul className="divide-y text-sm">
            {finishedLogs(logs).map((log) => (
              <li key={log.id} data-slot="time-log" className="flex items-center gap-3 py-1.5">
                <span className="w-16 shrink-0 font-medium tabular-nums">{formatMinutes(log.minutes)}</span>
                <span className="min-w-0 flex-1 truncate text-muted-foreground">{log.description}</span>
                <span className="shrink-0 text-xs text-muted-foreground">{log.userName}</span>
              </li>
            ))}
          </ul>
        )}
      </CardContent>
    </Card>
  );
}

function FilesCard({ attachments }: { attachments: TaskDetail["attachments"] }) {
  const twoAcross = usePageWidth() >= 640;
  if (attachments.length === 0) return null;
  return (
    <Card data-slot="task-files">
      <CardHeader>
        <CardTitle>Dosyalar ({attachments.length})</CardTitle>
      </CardHeader>
      <CardContent className={cn("grid gap-2", twoAcross ? "grid-cols-2" : "grid-cols-1")}>
        {attachments.map((attachment) => {
          const size = attachment.size ? formatFileSize(attachment.size) : "";
          const failed = attachment.processingStatus === "failed";
          return (
            <a
              key={attachment.id}
              href={attachment.url}
              target="_blank"
              rel="noopener noreferrer"
              data-slot="task-file"
              className="group flex items-center gap-3 rounded-md border p-2 hover:bg-muted"
            >
              <MediaCover attachment={attachment} />
              <span className="min-w-0 flex-1">
                <span className="block truncate text-sm font-medium">{attachment.name}</span>
                <span className="block text-xs text-muted-foreground">
                  {size}
                  {failed && (
                    <>
                      {size && " • "}
                      <span className="text-destructive">İşlenemedi</span>
                    </>
                  )}
                </span>
              </span>
              <ExternalLink
                className="size-4 shrink-0 text-muted-foreground opacity-0 group-hover:opacity-100 pointer-coarse:opacity-100"
                aria-hidden
              />
            </a>
          );
        })}
      </CardContent>
    </Card>
  );
}

export function TaskDetailView({
  taskId,
  onBack,
  focusHeading = false,
}: {
  taskId: string;
  onBack: () => void;
  // The user came from the list: the heading takes the focus once it shows.
  focusHeading?: boolean;
}) {
  const headingRef = useFocusOnAppear<HTMLHeadingElement>(focusHeading);
  const pageWidth = usePageWidth();
  const detail = useTaskDetail(taskId);
  const profile = useProfileMe();
  const railClosed = useTaskFlowRules();
  const startTimer = useStartTimer();
  const stopTimer = useStopTimer();
  const [dialog, setDialog] = React.useState<ReviewDialogMode | null>(null);

  const userId = profile.data?.identity.id ?? null;
  const runningLog = detail.data ? runningLogOf(detail.data.timeLogs, userId) : null;
  const [elapsed, setElapsed] = useElapsedSeconds(runningLog);

  const back = (
    <Button variant="ghost" size="icon-sm" aria-label="Görev listesine dön" onClick={onBack}>
      <ArrowLeft />
    </Button>
  );

  if (detail.isError || profile.isError) {
    return (
      <div data-slot="task-detail" data-task-id={taskId} className="space-y-4">
        {back}
        <ErrorState
          onRetry={() => {
            void detail.refetch();
            void profile.refetch();
          }}
        />
      </div>
    );
  }
  if (!detail.data || !profile.data) {
    return (
      <div data-slot="task-detail" data-task-id={taskId} aria-busy="true">
        <DetailSkeleton sections={3} />
      </div>
    );
  }

  const { task, comments, attachments, timeLogs, permissions } = detail.data;
  const canApprove = permissions.canApprove;
  const isAssignee = !!task.assignedTo && task.assignedTo === userId;
  const overdue = isTaskOverdue(task);
  const noCustomer = hasNoCustomer(task.projectId, task.projectIsHouse);
  const review = reviewActions({
    status: task.status,
    taskType: task.taskType,
    parentTaskType: task.parentTaskType,
    assignedTo: task.assignedTo,
    submittedBy: task.currentVersionSubmittedBy,
    callerId: userId,
    canApprove,
  });

  return (
    <div data-slot="task-detail" data-task-id={task.id} className="space-y-6">
      <header className="flex flex-wrap items-start justify-between gap-4">
        <div className="flex min-w-0 items-start gap-2">
          {back}
          <div className="min-w-0 space-y-1">
            <h1 ref={headingRef} tabIndex={-1} className={cn("text-2xl font-semibold tracking-tight break-words", focusableHeadingClass)}>
              {task.title}
            </h1>
            <p className="text-sm text-muted-foreground">
              {taskCategoryLabel(task.taskType)}
              {task.projectName && ` · ${task.projectName}`}
            </p>
          </div>
        </div>
        {runningLog ? (
          <div className="flex items-center gap-2">
            <div data-slot="running-timer" className="flex items-center gap-2 rounded-md bg-destructive/10 px-3 py-1.5 text-destructive">
              <span className="size-2 animate-pulse rounded-full bg-destructive" aria-hidden />
              <span className="font-mono text-sm font-semibold tabular-nums">{formatElapsed(elapsed)}</span>
            </div>
            <Button
              variant="destructive"
              size="sm"
              disabled={stopTimer.isPending}
              onClick={() => stopTimer.mutate({ logId: runningLog.id, taskId: task.id }, { onSuccess: () => setElapsed(0) })}
            >
              Durdur
            </Button>
          </div>
        ) : (
          isAssignee &&
          task.status !== "done" && (
            <Button variant="outline" size="sm" disabled={startTimer.isPending} onClick={() => startTimer.mutate({ taskId: task.id })}>
              <Play aria-hidden />
              Sayaç Başlat
            </Button>
          )
        )}
      </header>

      <div className={cn("grid gap-4", fourAcross(pageWidth) ? "grid-cols-4" : "grid-cols-2")}>
        <Field label="Durum">
          <Badge data-slot="task-status" data-status={task.status} className={statusColour(task.status)}>
            {taskStatusLabel(task.status)}
          </Badge>
        </Field>
        <Field label="Öncelik">
          <Badge className={priorityColour(task.priority)}>{taskPriorityLabel(task.priority)}</Badge>
        </Field>
        <Field label="Bitiş Tarihi">
          <Calendar className="size-4 text-muted-foreground" aria-hidden />
          <span data-overdue={overdue || undefined} className={cn(overdue && "font-bold text-destructive")}>
            {task.dueDate ? formatDateLong(task.dueDate) : "-"}
          </span>
        </Field>
        <Field label="Atanan">
          <User className="size-4 text-muted-foreground" aria-hidden />
          <span>{task.assignedToName || "Atanmamış"}</span>
        </Field>
      </div>

      <TaskActionBar
        task={task}
        userId={userId}
        canApprove={canApprove}
        railClosed={railClosed}
        reviewActions={review}
        onOpenDialog={setDialog}
      />

      {task.description && (
        <Card data-slot="task-description">
          <CardHeader>
            <CardTitle>Açıklama</CardTitle>
          </CardHeader>
          <CardContent>
            <p className="text-sm whitespace-pre-wrap">{task.description}</p>
          </CardContent>
        </Card>
      )}

      {task.locationName && (
        <p className="flex items-center gap-1.5 text-sm text-muted-foreground">
          <MapPin className="size-4" aria-hidden />
          {task.locationName}
        </p>
      )}

      <WeatherCard task={task} />
      <TimeTrackingCard task={task} logs={timeLogs} />
      <FilesCard attachments={attachments} />
      <TaskComments taskId={task.id} comments={comments} partnerAssigned={!!task.assignedExternalProfileId} />

      <ReviewDialog
        mode={dialog}
        onClose={() => setDialog(null)}
        taskId={task.id}
        versionId={task.currentVersionId}
        exits={decisionExits(noCustomer)}
        noCustomer={noCustomer}
        isHouseProject={task.projectIsHouse === true}
        requestRevision={review.requestRevision}
        relayRevision={review.relayRevision}
      />
    </div>
  );
}
