// The read side of attendance, schedule and leave. Nothing is changed from
// the desktop: requests and reports are made on the web panel.
import { useQuery } from "@tanstack/react-query";
import { queryUtils } from "@/session/query-utils";

export function useAttendanceMine() {
  return useQuery(queryUtils.workHours.attendanceMine.queryOptions({ input: {} }));
}

export function useMySchedule(options: { enabled?: boolean } = {}) {
  return useQuery({ ...queryUtils.workHours.mySchedule.queryOptions(), enabled: options.enabled ?? true });
}

export function useMyLeave() {
  return useQuery(queryUtils.workHours.myLeave.queryOptions());
}
