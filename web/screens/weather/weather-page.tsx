import * as React from "react";
import { Cloud, MapPin } from "lucide-react";
import { useShoots } from "@/tasks/hooks";
import type { ShootListItem } from "@/tasks/records";
import { Badge } from "@/ui/badge";
import { Button } from "@/ui/button";
import { Card, CardContent, CardHeader, CardTitle } from "@/ui/card";
import { cn } from "@/ui/cn";
import { ErrorState } from "@/ui/error-state";
import { formatDateWeekdayShort, formatTime } from "@/ui/format";
import { PageHeader } from "@/ui/page-header";
import { DetailSkeleton } from "@/ui/skeleton";
import {
  assessHours,
  forecastDays,
  sameLocalDay,
  summariseDay,
  type DroneScore,
} from "./drone-assessment";
import { useCompanyWeather, useWeatherForecast, type ForecastLocation } from "./weather-hooks";
import { WeatherIcon, weatherCodeLabel } from "./weather-vocabulary";

export const overallBadgeLabels: Record<DroneScore, string> = {
  uygun: "Uçuşa Uygun",
  riskli: "Riskli",
  uygunsuz: "Uygun Değil",
};

const scoreTints: Record<DroneScore, string> = {
  uygun: "bg-success/15 text-success border-success/30",
  riskli: "bg-warning/15 text-warning border-warning/30",
  uygunsuz: "bg-destructive/15 text-destructive border-destructive/30",
};
const scoreDots: Record<DroneScore, string> = {
  uygun: "bg-success",
  riskli: "bg-warning",
  uygunsuz: "bg-destructive",
};

// Shoots due today or later, at most thirty, offered only with both coordinates.
export function shootLocations(shoots: ShootListItem[], now: Date = new Date()): ShootListItem[] {
  const midnight = new Date(now.getFullYear(), now.getMonth(), now.getDate()).getTime();
  return shoots
    .filter((s) => s.dueDate !== null && new Date(s.dueDate).getTime() >= midnight)
    .slice(0, 30)
    .filter((s) => s.locationLat && s.locationLng);
}

export function shootLocation(shoot: ShootListItem): ForecastLocation | null {
  const lat = Number.parseFloat(shoot.locationLat ?? "");
  const lng = Number.parseFloat(shoot.locationLng ?? "");
  if (!Number.isFinite(lat) || !Number.isFinite(lng)) return null;
  return { name: shoot.locationName || `${shoot.locationLat}, ${shoot.locationLng}`, lat, lng };
}

function dayLabel(day: Date, index: number): string {
  if (index === 0) return "Bugün";
  if (index === 1) return "Yarın";
  return formatDateWeekdayShort(day);
}

export function WeatherPage() {
  const company = useCompanyWeather();
  const shootsQuery = useShoots({ limit: 100 });
  const [chosen, setChosen] = React.useState<ForecastLocation | null>(null);
  const [dayIndex, setDayIndex] = React.useState(0);
  const days = React.useMemo(() => forecastDays(), []);

  const location: ForecastLocation | null =
    chosen ?? (company.data ? { name: "Şirket Konumu", lat: company.data.lat, lng: company.data.lng } : null);
  const forecast = useWeatherForecast(location, 120);
  const shoots = React.useMemo(() => shootLocations(shootsQuery.data ?? []), [shootsQuery.data]);

  const assessed = React.useMemo(() => assessHours(forecast.data ?? []), [forecast.data]);
  const dayHours = React.useMemo(() => assessed.filter((h) => sameLocalDay(h.at, days[dayIndex])), [assessed, days, dayIndex]);
  const summary = React.useMemo(() => summariseDay(dayHours), [dayHours]);

  const chooseShoot = (shoot: ShootListItem) => {
    const where = shootLocation(shoot);
    if (!where) return;
    setChosen(where);
    if (shoot.dueDate) {
      const due = new Date(shoot.dueDate);
      const index = days.findIndex((day) => sameLocalDay(day, due));
      if (index !== -1) setDayIndex(index);
    }
  };

  const loading = company.isLoading || shootsQuery.isLoading || forecast.isLoading;
  const failed = company.isError || shootsQuery.isError || forecast.isError;
  const retryAll = () => {
    void company.refetch();
    void shootsQuery.refetch();
    if (location) void forecast.refetch();
  };

  let body: React.ReactNode;
  if (failed) body = <ErrorState onRetry={retryAll} />;
  else if (loading) body = <DetailSkeleton sections={2} />;
  else if (!location) {
    body = (
      <div className="flex flex-col items-center gap-3 py-16 text-muted-foreground">
        <Cloud className="size-12 opacity-40" aria-hidden />
        <p className="text-sm">Konum seçin veya şirket konumunu ayarlayın</p>
      </div>
    );
  } else {
    body = (
      <>
        <div className="flex flex-wrap gap-1.5" role="group" aria-label="Gün">
          {days.map((day, index) => (
            <Button
              key={day.getTime()}
              size="sm"
              variant={index === dayIndex ? "default" : "outline"}
              aria-pressed={index === dayIndex}
              onClick={() => setDayIndex(index)}
            >
              {dayLabel(day, index)}
            </Button>
          ))}
        </div>
        {summary && <DayView location={location} summary={summary} hours={dayHours} />}
      </>
    );
  }

  return (
    <div className="flex flex-col gap-6 p-6">
      <PageHeader title="Hava Durumu" />
      {shoots.length > 0 && (
        <div className="flex gap-2 overflow-x-auto pb-1" data-slot="shoot-chips">
          {shoots.map((shoot) => {
            const where = shootLocation(shoot);
            const active = where !== null && location !== null && where.lat === location.lat;
            return (
              <button
                key={shoot.id}
                type="button"
                aria-pressed={active}
                onClick={() => chooseShoot(shoot)}
                className={cn(
                  "flex shrink-0 flex-col items-start gap-0.5 rounded-lg border px-3 py-2 text-left text-xs transition-colors",
                  active ? "border-primary bg-primary/10" : "hover:bg-muted",
                )}
              >
                <span className="font-medium">{shoot.title}</span>
                <span className="flex items-center gap-1 text-muted-foreground">
                  <MapPin className="size-3" aria-hidden />
                  {shoot.locationName || "Konum"}
                </span>
              </button>
            );
          })}
        </div>
      )}
      {body}
    </div>
  );
}

function DayView({
  location,
  summary,
  hours,
}: {
  location: ForecastLocation;
  summary: NonNullable<ReturnType<typeof summariseDay>>;
  hours: ReturnType<typeof assessHours>;
}) {
  const tiles: Array<[string, string]> = [
    ["Sıcaklık", `${summary.minTemperature.toFixed(0)}° / ${summary.maxTemperature.toFixed(0)}°C`],
    ["Rüzgar", `${summary.meanWind.toFixed(1)} m/s (maks ${summary.maxWind.toFixed(1)})`],
    ["Yağış Ols.", `%${summary.maxPrecipitationProbability}`],
    ["Görüş", `${summary.meanVisibility.toFixed(1)} km`],
    ["Nem", `%${summary.meanHumidity.toFixed(0)}`],
    ["Bulut", `%${summary.meanCloudCover.toFixed(0)}`],
  ];
  const best = summary.bestHours;
  return (
    <>
      <Card data-slot="weather-summary">
        <CardContent className="gap-4 px-6">
          <div className="flex flex-wrap items-center gap-3">
            <WeatherIcon code={summary.weatherCode} className="size-10" />
            <div className="min-w-0 flex-1">
              <p className="text-lg font-semibold">{weatherCodeLabel(summary.weatherCode)}</p>
              <p className="text-sm text-muted-foreground">{location.name}</p>
            </div>
            <Badge variant="outline" data-score={summary.score} className={scoreTints[summary.score]}>
              {overallBadgeLabels[summary.score]}
            </Badge>
          </div>
          <div className="grid grid-cols-3 gap-3">
            {tiles.map(([label, value]) => (
              <div key={label} className="rounded-lg bg-muted/50 px-3 py-2">
                <p className="text-xs text-muted-foreground">{label}</p>
                <p className="font-medium tabular-nums">{value}</p>
              </div>
            ))}
          </div>
          {best && (
            <p className="text-sm font-medium text-success" data-slot="best-hours">
              {`En Uygun: ${formatTime(best.start)} – ${formatTime(best.end)} (${best.count} saat)`}
            </p>
          )}
        </CardContent>
      </Card>

      <Card>
        <CardHeader>
          <CardTitle> Saatlik Tahmin</CardTitle>
        </CardHeader>
        <CardContent className="px-6">
          <div className="flex gap-1.5 overflow-x-auto pb-2" data-slot="hourly-strip" data-scrolls-sideways>
            {hours.map(({ hour, at, assessment }) => {
              const daytime = at.getHours() >= 6 && at.getHours() <= 20;
              return (
                <div
                  key={hour.time}
                  data-slot="forecast-hour"
                  data-score={assessment.score}
                  title={assessment.label}
                  className={cn(
                    "flex w-16 shrink-0 flex-col items-center gap-1 rounded-md px-1 py-2 text-xs",
                    daytime ? "bg-muted" : "bg-muted/30",
                  )}
                >
                  <span className="text-muted-foreground">{formatTime(at)}</span>
                  <WeatherIcon code={hour.weatherCode} className="size-5" />
                  <span className="font-medium">{hour.temperature.toFixed(0)}°</span>
                  <span className={cn("size-2 rounded-full", scoreDots[assessment.score])} aria-label={assessment.label} role="img" />
                  <span className="text-muted-foreground">{hour.windSpeed.toFixed(0)} m/s</span>
                </div>
              );
            })}
          </div>
          <div className="flex gap-4 text-xs text-muted-foreground">
            {(["uygun", "riskli", "uygunsuz"] as const).map((score) => (
              <span key={score} className="flex items-center gap-1.5">
                <span className={cn("size-2 rounded-full", scoreDots[score])} aria-hidden />
                {score === "uygun" ? "Uygun" : score === "riskli" ? "Riskli" : "Uygunsuz"}
              </span>
            ))}
          </div>
        </CardContent>
      </Card>

      {summary.warnings.length > 0 && (
        <Card data-slot="weather-warnings">
          <CardHeader>
            <CardTitle> Uyarılar</CardTitle>
          </CardHeader>
          <CardContent className="px-6">
            <ul className="list-disc space-y-1 pl-5 text-sm">
              {summary.warnings.map((warning) => (
                <li key={warning}>{warning}</li>
              ))}
            </ul>
          </CardContent>
        </Card>
      )}
    </>
  );
}
