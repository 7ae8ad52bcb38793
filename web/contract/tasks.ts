// Tasks and shoots: the vocabulary's keys are the server's keys, shared by
// both sides; labels and the transition rule live with the interface.
import { oc } from "@orpc/contract";
import { z } from "zod";
import { idSchema, pageMetaSchema } from "./shared";

export const TASK_STATUSES = [
  "todo",
  "in_progress",
  "internal_review",
  "client_review",
  "approved",
  "planned",
  "shooting",
  "wrapped",
  "transferred",
  "done",
  "cancelled",
] as const;
export const taskStatusSchema = z.enum(TASK_STATUSES);
export type TaskStatus = z.infer<typeof taskStatusSchema>;

export const TASK_TYPES = [
  "general",
  "shoot",
  "video_production",
  "field_work",
  "design",
  "copywriting",
  "social_content",
  "meeting",
  "review",
  "influencer_content",
  "ad_plan",
] as const;
export const taskTypeSchema = z.enum(TASK_TYPES);
export type TaskType = z.infer<typeof taskTypeSchema>;

export const TASK_PRIORITIES = ["low", "medium", "high", "urgent"] as const;
export const taskPrioritySchema = z.enum(TASK_PRIORITIES);
export type TaskPriority = z.infer<typeof taskPrioritySchema>;

export const commentAudienceSchema = z.enum(["internal", "partner"]);
export type CommentAudience = z.infer<typeof commentAudienceSchema>;

// The server may know keys this client does not yet; readers fall back to
// defaults and labels to the humanised key, so records carry plain strings.
const statusKey = z.string().nullish();
const typeKey = z.string().nullish();
const priorityKey = z.string().nullish();

export const taskListItemSchema = z.object({
  id: idSchema,
  title: z.string(),
  status: statusKey,
  priority: priorityKey,
  taskType: typeKey,
  dueDate: z.date().nullable(),
  assignedTo: z.string().nullable(),
  assigneeName: z.string().nullable(),
  projectId: z.string().nullable(),
  projectName: z.string().nullable(),
});
export type ServerTaskListItem = z.infer<typeof taskListItemSchema>;

export const taskListInputSchema = z.object({
  status: z.union([z.literal("all"), taskStatusSchema]).optional(),
  page: z.number().int().min(1).optional(),
  limit: z.number().int().min(1).max(200).optional(),
  search: z.string().optional(),
  priority: z.enum(["low", "medium", "high", "urgent"]).optional(),
});
export type TaskListInput = z.infer<typeof taskListInputSchema>;

export const weatherSnapshotSchema = z.object({
  droneScore: z.enum(["uygun", "riskli", "uygunsuz"]),
  droneLabel: z.string(),
  reasons: z.array(z.string()),
  temperature: z.number(),
  windSpeed: z.number(),
  humidity: z.number(),
  cloudCover: z.number(),
});
export type WeatherSnapshot = z.infer<typeof weatherSnapshotSchema>;

export const taskCommentSchema = z.object({
  id: idSchema,
  comment: z.string(),
  audience: commentAudienceSchema.nullable(),
  createdAt: z.date(),
  userName: z.string().nullable(),
});
export type ServerTaskComment = z.infer<typeof taskCommentSchema>;

export const taskAttachmentSchema = z.object({
  id: idSchema,
  name: z.string(),
  url: z.string(),
  type: z.string().nullable(),
  size: z.number().int().min(0).nullable(),
  variants: z.record(z.string(), z.string()).nullable(),
  processingStatus: z.string().nullable(),
  blurDataUrl: z.string().nullable(),
});

export const taskTimeLogSchema = z.object({
  id: idSchema,
  userId: idSchema,
  minutes: z.number().int().min(0).nullable(),
  description: z.string().nullable(),
  startedAt: z.date(),
  isRunning: z.boolean(),
  userName: z.string().nullable(),
});

export const taskDetailSchema = z.object({
  task: z.object({
    id: idSchema,
    title: z.string(),
    description: z.string().nullable(),
    status: statusKey,
    priority: priorityKey,
    taskType: typeKey,
    dueDate: z.date().nullable(),
    projectId: z.string().nullable(),
    projectName: z.string().nullable(),
    projectIsHouse: z.boolean(),
    assignedTo: z.string().nullable(),
    assignedToName: z.string().nullable(),
    assignedExternalProfileId: z.string().nullable(),
    parentTaskType: z.string().nullable(),
    currentVersionId: z.string().nullable(),
    currentVersionSubmittedBy: z.string().nullable(),
    estimatedMinutes: z.number().int().min(0).nullable(),
    locationName: z.string().nullable(),
    weatherSnapshot: weatherSnapshotSchema.nullable(),
    weatherSnapshotAt: z.date().nullable(),
  }),
  comments: z.array(taskCommentSchema),
  attachments: z.array(taskAttachmentSchema),
  timeLogs: z.array(taskTimeLogSchema),
  permissions: z.object({ canApprove: z.boolean() }),
});
export type ServerTaskDetail = z.infer<typeof taskDetailSchema>;

export const shootItemSchema = z.object({
  id: idSchema,
  title: z.string(),
  taskType: typeKey,
  status: statusKey,
  dueDate: z.date().nullable(),
  customerName: z.string().nullable(),
  projectName: z.string().nullable(),
  locationName: z.string().nullable(),
  locationLat: z.string().nullable(),
  locationLng: z.string().nullable(),
  weatherSnapshot: weatherSnapshotSchema.nullable(),
});
export type ServerShootItem = z.infer<typeof shootItemSchema>;

export const shootListInputSchema = z.object({
  status: taskStatusSchema.optional(),
  limit: z.number().int().min(1).max(200).optional(),
  // Every crew member's shoots, not only the caller's.
  includeAllAssignees: z.boolean().optional(),
});
export type ShootListInput = z.infer<typeof shootListInputSchema>;

export const activeTimerSchema = z
  .object({
    id: idSchema,
    taskId: idSchema,
    taskTitle: z.string(),
    startedAt: z.date(),
    estimatedMinutes: z.number().int().min(0).nullable(),
    totalMinutes: z.number().int().min(0),
  })
  .nullable();
export type ServerActiveTimer = z.infer<typeof activeTimerSchema>;

const noteSchema = z.string().trim().min(1, "Müşterinin cevabını not edin").max(1000);

export const approvalEvidenceSchema = z.object({
  channel: z.enum(["whatsapp", "phone", "email", "in_person", "agency_account"]),
  note: noteSchema,
});
export type ApprovalEvidence = z.infer<typeof approvalEvidenceSchema>;

export const decisionExitSchema = z.discriminatedUnion("kind", [
  z.object({ kind: z.literal("send_to_customer") }),
  z.object({
    kind: z.literal("customer_already_approved"),
    evidence: z.object({ channel: z.enum(["whatsapp", "phone", "email", "in_person"]), note: noteSchema }),
  }),
  z
    .object({
      kind: z.literal("approve_without_asking"),
      reason: z.enum(["customer_waived", "agency_account", "other"]),
      note: z.string().trim().max(1000).optional(),
    })
    .refine((exit) => exit.reason !== "other" || (exit.note ?? "").length > 0, {
      message: "Müşteriye neden sorulmadığını yazın",
      path: ["note"],
    }),
]);
export type DecisionExit = z.infer<typeof decisionExitSchema>;

const taskRef = z.object({ id: idSchema });
const statusChange = z.object({ id: idSchema, status: taskStatusSchema });

export const tasks = {
  flowRules: oc.output(z.object({ railClosed: z.boolean().optional() })),
  list: oc.input(taskListInputSchema.optional()).output(z.object({ items: z.array(taskListItemSchema), meta: pageMetaSchema })),
  stats: oc.output(z.object({ doneToday: z.number().int().min(0), overdue: z.number().int().min(0) })),
  getWithRelations: oc.input(taskRef).output(taskDetailSchema),
  listShoots: oc.input(shootListInputSchema.optional()).output(z.object({ items: z.array(shootItemSchema) })),
  activeTimer: oc.output(activeTimerSchema),
  updateStatus: oc.input(statusChange).output(statusChange),
  sendToInternalReview: oc.input(taskRef).output(statusChange),
  decideInternalReview: oc
    .input(z.object({ id: idSchema, versionId: idSchema, qualityScore: z.number().int().min(1).max(5), exit: decisionExitSchema }))
    .output(statusChange),
  requestRevision: oc.input(z.object({ id: idSchema, note: z.string().trim().min(1).max(1000) })).output(statusChange),
  approveOnBehalfOfClient: oc
    .input(z.object({ id: idSchema, evidence: approvalEvidenceSchema, versionId: idSchema.optional() }))
    .output(statusChange),
  requestRevisionOnBehalfOfClient: oc
    .input(z.object({ id: idSchema, evidence: approvalEvidenceSchema, versionId: idSchema.optional() }))
    .output(statusChange),
  complete: oc.input(taskRef).output(statusChange),
  addComment: oc
    .input(z.object({ taskId: idSchema, comment: z.string().trim().min(1).max(10000), audience: commentAudienceSchema.optional() }))
    .output(taskCommentSchema),
  startTimer: oc.input(z.object({ taskId: idSchema })).output(z.object({ id: idSchema, taskId: idSchema, startedAt: z.date() })),
  stopTimer: oc.input(z.object({ logId: idSchema })).output(z.object({ id: idSchema, minutes: z.number().int().min(0) })),
};
