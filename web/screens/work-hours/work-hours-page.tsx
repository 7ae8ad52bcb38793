// The user's week, daily attendance, schedule and leave balance, with a plain
// account of what the presence heartbeat records.
import * as React from "react";
import { useQueryClient } from "@tanstack/react-query";
import { CalendarDays, Clock, Eye, Palmtree, RefreshCw } from "lucide-react";
import type { Attendance, AttendanceDay, Leave, Schedule } from "@/contract/work-hours";
import { queryUtils } from "@/session/query-utils";
import { Badge } from "@/ui/badge";
import { Button } from "@/ui/button";
import { Card, CardAction, CardContent, CardHeader, CardTitle } from "@/ui/card";
import { cn } from "@/ui/cn";
import { ErrorState } from "@/ui/error-state";
import { weekdayName } from "@/ui/format";
import { PageHeader } from "@/ui/page-header";
import { usePageWidth } from "@/ui/page-width";
import { Progress } from "@/ui/progress";
import { Skeleton } from "@/ui/skeleton";
import { Tooltip, TooltipContent, TooltipProvider, TooltipTrigger } from "@/ui/tooltip";
import {
  attendanceStatus,
  dayTooltip,
  formatWorkMinutes,
  leaveRequestText,
  leaveStatus,
  shortWeekdayOfDate,
  todayLine,
  toneBadgeClasses,
  toneDotClasses,
  weekTotals,
  type StatusEntry,
} from "./work-hours-format";
import { useAttendanceMine, useMyLeave, useMySchedule } from "./work-hours-hooks";

const LEAVE_REQUESTS_SHOWN = 5;
const dayCount = new Intl.NumberFormat("tr-TR", { maximumFractionDigits: 1 });

function StatusBadge({ entry, className }: { entry: StatusEntry; className?: string }) {
  return (
    <Badge data-tone={entry.tone} className={cn(toneBadgeClasses[entry.tone], className)}>
      {entry.label}
    </Badge>
  );
}

function WeekCard({ days }: { days: AttendanceDay[] }) {
  const totals = weekTotals(days);
  const today = days.length > 0 ? days[days.length - 1] : null;
  return (
    <Card data-slot="work-week">
      <CardHeader>
        <CardTitle className="flex items-center gap-2">
          <Clock className="size-4 text-muted-foreground" aria-hidden />
          Bu hafta
        </CardTitle>
        {today && (
          <CardAction>
            <StatusBadge entry={attendanceStatus(today.status)} />
          </CardAction>
        )}
      </CardHeader>
      <CardContent>
        <p data-slot="work-week-totals" className="flex items-baseline gap-1.5">
          <span className="text-3xl font-semibold tracking-tight">{formatWorkMinutes(totals.worked)}</span>
          <span className="text-sm text-muted-foreground">
            / {formatWorkMinutes(totals.expected)} beklenen
          </span>
        </p>
        <Progress value={totals.share} aria-label="Haftalık ilerleme" data-share={totals.share} />
        {today && (
          <p data-slot="work-today" className="text-sm text-muted-foreground">
            {todayLine(today)}
          </p>
        )}
        <DayStrip days={days} />
      </CardContent>
    </Card>
  );
}

function DayStrip({ days }: { days: AttendanceDay[] }) {
  return (
    <TooltipProvider delayDuration={150}>
      <ol data-slot="work-day-strip" className="mt-2 grid grid-cols-7 gap-2">
        {days.map((day) => {
          const entry = attendanceStatus(day.status);
          return (
            <li key={day.date}>
              <Tooltip>
                <TooltipTrigger asChild>
                  <div
                    data-slot="work-day"
                    data-date={day.date}
                    aria-label={dayTooltip(day)}
                    className="flex flex-col items-center gap-1.5 rounded-lg border px-1 py-2 text-xs"
                  >
                    <span className="text-muted-foreground">{shortWeekdayOfDate(day.date)}</span>
                    <span data-tone={entry.tone} className={cn("size-2 rounded-full", toneDotClasses[entry.tone])} aria-hidden />
                    <span className="font-medium tabular-nums">
                      {day.workedMinutes > 0 ? formatWorkMinutes(day.workedMinutes) : "—"}
                    </span>
                  </div>
                </TooltipTrigger>
                <TooltipContent side="bottom">{dayTooltip(day)}</TooltipContent>
              </Tooltip>
            </li>
          );
        })}
      </ol>
    </TooltipProvider>
  );
}

function ScheduleCard({ schedule }: { schedule: Schedule | undefined }) {
  const template = schedule?.template ?? null;
  let body: React.ReactNode;
  if (!template) body = <p className="text-muted-foreground">Sana henüz bir çalışma programı atanmamış.</p>;
  else if (template.isFlexible) {
    body = (
      <p>
        <span className="font-medium">{template.name}</span>{" "}
        <span className="text-muted-foreground">· esnek program (haftalık hedef {formatWorkMinutes(template.weeklyTargetMinutes)})</span>
      </p>
    );
  } else {
    const days = [...template.days].sort((a, b) => a.weekday - b.weekday);
    body = (
      <>
        <p className="font-medium">{template.name}</p>
        <ul data-slot="work-schedule-days" className="divide-y">
          {days.map((day) => (
            <li key={day.weekday} data-weekday={day.weekday} className="flex items-center justify-between py-1.5">
              <span>{weekdayName(day.weekday, "long")}</span>
              <span className="tabular-nums text-muted-foreground">
                {day.start}–{day.end}
                {day.breakMinutes > 0 && ` · ${day.breakMinutes}dk mola`}
              </span>
            </li>
          ))}
        </ul>
      </>
    );
  }
  return (
    <Card data-slot="work-schedule">
      <CardHeader>
        <CardTitle className="flex items-center gap-2">
          <CalendarDays className="size-4 text-muted-foreground" aria-hidden />
          Programım
        </CardTitle>
      </CardHeader>
      <CardContent>{body}</CardContent>
    </Card>
  );
}

function LeaveCard({ leave }: { leave: Leave }) {
  const requests = leave.requests.slice(0, LEAVE_REQUESTS_SHOWN);
  const statutory = leave.suggestedAnnual ?? 0;
  return (
    <Card data-slot="work-leave">
      <CardHeader>
        <CardTitle className="flex items-center gap-2">
          <Palmtree className="size-4 text-muted-foreground" aria-hidden />
          İzin bakiyem
        </CardTitle>
      </CardHeader>
      <CardContent>
        <p className="text-2xl font-semibold tracking-tight">{dayCount.format(leave.balance ?? 0)} gün</p>
        {statutory > 0 && (
          <p className="text-xs text-muted-foreground">Yasal yıllık hakkın: {dayCount.format(statutory)} gün (Md 53)</p>
        )}
        {requests.length === 0 ? (
          <p className="text-muted-foreground">Henüz izin talebin yok.</p>
        ) : (
          <ul data-slot="work-leave-requests" className="divide-y">
            {requests.map((request) => (
              <li key={request.id} className="flex items-center justify-between gap-3 py-1.5">
                <span className="min-w-0 truncate">{leaveRequestText(request)}</span>
                <StatusBadge entry={leaveStatus(request.status)} />
              </li>
            ))}
          </ul>
        )}
        <p className="text-xs text-muted-foreground">İzin talebi ve detaylı rapor için web panelini kullan.</p>
      </CardContent>
    </Card>
  );
}

function TransparencyCard() {
  return (
    <Card data-slot="work-transparency" size="sm">
      <CardHeader>
        <CardTitle className="flex items-center gap-2">
          <Eye className="size-4 text-muted-foreground" aria-hidden />
          Aktiflik izleme — şeffaflık
        </CardTitle>
      </CardHeader>
      <CardContent>
        <p className="leading-relaxed">
          Bu uygulama, yalnızca <strong>programındaki çalışma saatleri içinde</strong> aktiflik durumunu (en son ne zaman
          aktif olduğunu) kaydeder. Ekran içeriğin, tuş vuruşların veya hangi uygulamayı kullandığın <strong>toplanmaz</strong>
          {" — yalnızca klavye/fare boşta kalma süren ölçülür. Geçmiş tutulmaz; yalnızca en son durumun saklanır."}
        </p>
        <p className="text-xs text-muted-foreground">
          Yasal temel meşru menfaattir (devam takibi) — verine her zaman bu ekrandan erişebilirsin.
        </p>
      </CardContent>
    </Card>
  );
}

function LoadingBlocks() {
  return (
    <div data-slot="work-hours-loading" className="flex flex-col gap-4">
      <Skeleton className="h-44 w-full rounded-xl" />
      <Skeleton className="h-36 w-full rounded-xl" />
      <Skeleton className="h-36 w-full rounded-xl" />
    </div>
  );
}

export function WorkHoursPage() {
  const client = useQueryClient();
  const attendance = useAttendanceMine();
  const schedule = useMySchedule();
  const leave = useMyLeave();
  // Schedule and leave side by side only where the page area (which a large zoom narrows) is wide.
  const twoAcross = usePageWidth() >= 896;

  const loading = attendance.isPending || leave.isPending;
  const failed = attendance.isError || leave.isError;
  const fetching = attendance.isFetching || leave.isFetching;

  const refresh = () => {
    void client.invalidateQueries({ queryKey: queryUtils.workHours.key() });
    void client.invalidateQueries({ queryKey: queryUtils.pomodoro.get.queryKey() });
  };

  let body: React.ReactNode;
  if (failed) body = <ErrorState onRetry={refresh} retrying={fetching} />;
  else if (loading) body = <LoadingBlocks />;
  else {
    const data: { attendance: Attendance; leave: Leave } = { attendance: attendance.data, leave: leave.data };
    body = (
      <>
        <WeekCard days={data.attendance.days} />
        <div className={cn("grid gap-4", twoAcross ? "grid-cols-2" : "grid-cols-1")}>
          {/* A failed schedule alone reads as no schedule. */}
          <ScheduleCard schedule={schedule.isError ? undefined : schedule.data} />
          <LeaveCard leave={data.leave} />
        </div>
        <TransparencyCard />
      </>
    );
  }

  return (
    <div data-slot="work-hours-page" className="flex flex-col gap-4 p-6">
      <PageHeader
        title="Çalışma Saatlerim"
        description="Bu haftaki devam durumun, programın ve izin bakiyen"
        actions={
          <Button variant="ghost" size="icon-sm" aria-label="Yenile" title="Yenile" onClick={refresh} disabled={fetching}>
            <RefreshCw className={cn(fetching && "animate-spin")} aria-hidden />
          </Button>
        }
      />
      {body}
    </div>
  );
}
