import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { WeatherHour } from "@/contract/weather";
import { installFakeIpc, type FakeIpc } from "@/shell/bridge/ipc-fake";
import type { FakeBackend } from "../../../tools/fake-server/server.mjs";
import { renderScreen } from "../test-support";
import { startFakeBackend } from "../rpc-fake";
import { assessHours, bestFlightHours, droneFlightAssessment, summariseDay } from "./drone-assessment";
import { weatherCodeLabel, weatherIconName } from "./weather-vocabulary";

const server = vi.hoisted(() => ({ backend: null as unknown as FakeBackend, token: "" }));
vi.mock("@/shell/bridge/http", () => ({ fetch: vi.fn() }));
vi.mock("@/session/rpc", async (original) =>
  (await import("../rpc-fake")).rpcModuleOver(await original<typeof import("@/session/rpc")>(), server),
);
const { WeatherPage } = await import("./weather-page");

const fair: WeatherHour = {
  time: "2026-12-15T09:00:00.000Z",
  temperature: 18,
  windSpeed: 3,
  windGust: 5,
  humidity: 60,
  visibility: 10,
  cloudCover: 20,
  cloudBase: 1.5,
  precipitationIntensity: 0,
  precipitationProbability: 0,
  weatherCode: 1000,
};

describe("droneFlightAssessment", () => {
  it.each<[string, Partial<WeatherHour>, string, string[]]>([
    ["a fair hour", {}, "uygun", []],
    ["wind exactly 10.7", { windSpeed: 10.7 }, "riskli", ["Rüzgar hızı 10.7 m/s — dikkatli uçuş gerektirir"]],
    ["wind above 10.7", { windSpeed: 10.71 }, "uygunsuz", ["Rüzgar hızı 10.7 m/s — güvenli sınırın üzerinde (>10.7 m/s)"]],
    ["wind exactly 8", { windSpeed: 8 }, "riskli", ["Rüzgar hızı 8.0 m/s — dikkatli uçuş gerektirir"]],
    ["wind 7.99", { windSpeed: 7.99 }, "uygun", []],
    ["gust exactly 12", { windGust: 12 }, "riskli", ["Rüzgar hamlesi 12.0 m/s — riskli seviyede"]],
    ["gust 12.1", { windGust: 12.1 }, "uygunsuz", ["Rüzgar hamlesi 12.1 m/s — tehlikeli seviyede"]],
    ["gust exactly 10", { windGust: 10 }, "riskli", ["Rüzgar hamlesi 10.0 m/s — riskli seviyede"]],
    ["visibility exactly 1", { visibility: 1 }, "riskli", ["Görüş mesafesi 1.0 km — sınırlı görüş"]],
    ["visibility 0.99", { visibility: 0.99 }, "uygunsuz", ["Görüş mesafesi 1.0 km — uçuş için yetersiz"]],
    ["visibility exactly 3", { visibility: 3 }, "uygun", []],
    ["any precipitation", { precipitationIntensity: 0.2 }, "uygunsuz", ["Yağış tespit edildi (0.2 mm/sa)"]],
    ["probability exactly 70", { precipitationProbability: 70 }, "riskli", ["Yağış olasılığı %70 — dikkat"]],
    ["probability 71", { precipitationProbability: 71 }, "uygunsuz", ["Yağış olasılığı %71 — yüksek risk"]],
    ["probability exactly 30", { precipitationProbability: 30 }, "riskli", ["Yağış olasılığı %30 — dikkat"]],
    ["probability 29", { precipitationProbability: 29 }, "uygun", []],
    ["temperature exactly 35", { temperature: 35 }, "uygun", []],
    ["temperature 36", { temperature: 36 }, "riskli", ["Sıcaklık 36°C — batarya performansını etkileyebilir"]],
    ["temperature exactly 5", { temperature: 5 }, "uygun", []],
    ["temperature 4", { temperature: 4 }, "riskli", ["Sıcaklık 4°C — batarya performansını etkileyebilir"]],
    ["temperature -1", { temperature: -1 }, "uygunsuz", ["Sıcaklık -1°C — uçuş için uygun değil"]],
    ["temperature 41", { temperature: 41 }, "uygunsuz", ["Sıcaklık 41°C — uçuş için uygun değil"]],
    ["unknown cloud base", { cloudBase: null }, "uygun", []],
    ["cloud base 0.13", { cloudBase: 0.13 }, "riskli", ["Bulut tabanı 130m — düşük irtifa"]],
    ["cloud base 0.11", { cloudBase: 0.11 }, "uygunsuz", ["Bulut tabanı 110m — minimum irtifa altında"]],
    ["cloud base exactly 0.15", { cloudBase: 0.15 }, "uygun", []],
    [
      "wind 9, gust 13.2, probability 35",
      { windSpeed: 9, windGust: 13.2, precipitationProbability: 35 },
      "uygunsuz",
      ["Rüzgar hızı 9.0 m/s — dikkatli uçuş gerektirir", "Rüzgar hamlesi 13.2 m/s — tehlikeli seviyede", "Yağış olasılığı %35 — dikkat"],
    ],
  ])("%s: %s", (_name, change, score, reasons) => {
    const verdict = droneFlightAssessment({ ...fair, ...change });
    expect(verdict.score).toBe(score);
    expect(verdict.reasons).toEqual(reasons);
    expect(verdict.label).toBe({ uygun: "Uçuşa Uygun", riskli: "Riskli Koşullar", uygunsuz: "Uçuşa Uygun Değil" }[score]);
  });

  it("flags exactly the rules that raised a reason", () => {
    const verdict = droneFlightAssessment({ ...fair, windGust: 13, cloudBase: 0.1 });
    const flags = Object.fromEntries(
      (["wind", "gust", "visibility", "precipitation", "precipitationRisk", "temperature", "cloudBase"] as const).map((k) => [k, verdict[k]]),
    );
    expect(flags).toEqual({
      wind: true,
      gust: false,
      visibility: true,
      precipitation: true,
      precipitationRisk: true,
      temperature: true,
      cloudBase: false,
    });
  });
});

describe("weather codes", () => {
  it.each([
    [1000, "Açık", "sun"],
    [1100, "Çoğunlukla Açık", "cloud-sun"],
    [1102, "Çoğunlukla Bulutlu", "cloud-sun"],
    [1001, "Bulutlu", "cloud"],
    [2100, "Hafif Sisli", "cloud-fog"],
    [4201, "Şiddetli Yağmur", "cloud-rain"],
    [6000, "Dondurucu Çisenti", "cloud-rain"],
    [5101, "Şiddetli Kar", "cloud-snow"],
    [7101, "Şiddetli Buz Taneleri", "cloud-hail"],
    [8000, "Gök Gürültülü Fırtına", "cloud-lightning"],
    [0, "Bilinmiyor", "cloud"],
    [4100, "Bilinmiyor", "cloud-rain"], // in the rain range though the table lacks it
    [3000, "Bilinmiyor", "cloud"],
    [9999, "Bilinmiyor", "cloud"],
  ])("code %i reads %s with the %s icon", (code, label, icon) => {
    expect(weatherCodeLabel(code)).toBe(label);
    expect(weatherIconName(code)).toBe(icon);
  });
});

// Hours of one local day; `fit` lists the local hours that are fit, the rest are windy.
function localDay(fit: number[], windyHours: number[] = []): WeatherHour[] {
  const out: WeatherHour[] = [];
  for (const h of [...fit, ...windyHours].sort((a, b) => a - b)) {
    const at = new Date(2026, 11, 15, h, 0, 0);
    out.push({ ...fair, time: at.toISOString(), windSpeed: fit.includes(h) ? 3 : 9 });
  }
  return out;
}

describe("day summary", () => {
  it("best hours are the longest consecutive run between 06 and 20", () => {
    const best = bestFlightHours(assessHours(localDay([9, 10, 11, 15, 16], [12, 13, 14])));
    expect(best?.count).toBe(3);
    expect(best?.start.getHours()).toBe(9);
    expect(best?.end.getHours()).toBe(12);
  });

  it.each([
    ["only at 05 and 21", [5, 21], null],
    ["a gap inside the run", [6, 7, 9, 10], { start: 6, count: 2 }], // earlier of equal runs
    ["20 is the last hour that counts", [19, 20, 21, 22], { start: 19, count: 2 }],
  ])("best hours %s", (_name, fit, expected) => {
    const best = bestFlightHours(assessHours(localDay(fit as number[])));
    expect(best === null ? null : { start: best.start.getHours(), count: best.count }).toEqual(expected);
  });

  it("sums up the day's numbers, its verdict, code and warnings", () => {
    const hours = localDay([8, 9], [10]);
    hours[0].weatherCode = 1001;
    hours[2].precipitationProbability = 40;
    const summary = summariseDay(assessHours(hours))!;
    expect(summary.score).toBe("riskli");
    expect(summary.weatherCode).toBe(1000);
    expect(summary.maxWind).toBe(9);
    expect(summary.meanWind).toBe(5);
    expect(summary.warnings).toEqual(["Rüzgar hızı 9.0 m/s — dikkatli uçuş gerektirir", "Yağış olasılığı %40 — dikkat"]);
    expect(summariseDay([])).toBeNull();
  });
});

describe("WeatherPage", () => {
  let ipc: FakeIpc;
  beforeEach(async () => {
    ipc = installFakeIpc();
    await startFakeBackend(server);
  });
  afterEach(() => ipc.uninstall());

  it("shows today's verdicts for the company location and tomorrow's rain", async () => {
    const user = userEvent.setup();
    renderScreen(<WeatherPage />);
    const summary = await screen.findByText("Şirket Konumu");
    const card = summary.closest("[data-slot=weather-summary]") as HTMLElement;
    expect(within(card).getByText("Uygun Değil")).toBeInTheDocument();
    const scores = [...document.querySelectorAll("[data-slot=forecast-hour]")].map((el) => el.getAttribute("data-score"));
    expect(scores).toHaveLength(24);
    expect(new Set(scores)).toEqual(new Set(["uygun", "riskli", "uygunsuz"]));
    expect(screen.getByText("Rüzgar hamlesi 13.2 m/s — tehlikeli seviyede")).toBeInTheDocument();
    expect(within(card).getByText(/^En Uygun: \d\d:\d\d – \d\d:\d\d \(\d+ saat\)$/)).toBeInTheDocument();

    await user.click(screen.getByRole("button", { name: "Yarın" }));
    expect(await screen.findByText("Yağmurlu")).toBeInTheDocument();
    expect(screen.queryByText(/^En Uygun/)).toBeNull();
    const forecastCalls = server.backend.requests.filter((r) => r.path === "/api/rpc/weather/forecast");
    expect((forecastCalls[0].body as { json: unknown }).json).toEqual({ lat: 41.0082, lng: 28.9784, hours: 120 });
  });
});
