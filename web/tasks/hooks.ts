// The shared task queries and mutations. Every screen reads and changes
// tasks through these, so cache keys and invalidations live in one place.
import { keepPreviousData, skipToken, useMutation, useQuery, useQueryClient, type QueryClient } from "@tanstack/react-query";
import type { DecisionExit, ApprovalEvidence, CommentAudience, ServerTaskDetail, ShootListInput, TaskListInput, TaskStatus } from "@/contract/tasks";
import { emit } from "@/shell/bridge/ipc";
import { rpcClient } from "@/session/rpc";
import { queryUtils } from "@/session/query-utils";
import { describeError } from "@/ui/format";
import { toast } from "@/ui/toaster";
import { readActiveTimer, readShootItem, readTaskDetail, readTaskListItem, stoppedMinutesText } from "./records";
import { taskStatusLabel } from "./vocabulary";

export const TIMER_STARTED_EVENT = "timer-started";
export const TIMER_STOPPED_EVENT = "timer-stopped";

const MINUTE = 60 * 1000;

const flowRulesOptions = () => ({ ...queryUtils.tasks.flowRules.queryOptions(), staleTime: 5 * MINUTE });
const profileMeOptions = () => ({ ...queryUtils.profile.me.queryOptions(), staleTime: 5 * MINUTE });

export function useTaskFlowRules(): boolean {
  const query = useQuery(flowRulesOptions());
  return query.data?.railClosed ?? false;
}

// What every task's detail needs besides the task itself, asked while the list
// is on screen, so that opening a task waits for that task alone.
export function prefetchTaskDetailNeeds(queryClient: QueryClient): Promise<unknown> {
  return Promise.all([queryClient.prefetchQuery(profileMeOptions()), queryClient.prefetchQuery(flowRulesOptions())]);
}

// The tasks page shows this many a page; its first page is what a visit asks first.
export const TASKS_PAGE_SIZE = 20;
export const FIRST_TASKS_PAGE: TaskListInput = { status: "all", page: 1, limit: TASKS_PAGE_SIZE };

function taskListOptions(input: TaskListInput) {
  return queryUtils.tasks.list.queryOptions({ input: { status: "all", ...input } });
}

export function useTasks(input: TaskListInput = {}) {
  return useQuery({
    ...taskListOptions(input),
    select: (answer) => ({ items: answer.items.map(readTaskListItem), meta: answer.meta }),
    placeholderData: keepPreviousData,
  });
}

// Asks for a list page ahead of the screen that shows it (a cached, fresh page is kept).
export function prefetchTasks(queryClient: QueryClient, input: TaskListInput = {}): Promise<void> {
  return queryClient.prefetchQuery(taskListOptions(input));
}

// Whether a list page is in the cache, fresh or stale: enough to show it at once.
export function hasCachedTasks(queryClient: QueryClient, input: TaskListInput = {}): boolean {
  return queryClient.getQueryData(taskListOptions(input).queryKey) !== undefined;
}

export function useTaskStats() {
  return useQuery({ ...queryUtils.tasks.stats.queryOptions(), staleTime: MINUTE });
}

export function useTaskDetail(id: string | null | undefined) {
  return useQuery({
    ...queryUtils.tasks.getWithRelations.queryOptions({ input: id ? { id } : skipToken }),
    select: readTaskDetail,
  });
}

export function useShoots(input: ShootListInput = {}) {
  return useQuery({
    ...queryUtils.tasks.listShoots.queryOptions({ input: { limit: 100, ...input } }),
    select: (answer) => answer.items.map(readShootItem),
  });
}

export function useActiveTimer(options: { enabled?: boolean } = {}) {
  return useQuery({
    ...queryUtils.tasks.activeTimer.queryOptions(),
    select: readActiveTimer,
    staleTime: 5 * 1000,
    enabled: options.enabled ?? true,
  });
}

export function useProfileMe() {
  return useQuery(profileMeOptions());
}

export function taskDetailKey(id: string) {
  return queryUtils.tasks.getWithRelations.queryKey({ input: { id } });
}

// One task changed: its detail and every list that may show it.
export function invalidateTask(queryClient: QueryClient, id: string): Promise<unknown> {
  return Promise.all([
    queryClient.invalidateQueries({ queryKey: taskDetailKey(id) }),
    queryClient.invalidateQueries({ queryKey: queryUtils.tasks.list.key() }),
    queryClient.invalidateQueries({ queryKey: queryUtils.tasks.listShoots.key() }),
  ]);
}

function errorToast(title: string) {
  return (error: unknown) => {
    toast.error(title, { description: describeError(error) });
  };
}

export function useUpdateTaskStatus() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: (input: { id: string; status: TaskStatus }) => rpcClient.tasks.updateStatus(input),
    onMutate: async ({ id, status }) => {
      const key = taskDetailKey(id);
      await queryClient.cancelQueries({ queryKey: key });
      const previous = queryClient.getQueryData<ServerTaskDetail>(key);
      if (previous) queryClient.setQueryData<ServerTaskDetail>(key, { ...previous, task: { ...previous.task, status } });
      return { previous };
    },
    onError: (error, { id }, held) => {
      if (held?.previous) queryClient.setQueryData(taskDetailKey(id), held.previous);
      errorToast("Durum değiştirilemedi")(error);
    },
    onSuccess: (_answer, { id, status }) => {
      void invalidateTask(queryClient, id);
      toast.success(`Durum "${taskStatusLabel(status)}" olarak güncellendi`);
    },
  });
}

// A mutation on one task that ends in a refresh of it and a fixed toast.
function useTaskAction<TInput extends { id: string }>(
  call: (input: TInput) => Promise<unknown>,
  success: string | ((input: TInput) => string),
  failure: string,
) {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: call,
    onSuccess: (_answer, input) => {
      void invalidateTask(queryClient, input.id);
      toast.success(typeof success === "function" ? success(input) : success);
    },
    onError: errorToast(failure),
  });
}

export function useSendToInternalReview() {
  return useTaskAction((input: { id: string }) => rpcClient.tasks.sendToInternalReview(input), "İç onaya gönderildi", "İç onaya gönderilemedi");
}

const DECISION_TOASTS: Record<DecisionExit["kind"], string> = {
  send_to_customer: "Müşteriye gönderildi",
  customer_already_approved: "Müşteri onayı işlendi",
  approve_without_asking: "Müşteriye sormadan onaylandı",
};

export function useDecideInternalReview() {
  return useTaskAction(
    (input: { id: string; versionId: string; qualityScore: number; exit: DecisionExit }) => rpcClient.tasks.decideInternalReview(input),
    (input) => DECISION_TOASTS[input.exit.kind],
    "Karar kaydedilemedi",
  );
}

export function useRequestRevision() {
  return useTaskAction(
    (input: { id: string; note: string }) => rpcClient.tasks.requestRevision(input),
    "Düzeltme talebi gönderildi",
    "Düzeltme talebi gönderilemedi",
  );
}

export function useApproveOnBehalfOfClient() {
  return useTaskAction(
    (input: { id: string; evidence: ApprovalEvidence; versionId?: string }) => rpcClient.tasks.approveOnBehalfOfClient(input),
    "Müşteri onayı işlendi",
    "Onay tamamlanamadı",
  );
}

export function useRequestRevisionOnBehalfOfClient() {
  return useTaskAction(
    (input: { id: string; evidence: ApprovalEvidence; versionId?: string }) =>
      rpcClient.tasks.requestRevisionOnBehalfOfClient(input),
    "Müşterinin düzeltme isteği işlendi",
    "Müşterinin düzeltme isteği işlenemedi",
  );
}

export function useCompleteTask() {
  return useTaskAction((input: { id: string }) => rpcClient.tasks.complete(input), "Görev tamamlandı", "Görev tamamlanamadı");
}

export interface AddCommentInput {
  taskId: string;
  comment: string;
  audience?: CommentAudience;
}

export function useAddTaskComment(options: { notifyOnError?: boolean } = {}) {
  const notifyOnError = options.notifyOnError ?? true;
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: (input: AddCommentInput) => rpcClient.tasks.addComment(input),
    onSuccess: (_answer, { taskId }) => queryClient.invalidateQueries({ queryKey: taskDetailKey(taskId) }),
    onError: (error) => {
      if (notifyOnError) errorToast("Yorum gönderilemedi")(error);
    },
  });
}

function emitTimerEvent(name: string) {
  // Told to every window without waiting; the relay refetches the timer.
  void emit(name, {}).catch(() => {});
}

export function useStartTimer() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: (input: { taskId: string }) => rpcClient.tasks.startTimer(input),
    onSuccess: (_answer, { taskId }) => {
      void queryClient.invalidateQueries({ queryKey: taskDetailKey(taskId) });
      void queryClient.invalidateQueries({ queryKey: queryUtils.tasks.activeTimer.key() });
      emitTimerEvent(TIMER_STARTED_EVENT);
      toast.success("Sayaç başlatıldı");
    },
    onError: errorToast("Sayaç başlatılamadı"),
  });
}

export function useStopTimer() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: ({ logId }: { logId: string; taskId?: string }) => rpcClient.tasks.stopTimer({ logId }),
    onSuccess: (answer, { taskId }) => {
      if (taskId) void queryClient.invalidateQueries({ queryKey: taskDetailKey(taskId) });
      void queryClient.invalidateQueries({ queryKey: queryUtils.tasks.activeTimer.key() });
      emitTimerEvent(TIMER_STOPPED_EVENT);
      toast.success(`Sayaç durduruldu — ${stoppedMinutesText(answer.minutes)}`);
    },
    onError: errorToast("Sayaç durdurulamadı"),
  });
}
