import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import * as Sentry from "@sentry/react";
import { fetch as shellFetch } from "../bridge/http";
import {
  SESSION_RECORDING_DELAY_MS,
  SESSION_RECORDING_LATEST_MS,
  SESSION_RECORDING_QUIET_MS,
  errorReportingOptions,
  scheduleSessionRecording,
  startErrorReporting,
  startSessionRecording,
  type SessionRecorderModule,
} from "./error-reporting";

vi.mock("../bridge/http", () => ({ fetch: vi.fn(async () => new Response("{}", { status: 200 })) }));
vi.mock("@sentry/react", async (importOriginal) => ({
  ...(await importOriginal<typeof import("@sentry/react")>()),
  init: vi.fn(),
  addIntegration: vi.fn(),
  isInitialized: vi.fn(() => false),
}));

const ENDPOINT = "https://public@errors.example.test/42";

// Each case starts with no client running; the cases that want one say so.
beforeEach(() => {
  vi.clearAllMocks();
  vi.mocked(Sentry.isInitialized).mockReturnValue(false);
});

// A stand-in for the recorder's chunk: what it was asked to build.
function fakeRecorder() {
  const integration = { name: "Replay" };
  const sessionRecorder = vi.fn(() => integration);
  const load = vi.fn(async () => ({ sessionRecorder }) as unknown as SessionRecorderModule);
  return { integration, sessionRecorder, load };
}

describe("error reporting", () => {
  it("starts nothing without an endpoint, and records nothing then", async () => {
    expect(startErrorReporting("")).toBe(false);
    expect(Sentry.init).not.toHaveBeenCalled();
    const recorder = fakeRecorder();
    expect(await startSessionRecording(recorder.load)).toBe(false);
    expect(recorder.load).not.toHaveBeenCalled();
    expect(Sentry.addIntegration).not.toHaveBeenCalled();
  });

  it("starts with the fixed options, the session recorder left out of the start", () => {
    expect(startErrorReporting(ENDPOINT)).toBe(true);
    expect(Sentry.init).toHaveBeenCalledWith(
      expect.objectContaining({
        dsn: ENDPOINT,
        environment: "production",
        release: "desktop@1.1.0",
        initialScope: { tags: { app: "desktop", runtime: "browser" } },
        tracesSampleRate: 0.1,
        replaysSessionSampleRate: 0,
        replaysOnErrorSampleRate: 1,
      }),
    );
    const names = (errorReportingOptions(ENDPOINT).integrations as Array<{ name: string }>).map((i) => i.name);
    expect(names).toContain("BrowserTracing");
    expect(names).not.toContain("Replay");
  });

  it("adds the session recorder to the running client with all text masked and all media blocked", async () => {
    vi.mocked(Sentry.isInitialized).mockReturnValue(true);
    const recorder = fakeRecorder();
    expect(await startSessionRecording(recorder.load)).toBe(true);
    expect(recorder.sessionRecorder).toHaveBeenCalledWith({ maskAllText: true, blockAllMedia: true });
    expect(Sentry.addIntegration).toHaveBeenCalledWith(recorder.integration);
  });

  it("loads the tracker's own recorder from its chunk", async () => {
    vi.mocked(Sentry.isInitialized).mockReturnValue(true);
    expect(await startSessionRecording()).toBe(true);
    const added = vi.mocked(Sentry.addIntegration).mock.calls.map(([integration]) => integration.name);
    expect(added).toEqual(["Replay"]);
  });

  describe("the recorder's start after the first render", () => {
    beforeEach(() => vi.useFakeTimers());
    afterEach(() => vi.useRealTimers());

    it("waits for the delay and then starts the recorder once", async () => {
      const start = vi.fn(async () => true);
      scheduleSessionRecording(SESSION_RECORDING_DELAY_MS, start);
      await vi.advanceTimersByTimeAsync(SESSION_RECORDING_DELAY_MS - 1);
      expect(start).not.toHaveBeenCalled();
      await vi.advanceTimersByTimeAsync(1);
      expect(start).toHaveBeenCalledTimes(1);
      await vi.runAllTimersAsync();
      expect(start).toHaveBeenCalledTimes(1);
    });

    it("waits past the delay until the user has left the page alone for a while, at most until its latest start", async () => {
      const start = vi.fn(async () => true);
      const page = new EventTarget();
      scheduleSessionRecording(SESSION_RECORDING_DELAY_MS, start, page);
      await vi.advanceTimersByTimeAsync(SESSION_RECORDING_DELAY_MS - 100);
      page.dispatchEvent(new Event("click")); // a sidebar entry chosen just before the delay ends
      await vi.advanceTimersByTimeAsync(SESSION_RECORDING_QUIET_MS - 1);
      expect(start).not.toHaveBeenCalled();
      await vi.advanceTimersByTimeAsync(1);
      expect(start).toHaveBeenCalledTimes(1);

      // Input that never pauses for long enough still lets the recorder start in the end.
      const busyStart = vi.fn(async () => true);
      const busyPage = new EventTarget();
      scheduleSessionRecording(SESSION_RECORDING_DELAY_MS, busyStart, busyPage);
      const step = SESSION_RECORDING_QUIET_MS / 2;
      for (let at = 0; at + step < SESSION_RECORDING_LATEST_MS; at += step) {
        busyPage.dispatchEvent(new Event(["pointerdown", "keydown", "wheel"][(at / step) % 3]));
        await vi.advanceTimersByTimeAsync(step);
      }
      busyPage.dispatchEvent(new Event("keydown"));
      await vi.advanceTimersByTimeAsync(step - 1);
      expect(busyStart).not.toHaveBeenCalled();
      await vi.advanceTimersByTimeAsync(1);
      expect(busyStart).toHaveBeenCalledTimes(1);
      await vi.runAllTimersAsync();
      expect(start).toHaveBeenCalledTimes(1);
      expect(busyStart).toHaveBeenCalledTimes(1);
    });

    it("a recorder that fails to load is logged and leaves reporting alone", async () => {
      const logged = vi.spyOn(console, "error").mockImplementation(() => {});
      scheduleSessionRecording(10, async () => {
        throw new Error("chunk missing");
      });
      await vi.advanceTimersByTimeAsync(10);
      expect(logged).toHaveBeenCalledWith("The session recorder did not load:", expect.objectContaining({ message: "chunk missing" }));
      logged.mockRestore();
    });
  });

  it("sends reports through the shell's HTTP service", async () => {
    const options = errorReportingOptions(ENDPOINT);
    const transport = options.transport!({
      url: "https://errors.example.test/api/42/envelope/",
      recordDroppedEvent: () => {},
    } as never);
    await transport.send([{}, [[{ type: "event" }, { message: "x" }]]] as never);
    expect(shellFetch).toHaveBeenCalledWith("https://errors.example.test/api/42/envelope/", expect.objectContaining({ method: "POST" }));
  });

  it("reports an error raised before the recorder has loaded", async () => {
    const actual = await vi.importActual<typeof import("@sentry/react")>("@sentry/react");
    vi.mocked(Sentry.init).mockImplementationOnce(actual.init);
    expect(startErrorReporting(ENDPOINT)).toBe(true);
    actual.captureException(new Error("early start-up failure"));
    expect(await actual.flush(10_000)).toBe(true);
    const bodies = vi.mocked(shellFetch).mock.calls.map(([, init]) => String(init?.body ?? ""));
    expect(bodies.some((body) => body.includes("early start-up failure"))).toBe(true);
    expect(Sentry.addIntegration).not.toHaveBeenCalled();
    // The real client would go on sending through the shared mock in later cases.
    expect(await actual.close(10_000)).toBe(true);
  });
});
