import { oc } from "@orpc/contract";
import { z } from "zod";

export const weatherHourSchema = z.object({
  time: z.string(),
  temperature: z.number(),
  windSpeed: z.number(),
  windGust: z.number(),
  humidity: z.number(),
  visibility: z.number(),
  cloudCover: z.number(),
  cloudBase: z.number().nullable(),
  precipitationIntensity: z.number(),
  precipitationProbability: z.number(),
  weatherCode: z.number().int(),
});
export type WeatherHour = z.infer<typeof weatherHourSchema>;

export const companyWeatherSchema = z.object({
  lat: z.number(),
  lng: z.number(),
  current: weatherHourSchema,
});
export type CompanyWeather = z.infer<typeof companyWeatherSchema>;

export const forecastInputSchema = z.object({
  lat: z.number().min(-90).max(90),
  lng: z.number().min(-180).max(180),
  hours: z.number().int().min(1).max(240),
});

export const weather = {
  // null while the agency has no location set
  companyCurrent: oc.output(companyWeatherSchema.nullable()),
  forecast: oc.input(forecastInputSchema).output(z.array(weatherHourSchema)),
};
