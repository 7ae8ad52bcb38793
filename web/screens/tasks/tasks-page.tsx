// The user's active tasks, twenty a page; a chosen task opens in place.
import * as React from "react";
import { useQueryClient } from "@tanstack/react-query";
import { Calendar, ListTodo, RefreshCw } from "lucide-react";
import { queryUtils } from "@/session/query-utils";
import {
  FIRST_TASKS_PAGE,
  TASKS_PAGE_SIZE,
  isTaskOverdue,
  prefetchTaskDetailNeeds,
  taskCategoryLabel,
  taskPriorityLabel,
  taskStatusLabel,
  useTasks,
  type TaskListItem,
} from "@/tasks";
import {
  Badge,
  Button,
  Card,
  CardContent,
  ErrorState,
  ListSkeleton,
  PageHeader,
  Pagination,
  cn,
  formatDateCompact,
  priorityColour,
  findByAttribute,
  statusColour,
  useReturnFocus,
} from "@/ui";
import { TaskDetailView } from "./task-detail";
import { TaskTypeIcon } from "./task-type-icon";

export { TASKS_PAGE_SIZE };

const Dot = () => (
  <span aria-hidden className="text-muted-foreground">
    ·
  </span>
);

export function TaskRow({ task, onOpen, now = Date.now() }: { task: TaskListItem; onOpen: (id: string) => void; now?: number }) {
  const done = task.status === "done";
  const overdue = isTaskOverdue(task, now);
  return (
    <button
      type="button"
      data-slot="task-row"
      data-task-id={task.id}
      data-status={task.status}
      onClick={() => onOpen(task.id)}
      className={cn(
        "flex w-full items-start gap-3 px-4 py-3 text-left outline-none transition-colors hover:bg-muted/60 focus-visible:bg-muted focus-visible:ring-[3px] focus-visible:ring-ring/50",
        done && "opacity-60",
      )}
    >
      <TaskTypeIcon type={task.taskType} className="mt-0.5" />
      <span className="min-w-0 flex-1 space-y-1">
        <span className="flex items-start gap-2">
          {/* Up to two lines: a narrow page (a large zoom) leaves one line too few letters. */}
          <span data-slot="task-title" className={cn("line-clamp-2 min-w-0 flex-1 text-sm font-medium [overflow-wrap:anywhere]", done && "line-through")}>
            {task.title}
          </span>
          {task.priority !== "low" && (
            <Badge data-slot="task-priority" className={priorityColour(task.priority)}>
              {taskPriorityLabel(task.priority)}
            </Badge>
          )}
        </span>
        <span className="flex flex-wrap items-center gap-1.5 text-xs text-muted-foreground">
          <Badge data-slot="task-status" className={statusColour(task.status)}>
            {taskStatusLabel(task.status)}
          </Badge>
          <Dot />
          <span>{taskCategoryLabel(task.taskType)}</span>
          {task.projectName && (
            <>
              <Dot />
              <span className="truncate">{task.projectName}</span>
            </>
          )}
          {task.dueDate && (
            <>
              <Dot />
              <span data-slot="task-due" data-overdue={overdue || undefined} className={cn("flex items-center gap-1", overdue && "font-bold text-destructive")}>
                <Calendar className="size-3" aria-hidden />
                {formatDateCompact(task.dueDate)}
              </span>
            </>
          )}
        </span>
      </span>
    </button>
  );
}

export function TasksPage({ initialTaskId = null, onTaskIdHandled }: { initialTaskId?: string | null; onTaskIdHandled?: () => void }) {
  const queryClient = useQueryClient();
  const [openTaskId, setOpenTaskId] = React.useState<string | null>(null);
  // Whether the user opened the task from the list: then its heading takes the focus.
  const [openedFromList, setOpenedFromList] = React.useState(false);
  const [page, setPage] = React.useState(1);
  const lastSeen = React.useRef<string | null>(null);

  // A task handed over by a deep link opens here; the shell then forgets it,
  // so the next link, even to the same task, counts as new.
  React.useEffect(() => {
    if (initialTaskId !== lastSeen.current) {
      lastSeen.current = initialTaskId;
      if (initialTaskId) {
        setOpenTaskId(initialTaskId);
        setOpenedFromList(false);
      }
    }
    if (initialTaskId) onTaskIdHandled?.();
  }, [initialTaskId, onTaskIdHandled]);

  const tasks = useTasks({ ...FIRST_TASKS_PAGE, page });
  React.useEffect(() => {
    void prefetchTaskDetailNeeds(queryClient);
  }, [queryClient]);
  const top = React.useRef<HTMLDivElement>(null);
  const rememberRow = useReturnFocus(openTaskId === null, (id) => findByAttribute(top.current, "data-task-id", id));
  const openFromList = React.useCallback(
    (id: string) => {
      rememberRow(id);
      setOpenedFromList(true);
      setOpenTaskId(id);
    },
    [rememberRow],
  );
  // A page chosen near the bottom of the list opens at its top.
  const choosePage = React.useCallback((next: number) => {
    setPage(next);
    top.current?.scrollIntoView({ block: "start" });
  }, []);

  if (openTaskId) {
    return (
      <div data-slot="tasks-page" className="p-6">
        <TaskDetailView
          key={openTaskId}
          taskId={openTaskId}
          focusHeading={openedFromList}
          onBack={() => {
            setOpenTaskId(null);
            void queryClient.invalidateQueries({ queryKey: queryUtils.tasks.list.key() });
          }}
        />
      </div>
    );
  }

  const refreshing = tasks.isFetching && !tasks.isLoading;
  // The previous page stays on screen while the chosen one loads; the pager
  // already marks the chosen page and the list shows that it is loading.
  const turning = tasks.isPlaceholderData;
  const items = tasks.data?.items ?? [];
  let body: React.ReactNode;
  if (tasks.isLoading) body = <ListSkeleton count={8} lines={2} className="border-0" />;
  else if (tasks.isError) body = <ErrorState onRetry={() => void tasks.refetch()} retrying={tasks.isFetching} />;
  else if (items.length === 0) {
    body = (
      <div data-slot="tasks-empty" className="flex flex-col items-center gap-3 py-16 text-muted-foreground">
        <ListTodo className="size-10 opacity-50" aria-hidden />
        <p className="text-sm">Aktif görev bulunmuyor</p>
      </div>
    );
  } else {
    const now = Date.now();
    body = (
      <ul data-slot="task-list" aria-busy={turning || undefined} className={cn("divide-y transition-opacity", turning && "opacity-50")}>
        {items.map((task) => (
          <li key={task.id}>
            <TaskRow task={task} now={now} onOpen={openFromList} />
          </li>
        ))}
      </ul>
    );
  }

  return (
    <div data-slot="tasks-page" ref={top} className="space-y-4 p-6">
      <PageHeader
        title="Aktif Görevler"
        description="Size atanmış ve yapabileceğiniz görevler"
        actions={
          <Button variant="outline" size="sm" disabled={refreshing} onClick={() => void tasks.refetch()}>
            <RefreshCw className={cn(refreshing && "animate-spin")} aria-hidden />
            Yenile
          </Button>
        }
      />
      <Card className="overflow-hidden py-0">
        <CardContent className="p-0">{body}</CardContent>
      </Card>
      {tasks.data?.meta && !tasks.isLoading && !tasks.isError && (
        <Pagination meta={turning ? { ...tasks.data.meta, page } : tasks.data.meta} itemLabel="görev" onPageChange={choosePage} />
      )}
    </div>
  );
}
