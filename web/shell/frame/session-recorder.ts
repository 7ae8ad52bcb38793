// The error tracker's session recorder, in a chunk of its own that the page
// loads after start-up (error-reporting.ts).
export { replayIntegration as sessionRecorder } from "@sentry/react";
