import type { WeatherHour } from "@/contract/weather";

export type DroneScore = "uygun" | "riskli" | "uygunsuz";

export interface DroneAssessment {
  score: DroneScore;
  label: string;
  reasons: string[];
  // true when the rule raised nothing
  wind: boolean;
  gust: boolean;
  visibility: boolean;
  precipitation: boolean;
  precipitationRisk: boolean;
  temperature: boolean;
  cloudBase: boolean;
}

export const droneScoreLabels: Record<DroneScore, string> = {
  uygun: "Uçuşa Uygun",
  riskli: "Riskli Koşullar",
  uygunsuz: "Uçuşa Uygun Değil",
};

type Verdict = { level: "unfit" | "risky"; reason: string } | null;

const one = (n: number) => n.toFixed(1);
const whole = (n: number) => n.toFixed(0);

// Each rule in order, each with at most one reason.
const rules: Array<[keyof Omit<DroneAssessment, "score" | "label" | "reasons">, (h: WeatherHour) => Verdict]> = [
  [
    "wind",
    (h) =>
      h.windSpeed > 10.7
        ? { level: "unfit", reason: `Rüzgar hızı ${one(h.windSpeed)} m/s — güvenli sınırın üzerinde (>10.7 m/s)` }
        : h.windSpeed >= 8
          ? { level: "risky", reason: `Rüzgar hızı ${one(h.windSpeed)} m/s — dikkatli uçuş gerektirir` }
          : null,
  ],
  [
    "gust",
    (h) =>
      h.windGust > 12
        ? { level: "unfit", reason: `Rüzgar hamlesi ${one(h.windGust)} m/s — tehlikeli seviyede` }
        : h.windGust >= 10
          ? { level: "risky", reason: `Rüzgar hamlesi ${one(h.windGust)} m/s — riskli seviyede` }
          : null,
  ],
  [
    "visibility",
    (h) =>
      h.visibility < 1
        ? { level: "unfit", reason: `Görüş mesafesi ${one(h.visibility)} km — uçuş için yetersiz` }
        : h.visibility < 3
          ? { level: "risky", reason: `Görüş mesafesi ${one(h.visibility)} km — sınırlı görüş` }
          : null,
  ],
  [
    "precipitation",
    (h) =>
      h.precipitationIntensity > 0
        ? { level: "unfit", reason: `Yağış tespit edildi (${one(h.precipitationIntensity)} mm/sa)` }
        : null,
  ],
  [
    "precipitationRisk",
    (h) =>
      h.precipitationProbability > 70
        ? { level: "unfit", reason: `Yağış olasılığı %${h.precipitationProbability} — yüksek risk` }
        : h.precipitationProbability >= 30
          ? { level: "risky", reason: `Yağış olasılığı %${h.precipitationProbability} — dikkat` }
          : null,
  ],
  [
    "temperature",
    (h) =>
      h.temperature < 0 || h.temperature > 40
        ? { level: "unfit", reason: `Sıcaklık ${whole(h.temperature)}°C — uçuş için uygun değil` }
        : h.temperature < 5 || h.temperature > 35
          ? { level: "risky", reason: `Sıcaklık ${whole(h.temperature)}°C — batarya performansını etkileyebilir` }
          : null,
  ],
  [
    "cloudBase",
    (h) =>
      h.cloudBase === null
        ? null
        : h.cloudBase < 0.12
          ? { level: "unfit", reason: `Bulut tabanı ${whole(h.cloudBase * 1000)}m — minimum irtifa altında` }
          : h.cloudBase < 0.15
            ? { level: "risky", reason: `Bulut tabanı ${whole(h.cloudBase * 1000)}m — düşük irtifa` }
            : null,
  ],
];

export function droneFlightAssessment(hour: WeatherHour): DroneAssessment {
  const result = {
    reasons: [] as string[],
    wind: true,
    gust: true,
    visibility: true,
    precipitation: true,
    precipitationRisk: true,
    temperature: true,
    cloudBase: true,
  };
  let unfit = false;
  let risky = false;
  for (const [key, rule] of rules) {
    const verdict = rule(hour);
    if (!verdict) continue;
    result[key] = false;
    result.reasons.push(verdict.reason);
    if (verdict.level === "unfit") unfit = true;
    else risky = true;
  }
  const score: DroneScore = unfit ? "uygunsuz" : risky ? "riskli" : "uygun";
  return { score, label: droneScoreLabels[score], ...result };
}

export interface AssessedHour {
  hour: WeatherHour;
  at: Date;
  assessment: DroneAssessment;
}

export interface BestHours {
  start: Date;
  end: Date; // one hour after the run's last hour
  count: number;
}

export interface DaySummary {
  minTemperature: number;
  maxTemperature: number;
  meanWind: number;
  maxWind: number;
  maxPrecipitationProbability: number;
  meanHumidity: number;
  meanVisibility: number;
  meanCloudCover: number;
  score: DroneScore;
  weatherCode: number;
  bestHours: BestHours | null;
  warnings: string[];
}

const HOUR_MS = 60 * 60 * 1000;
const mean = (values: number[]) => values.reduce((a, b) => a + b, 0) / values.length;

// The longest run of fit hours between 06 and 20 o'clock (local), each exactly
// one hour after the one before; the earlier run on equal length.
export function bestFlightHours(hours: AssessedHour[]): BestHours | null {
  const fit = hours.filter((h) => h.assessment.score === "uygun" && h.at.getHours() >= 6 && h.at.getHours() <= 20);
  let best: AssessedHour[] = [];
  let run: AssessedHour[] = [];
  for (const h of fit) {
    const previous = run[run.length - 1];
    run = previous && h.at.getTime() - previous.at.getTime() === HOUR_MS ? [...run, h] : [h];
    if (run.length > best.length) best = run;
  }
  if (best.length === 0) return null;
  return { start: best[0].at, end: new Date(best[best.length - 1].at.getTime() + HOUR_MS), count: best.length };
}

export function summariseDay(hours: AssessedHour[]): DaySummary | null {
  if (hours.length === 0) return null;
  const list = hours.map((h) => h.hour);
  const scores = hours.map((h) => h.assessment.score);
  const counts = new Map<number, number>();
  for (const h of list) counts.set(h.weatherCode, (counts.get(h.weatherCode) ?? 0) + 1);
  let weatherCode = list[0].weatherCode;
  for (const [code, count] of counts) if (count > (counts.get(weatherCode) ?? 0)) weatherCode = code;
  const warnings: string[] = [];
  for (const h of hours) for (const reason of h.assessment.reasons) if (!warnings.includes(reason)) warnings.push(reason);
  return {
    minTemperature: Math.min(...list.map((h) => h.temperature)),
    maxTemperature: Math.max(...list.map((h) => h.temperature)),
    meanWind: mean(list.map((h) => h.windSpeed)),
    maxWind: Math.max(...list.map((h) => h.windSpeed)),
    maxPrecipitationProbability: Math.max(...list.map((h) => h.precipitationProbability)),
    meanHumidity: mean(list.map((h) => h.humidity)),
    meanVisibility: mean(list.map((h) => h.visibility)),
    meanCloudCover: mean(list.map((h) => h.cloudCover)),
    score: scores.includes("uygunsuz") ? "uygunsuz" : scores.includes("riskli") ? "riskli" : "uygun",
    weatherCode,
    bestHours: bestFlightHours(hours),
    warnings,
  };
}

export function assessHours(hours: WeatherHour[]): AssessedHour[] {
  return hours.map((hour) => ({ hour, at: new Date(hour.time), assessment: droneFlightAssessment(hour) }));
}

// The local midnights of today and the next five days.
export function forecastDays(now: Date = new Date()): Date[] {
  return Array.from({ length: 6 }, (_, i) => new Date(now.getFullYear(), now.getMonth(), now.getDate() + i));
}

export function sameLocalDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}
