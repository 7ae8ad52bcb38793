import { Cloud, CloudFog, CloudHail, CloudLightning, CloudRain, CloudSnow, CloudSun, Sun, type LucideIcon } from "lucide-react";

export const weatherCodeLabels: Readonly<Record<number, string>> = {
  0: "Bilinmiyor",
  1000: "Açık",
  1100: "Çoğunlukla Açık",
  1101: "Parçalı Bulutlu",
  1102: "Çoğunlukla Bulutlu",
  1001: "Bulutlu",
  2000: "Sisli",
  2100: "Hafif Sisli",
  4000: "Çisenti",
  4001: "Yağmurlu",
  4200: "Hafif Yağmur",
  4201: "Şiddetli Yağmur",
  5000: "Karlı",
  5001: "Tipi",
  5100: "Hafif Kar",
  5101: "Şiddetli Kar",
  6000: "Dondurucu Çisenti",
  6001: "Dondurucu Yağmur",
  6200: "Hafif Dondurucu Yağmur",
  6201: "Şiddetli Dondurucu Yağmur",
  7000: "Buz Taneleri",
  7101: "Şiddetli Buz Taneleri",
  7102: "Hafif Buz Taneleri",
  8000: "Gök Gürültülü Fırtına",
};

export function weatherCodeLabel(code: number): string {
  return Object.prototype.hasOwnProperty.call(weatherCodeLabels, code) ? weatherCodeLabels[code] : "Bilinmiyor";
}

export type WeatherIconName =
  | "sun"
  | "cloud"
  | "cloud-sun"
  | "cloud-fog"
  | "cloud-rain"
  | "cloud-snow"
  | "cloud-hail"
  | "cloud-lightning";

// By ranges, so a code the table lacks still gets the icon of its family.
export function weatherIconName(code: number): WeatherIconName {
  const within = (low: number, high: number) => code >= low && code <= high;
  if (code === 1000) return "sun";
  if (within(1100, 1102)) return "cloud-sun";
  if (code === 1001) return "cloud";
  if (within(2000, 2100)) return "cloud-fog";
  if (within(4000, 4201) || within(6000, 6201)) return "cloud-rain";
  if (within(5000, 5101)) return "cloud-snow";
  if (within(7000, 7102)) return "cloud-hail";
  if (code === 8000) return "cloud-lightning";
  return "cloud";
}

const icons: Record<WeatherIconName, LucideIcon> = {
  sun: Sun,
  cloud: Cloud,
  "cloud-sun": CloudSun,
  "cloud-fog": CloudFog,
  "cloud-rain": CloudRain,
  "cloud-snow": CloudSnow,
  "cloud-hail": CloudHail,
  "cloud-lightning": CloudLightning,
};

export function WeatherIcon({ code, className }: { code: number; className?: string }) {
  const name = weatherIconName(code);
  const Icon = icons[name];
  return <Icon className={className} data-weather-icon={name} aria-label={weatherCodeLabel(code)} role="img" />;
}
