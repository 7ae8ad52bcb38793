// Which server this build talks to, fixed when the interface is built.

export type BuildFlavour = "release" | "dev-local" | "dev-production";

export const flavourBadgeLabels: Partial<Record<BuildFlavour, string>> = {
  "dev-local": "DEV",
  "dev-production": "CANLI",
};

export const APP_TARGET = "mirvane";

// The build setting a development build takes its API URL from.
export const DEV_API_URL_SETTING = "ORV_DEV_API_URL";

export interface BuildConfig {
  production: boolean;
  productionOrigin: string;
  devApiUrl: string;
}

export const buildConfig: BuildConfig = {
  production: __ORV_FLAVOUR__ === "release",
  productionOrigin: __ORV_PRODUCTION_ORIGIN__,
  devApiUrl: __ORV_DEV_API_URL__,
};

export function resolveApiUrlFor(config: BuildConfig): string {
  if (config.production) return config.productionOrigin;
  if (!config.devApiUrl) {
    throw new Error(`${DEV_API_URL_SETTING} is not set: a development build needs the API URL of its server`);
  }
  return config.devApiUrl;
}

export function buildFlavourFor(config: BuildConfig, apiUrl: string): BuildFlavour {
  if (config.production) return "release";
  return apiUrl === config.productionOrigin ? "dev-production" : "dev-local";
}

export function resolveApiUrl(): string {
  return resolveApiUrlFor(buildConfig);
}

export function buildFlavour(apiUrl: string): BuildFlavour {
  return buildFlavourFor(buildConfig, apiUrl);
}
