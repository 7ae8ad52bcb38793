import * as Sentry from "@sentry/react";
import { version } from "../../package.json";
import { fetch as shellFetch } from "../bridge/http";

export const ERROR_REPORT_ENDPOINT: string = __ORV_WEB_ERROR_ENDPOINT__;

// All text masked, all media blocked.
export const SESSION_RECORDING_OPTIONS = { maskAllText: true, blockAllMedia: true } as const;

// How long after the first render the session recorder's code is loaded: it is
// the tracker's largest part, and loading it later keeps it off the way to the
// first screen. Errors before it runs are reported, without a recording.
export const SESSION_RECORDING_DELAY_MS = 2_000;

export function errorReportingOptions(endpoint: string): Sentry.BrowserOptions {
  return {
    dsn: endpoint,
    environment: "production",
    release: `desktop@${version}`,
    initialScope: { tags: { app: "desktop", runtime: "browser" } },
    tracesSampleRate: 0.1,
    // No personal data: no user fields, cookies, headers, bodies or query values.
    dataCollection: { userInfo: false, cookies: false, httpHeaders: false, httpBodies: [], urlQueryParams: false },
    // The recorder reads these when it is added (startSessionRecording).
    replaysSessionSampleRate: 0,
    replaysOnErrorSampleRate: 1.0,
    integrations: [Sentry.browserTracingIntegration()],
    // The web view's own network stack is outside the allowed scope; reports go natively.
    transport: (transportOptions) =>
      Sentry.makeFetchTransport(transportOptions, (input, init) => shellFetch(input, init)),
  };
}

export type SessionRecorderModule = typeof import("./session-recorder");
const loadSessionRecorder = (): Promise<SessionRecorderModule> => import("./session-recorder");

// Adds the session recorder to the running client; false when error reporting
// was never started (no endpoint), so nothing is recorded for nobody.
export async function startSessionRecording(load: () => Promise<SessionRecorderModule> = loadSessionRecorder): Promise<boolean> {
  if (!Sentry.isInitialized()) return false;
  const { sessionRecorder } = await load();
  Sentry.addIntegration(sessionRecorder(SESSION_RECORDING_OPTIONS));
  return true;
}

// Without a built-in endpoint nothing is started, so nothing can be sent.
export function startErrorReporting(endpoint: string = ERROR_REPORT_ENDPOINT): boolean {
  if (!endpoint) return false;
  Sentry.init(errorReportingOptions(endpoint));
  return true;
}

// Starting the recorder (its chunk, then its first snapshot of the whole page)
// holds the page's thread for a good while; once the delay is over it waits
// for this long without the user's input, so that it does not hold up what a
// click or a key just asked for (a page's first visit)...
export const SESSION_RECORDING_QUIET_MS = 1_000;
// ...but starts at the latest this long after the first render.
export const SESSION_RECORDING_LATEST_MS = 30_000;
const USER_INPUT_EVENTS = ["pointerdown", "click", "keydown", "wheel"] as const;

// After the window's first render: the recorder loads in the background; a
// failed load leaves error reporting as it is.
export function scheduleSessionRecording(
  delayMs: number = SESSION_RECORDING_DELAY_MS,
  start: () => Promise<boolean> = () => startSessionRecording(),
  inputs: EventTarget = window,
): void {
  const scheduled = Date.now();
  let lastInput = -Infinity;
  const heard = () => {
    lastInput = Date.now();
  };
  for (const type of USER_INPUT_EVENTS) inputs.addEventListener(type, heard, { capture: true, passive: true });
  const attempt = () => {
    const now = Date.now();
    const quietIn = lastInput + SESSION_RECORDING_QUIET_MS - now;
    const latestIn = scheduled + SESSION_RECORDING_LATEST_MS - now;
    if (quietIn > 0 && latestIn > 0) {
      setTimeout(attempt, Math.min(quietIn, latestIn));
      return;
    }
    for (const type of USER_INPUT_EVENTS) inputs.removeEventListener(type, heard, { capture: true });
    void start().catch((error) => console.error("The session recorder did not load:", error));
  };
  setTimeout(attempt, delayMs);
}
