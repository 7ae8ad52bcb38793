// The presence heartbeat: inside the user's working hours, each native tick
// reports how long keyboard and mouse have been idle. Outside them nothing
// is measured or sent.
import { useAuth } from "@/session/use-auth";
import { rpcClient } from "@/session/rpc";
import { invoke } from "@/shell/bridge/ipc";
import { useNativeEvent } from "@/shell/bridge/use-native-event";
import { BackgroundEvents } from "@/notifications/relays";
import { useMySchedule } from "@/screens/work-hours/work-hours-hooks";
import type { Schedule } from "@/contract/work-hours";
import { istanbulClock } from "@/ui/format";

// The window used without a template or with a flexible one: Monday to
// Saturday, 08:00 inclusive to 20:00 exclusive, Istanbul time.
const DEFAULT_FIRST_MINUTE = 8 * 60;
const DEFAULT_END_MINUTE = 20 * 60;

// "HH:MM" -> minutes since midnight; a missing part counts as 0.
export function minutesOfDay(text: string): number {
  const [hours, minutes] = text.split(":");
  const number = (part: string | undefined) => {
    const value = Number(part ?? 0);
    return Number.isFinite(value) ? value : 0;
  };
  return number(hours) * 60 + number(minutes);
}

type ScheduleData = Pick<Schedule, "template"> | { template?: null } | null | undefined;

export function isInWorkSchedule(schedule: ScheduleData, date: Date | number): boolean {
  const clock = istanbulClock(date);
  const minute = clock.hour * 60 + clock.minute;
  const template = schedule?.template;
  if (!template || template.isFlexible) {
    return clock.day >= 1 && clock.day <= 6 && minute >= DEFAULT_FIRST_MINUTE && minute < DEFAULT_END_MINUTE;
  }
  const today = template.days.find((day) => day.weekday === clock.day);
  if (!today) return false;
  return minutesOfDay(today.start) <= minute && minute < minutesOfDay(today.end);
}

export async function sendPresenceHeartbeat(schedule: ScheduleData, now: Date = new Date()): Promise<boolean> {
  if (!isInWorkSchedule(schedule, now)) return false;
  try {
    const idle = await invoke<number>("get_idle_seconds");
    const idleSeconds = Number.isFinite(idle) && idle > 0 ? Math.floor(idle) : 0;
    await rpcClient.presence.report({ idleSeconds });
    return true;
  } catch {
    // The next tick tries again.
    return false;
  }
}

export function usePresenceHeartbeat(): void {
  const { authenticated } = useAuth();
  const schedule = useMySchedule({ enabled: authenticated });
  useNativeEvent(BackgroundEvents.TRIGGER_PRESENCE_HEARTBEAT, () => {
    if (authenticated) void sendPresenceHeartbeat(schedule.data);
  });
}
