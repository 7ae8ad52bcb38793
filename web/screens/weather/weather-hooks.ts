import { useQuery } from "@tanstack/react-query";
import { queryUtils } from "@/session/query-utils";
import { weatherIconName } from "./weather-vocabulary";

const MINUTE = 60 * 1000;

export interface ForecastLocation {
  name: string;
  lat: number;
  lng: number;
}

export function useCompanyWeather(options: { enabled?: boolean } = {}) {
  return useQuery({
    ...queryUtils.weather.companyCurrent.queryOptions(),
    staleTime: 30 * MINUTE,
    enabled: options.enabled ?? true,
  });
}

export function useWeatherForecast(location: Pick<ForecastLocation, "lat" | "lng"> | null, hours = 120) {
  return useQuery({
    ...queryUtils.weather.forecast.queryOptions({
      input: { lat: location?.lat ?? 0, lng: location?.lng ?? 0, hours },
    }),
    enabled: location !== null,
    staleTime: 10 * MINUTE,
  });
}

// The sidebar's chip: the company's current temperature and its icon name.
export function useSidebarWeather(enabled: boolean): { temperature: number; iconName: string } | null {
  const { data } = useCompanyWeather({ enabled });
  if (!enabled || !data) return null;
  return { temperature: data.current.temperature, iconName: weatherIconName(data.current.weatherCode) };
}
