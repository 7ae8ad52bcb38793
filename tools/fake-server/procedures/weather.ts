import { signedIn } from "./base";
import type { WeatherHour } from "../../../web/contract/weather";

const HOUR = 60 * 60 * 1000;

// An hour by its local hour of day and day index from today: calm mornings,
// a windy early afternoon, one gusty hour, showers in the evening; the second
// day is rainy all day and the third clear and fit from dawn to dusk.
export function fixtureHour(time: Date, dayIndex: number, lat: number): WeatherHour {
  const hour = time.getHours();
  const shift = Math.abs(Math.round(lat * 10)) % 3; // shoot locations differ a little
  const calm: WeatherHour = {
    time: time.toISOString(),
    temperature: 8 + Math.round(6 * Math.sin(((hour - 8) / 24) * 2 * Math.PI)) + shift,
    windSpeed: 3.2 + (hour % 4) * 0.4,
    windGust: 5.1 + (hour % 4) * 0.5,
    humidity: 62 + (hour % 5),
    visibility: 14.5,
    cloudCover: 30 + (hour % 3) * 10,
    cloudBase: 1.2,
    precipitationIntensity: 0,
    precipitationProbability: 10,
    weatherCode: hour >= 7 && hour <= 17 ? 1100 : 1001,
  };
  if (dayIndex === 1) {
    return { ...calm, precipitationIntensity: 1.6, precipitationProbability: 85, weatherCode: 4001, visibility: 6, cloudBase: 0.4 };
  }
  if (dayIndex === 2) return { ...calm, weatherCode: 1000, cloudCover: 5 };
  if (hour >= 12 && hour <= 14) return { ...calm, windSpeed: 8.6, windGust: 9.4, weatherCode: 1101 };
  if (hour === 15) return { ...calm, windSpeed: 9.1, windGust: 13.2, precipitationProbability: 35, weatherCode: 1102 };
  if (hour >= 21) return { ...calm, precipitationProbability: 40, weatherCode: 4000 };
  if (hour < 5) return { ...calm, visibility: 2.4, weatherCode: 2100 };
  return calm;
}

export function fixtureForecast(now: number, lat: number, hours: number): WeatherHour[] {
  const start = new Date(now);
  start.setHours(0, 0, 0, 0);
  const out: WeatherHour[] = [];
  for (let i = 0; i < hours; i++) {
    const time = new Date(start.getTime() + i * HOUR);
    const dayStart = new Date(time);
    dayStart.setHours(0, 0, 0, 0);
    const dayIndex = Math.round((dayStart.getTime() - start.getTime()) / (24 * HOUR));
    out.push(fixtureHour(time, dayIndex, lat));
  }
  return out;
}

export const weather = signedIn.weather.router({
  companyCurrent: signedIn.weather.companyCurrent.handler(({ context }) => ({
    lat: 41.0082,
    lng: 28.9784,
    current: {
      time: new Date(context.store.now()).toISOString(),
      temperature: 21.5,
      windSpeed: 4.2,
      windGust: 6.8,
      humidity: 58,
      visibility: 16,
      cloudCover: 35,
      cloudBase: 1.4,
      precipitationIntensity: 0,
      precipitationProbability: 5,
      weatherCode: 1101,
    },
  })),
  forecast: signedIn.weather.forecast.handler(({ input, context }) =>
    fixtureForecast(context.store.now(), input.lat, input.hours),
  ),
});
