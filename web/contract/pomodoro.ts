import { oc } from "@orpc/contract";
import { z } from "zod";

export const pomodoroStateSchema = z.object({
  running: z.boolean(),
  startedAt: z.date().nullable(),
  workMin: z.number().int().min(1),
  breakMin: z.number().int().min(0),
});
export type PomodoroState = z.infer<typeof pomodoroStateSchema>;

export const pomodoro = {
  get: oc.output(pomodoroStateSchema),
};
