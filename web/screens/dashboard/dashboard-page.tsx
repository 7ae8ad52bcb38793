// The page the main window opens on: a greeting and a read-only summary of
// the user's tasks.
import * as React from "react";
import { AlertTriangle, Calendar, CheckSquare, Clock, ListTodo } from "lucide-react";
import { useAuth } from "@/session/use-auth";
import { Badge, Card, CardContent, CardHeader, CardTitle, PageHeader, Skeleton, cn, formatDateCompact, priorityColour, usePageWidth } from "@/ui";
import { taskPriorityLabel, useTaskStats, useTasks, type TaskListItem } from "@/tasks";
import { PRODUCT_NAME, greeting, isOverdue, summarise } from "./dashboard-summary";

function CounterCard({
  title,
  icon: Icon,
  value,
  caption,
  loading,
  alarming = false,
}: {
  title: string;
  icon: React.ComponentType<{ className?: string; "aria-hidden"?: boolean }>;
  value: number;
  caption: string;
  loading: boolean;
  alarming?: boolean;
}) {
  return (
    <Card data-slot="dashboard-counter" role="group" aria-label={title}>
      <CardHeader className="flex flex-row items-center justify-between gap-2">
        <CardTitle className="text-sm font-medium">{title}</CardTitle>
        <Icon className="size-4 text-muted-foreground" aria-hidden />
      </CardHeader>
      <CardContent>
        {loading ? (
          <div className="space-y-2">
            <Skeleton className="h-8 w-12" />
            <Skeleton className="h-3 w-24" />
          </div>
        ) : (
          <>
            <div data-slot="counter-value" className={cn("text-3xl font-bold", alarming && value > 0 && "text-destructive")}>
              {value}
            </div>
            <p className="text-xs text-muted-foreground">{caption}</p>
          </>
        )}
      </CardContent>
    </Card>
  );
}

function ProjectName({ task }: { task: TaskListItem }) {
  return task.projectName ? <span className="shrink-0 text-xs text-muted-foreground">{task.projectName}</span> : null;
}

// A row's title with its project: side by side where the page is wide; in a
// narrow page (a small window, a large zoom) the project goes under the title,
// which wraps, so the title keeps the row's width instead of a few letters.
function TitleAndProject({ task, narrow }: { task: TaskListItem; narrow: boolean }) {
  if (!narrow) {
    return (
      <>
        <span className="min-w-0 flex-1 truncate text-sm">{task.title}</span>
        <ProjectName task={task} />
      </>
    );
  }
  return (
    <span className="flex min-w-0 flex-1 flex-col">
      <span className="line-clamp-2 text-sm [overflow-wrap:anywhere]">{task.title}</span>
      <ProjectName task={task} />
    </span>
  );
}

export function DashboardPage() {
  const { settings } = useAuth();
  const userName = settings.user_name || "Kullanıcı";
  const main = useTasks({ status: "all", limit: 20 });
  const urgent = useTasks({ status: "all", priority: "urgent", limit: 5 });
  const high = useTasks({ status: "all", priority: "high", limit: 5 });
  const stats = useTaskStats();

  const summary = main.data
    ? summarise(main.data, urgent.data?.items ?? [], high.data?.items ?? [], stats.data)
    : null;
  const loading = summary === null;
  const now = Date.now();
  // The counters stack when a small window or a large zoom leaves the page narrow.
  const narrow = usePageWidth() < 640;

  return (
    <div data-slot="dashboard-page" className="space-y-6 p-6">
      <PageHeader
        title={`${greeting()}, ${userName}`}
        description={`${PRODUCT_NAME} masaüstü uygulamasına hoş geldiniz.`}
      />
      <div data-slot="dashboard-counters" className={cn("grid gap-4", narrow ? "grid-cols-1" : "grid-cols-3")}>
        <CounterCard title="Aktif Görevler" icon={CheckSquare} value={summary?.activeCount ?? 0} caption="devam eden görev" loading={loading} />
        <CounterCard title="Tamamlanan" icon={Clock} value={summary?.doneToday ?? 0} caption="tamamlanan görev" loading={loading} />
        <CounterCard
          title="Geciken"
          icon={AlertTriangle}
          value={summary?.overdue ?? 0}
          caption="geciken görev"
          loading={loading}
          alarming
        />
      </div>

      {summary && summary.pressing.length > 0 && (
        <Card data-slot="pressing-tasks">
          <CardHeader>
            <CardTitle>Öncelikli Görevler</CardTitle>
          </CardHeader>
          <CardContent>
            <ul className="space-y-2">
              {summary.pressing.map((task) => (
                <li key={task.id} className={cn("flex gap-3", narrow ? "items-start" : "items-center")}>
                  <Badge className={priorityColour(task.priority)}>{taskPriorityLabel(task.priority)}</Badge>
                  <TitleAndProject task={task} narrow={narrow} />
                </li>
              ))}
            </ul>
          </CardContent>
        </Card>
      )}

      {summary && summary.comingDue.length > 0 && (
        <Card data-slot="coming-due">
          <CardHeader>
            <CardTitle>Yaklaşan Bitiş Tarihleri</CardTitle>
          </CardHeader>
          <CardContent>
            <ul className="space-y-2">
              {summary.comingDue.map((task) => {
                const overdue = isOverdue(task, now);
                return (
                  <li key={task.id} className={cn("flex gap-3", narrow ? "items-start" : "items-center")}>
                    <span
                      data-overdue={overdue || undefined}
                      className={cn("flex w-16 shrink-0 items-center gap-1 text-xs", overdue ? "font-bold text-destructive" : "text-muted-foreground")}
                    >
                      <Calendar className="size-3.5" aria-hidden />
                      {formatDateCompact(task.dueDate)}
                    </span>
                    <TitleAndProject task={task} narrow={narrow} />
                  </li>
                );
              })}
            </ul>
          </CardContent>
        </Card>
      )}

      {summary && summary.activeCount === 0 && summary.doneToday === 0 && (
        <Card data-slot="dashboard-empty">
          <CardContent className="flex flex-col items-center gap-2 py-10 text-center">
            <ListTodo className="size-10 text-muted-foreground" aria-hidden />
            <p className="font-medium">Henüz görev bulunmuyor</p>
            <p className="text-sm text-muted-foreground">Web panelinden görev oluşturduğunuzda burada görünecek.</p>
          </CardContent>
        </Card>
      )}
    </div>
  );
}
