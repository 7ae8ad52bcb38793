// What tests and local runs can arrange beside the seeded data, checked
// against the contract's own schemas: POST /__fake/<what> with a JSON body.
import { serverNotificationSchema } from "../../../web/contract/notifications";
import { pomodoroStateSchema } from "../../../web/contract/pomodoro";
import { scheduleSchema } from "../../../web/contract/work-hours";
import type { Store } from "../store";
import { addNotification } from "./notifications";
import { arrangePomodoro } from "./pomodoro";
import { latestPresence } from "./presence";
import { arrangeSchedule, currentSchedule } from "./work-hours";

const newNotificationSchema = serverNotificationSchema.pick({ type: true, title: true, message: true, link: true }).partial({ type: true });

export class ArrangeError extends Error {}

function parsed<T>(result: { success: true; data: T } | { success: false; error: { message: string } }): T {
  if (!result.success) throw new ArrangeError(result.error.message);
  return result.data;
}

// Answers the JSON to send back, or null for a path it does not know.
export function arrange(store: Store, what: string, method: string, body: unknown): unknown | null {
  if (what === "notifications" && method === "POST") return addNotification(store, parsed(newNotificationSchema.safeParse(body)));
  if (what === "pomodoro" && method === "POST") {
    // The start arrives as JSON: ISO text or milliseconds; an invalid date fails the schema.
    const fields = body && typeof body === "object" ? (body as Record<string, unknown>) : {};
    const startedAt = fields.startedAt === null || fields.startedAt === undefined ? null : new Date(fields.startedAt as string | number);
    arrangePomodoro(store, parsed(pomodoroStateSchema.safeParse({ ...fields, startedAt })));
    return { ok: true };
  }
  if (what === "schedule" && method === "POST") {
    arrangeSchedule(store, parsed(scheduleSchema.safeParse(body)));
    return { ok: true };
  }
  if (what === "schedule" && method === "GET") return currentSchedule(store);
  if (what === "presence" && method === "GET") return { report: latestPresence(store) };
  return null;
}
