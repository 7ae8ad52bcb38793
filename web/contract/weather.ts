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

export const weather = {
  companyCurrent: oc.output(companyWeatherSchema),
};
