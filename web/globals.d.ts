// Values fixed at build time from the native build settings (vite.config.ts).
declare const __ORV_FLAVOUR__: "release" | "dev-local" | "dev-production";
declare const __ORV_PRODUCTION_ORIGIN__: string;
declare const __ORV_DEV_API_URL__: string;
declare const __ORV_MAKER_DOMAIN__: string;
declare const __ORV_MEDIA_ORIGIN__: string;
declare const __ORV_WEB_ERROR_ENDPOINT__: string;
