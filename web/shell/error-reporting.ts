import * as Sentry from "@sentry/react";
import { version } from "../package.json";
import { fetch as shellFetch } from "./http";

export const ERROR_REPORT_ENDPOINT: string = __ORV_WEB_ERROR_ENDPOINT__;

export function errorReportingOptions(endpoint: string): Sentry.BrowserOptions {
  return {
    dsn: endpoint,
    environment: "production",
    release: `desktop@${version}`,
    initialScope: { tags: { app: "desktop", runtime: "browser" } },
    tracesSampleRate: 0.1,
    // No personal data: no user fields, cookies, headers, bodies or query values.
    dataCollection: { userInfo: false, cookies: false, httpHeaders: false, httpBodies: [], urlQueryParams: false },
    replaysSessionSampleRate: 0,
    replaysOnErrorSampleRate: 1.0,
    integrations: [Sentry.browserTracingIntegration(), Sentry.replayIntegration({ maskAllText: true, blockAllMedia: true })],
    // The web view's own network stack is outside the allowed scope; reports go natively.
    transport: (transportOptions) =>
      Sentry.makeFetchTransport(transportOptions, (input, init) => shellFetch(input, init)),
  };
}

// Without a built-in endpoint nothing is started, so nothing can be sent.
export function startErrorReporting(endpoint: string = ERROR_REPORT_ENDPOINT): boolean {
  if (!endpoint) return false;
  Sentry.init(errorReportingOptions(endpoint));
  return true;
}
