import { oc } from "@orpc/contract";
import { z } from "zod";

const clockTime = z.string().regex(/^([01]\d|2[0-3]):[0-5]\d$/, "HH:MM");

export const scheduleDaySchema = z.object({
  weekday: z.number().int().min(0).max(6),
  start: clockTime,
  end: clockTime,
  breakMinutes: z.number().int().min(0),
});

export const scheduleSchema = z.object({
  template: z
    .object({
      name: z.string(),
      isFlexible: z.boolean(),
      weeklyTargetMinutes: z.number().int().min(0),
      days: z.array(scheduleDaySchema),
    })
    .nullable(),
});
export type Schedule = z.infer<typeof scheduleSchema>;

export const workHours = {
  mySchedule: oc.output(scheduleSchema),
};
