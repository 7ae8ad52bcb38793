import { oc } from "@orpc/contract";
import { z } from "zod";

const clockTime = z.string().regex(/^([01]\d|2[0-3]):[0-5]\d$/, "HH:MM");
// An attendance day leaves a time empty when there is none.
const clockTimeOrEmpty = z.union([clockTime, z.literal("")]);
const calendarDate = z.string().regex(/^\d{4}-\d{2}-\d{2}$/, "YYYY-MM-DD");

export const scheduleDaySchema = z.object({
  weekday: z.number().int().min(0).max(6),
  start: clockTime,
  end: clockTime,
  breakMinutes: z.number().int().min(0),
});

export const scheduleTemplateSchema = z.object({
  name: z.string(),
  isFlexible: z.boolean(),
  weeklyTargetMinutes: z.number().int().min(0),
  days: z.array(scheduleDaySchema),
});
export type ScheduleTemplate = z.infer<typeof scheduleTemplateSchema>;

export const scheduleSchema = z.object({ template: scheduleTemplateSchema.nullable() });
export type Schedule = z.infer<typeof scheduleSchema>;

export const attendanceDaySchema = z.object({
  date: calendarDate,
  // on_time, late, early_leave, missed, leave, not_expected, flexible, off;
  // the page shows any other as off.
  status: z.string(),
  expectedMinutes: z.number().int().min(0),
  workedMinutes: z.number().int().min(0),
  firstActivity: clockTimeOrEmpty,
  scheduledStart: clockTimeOrEmpty,
});
export type AttendanceDay = z.infer<typeof attendanceDaySchema>;

// The days of the current week in date order; the last one is today.
export const attendanceSchema = z.object({ days: z.array(attendanceDaySchema) });
export type Attendance = z.infer<typeof attendanceSchema>;

export const leaveRequestSchema = z.object({
  id: z.string().min(1),
  leaveTypeName: z.string(),
  startDate: calendarDate,
  endDate: calendarDate,
  halfDay: z.boolean(),
  // pending, approved, rejected; the page shows any other as pending.
  status: z.string(),
});
export type LeaveRequest = z.infer<typeof leaveRequestSchema>;

export const leaveSchema = z.object({
  // Days; a half day counts 0.5.
  balance: z.number().nullish(),
  // The statutory annual entitlement, in days.
  suggestedAnnual: z.number().nullish(),
  requests: z.array(leaveRequestSchema),
});
export type Leave = z.infer<typeof leaveSchema>;

export const workHours = {
  attendanceMine: oc.input(z.object({}).optional()).output(attendanceSchema),
  mySchedule: oc.output(scheduleSchema),
  myLeave: oc.output(leaveSchema),
};
