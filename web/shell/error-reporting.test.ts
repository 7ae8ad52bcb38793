import { beforeEach, describe, expect, it, vi } from "vitest";
import * as Sentry from "@sentry/react";
import { fetch as shellFetch } from "./http";
import { errorReportingOptions, startErrorReporting } from "./error-reporting";

vi.mock("./http", () => ({ fetch: vi.fn(async () => new Response("{}", { status: 200 })) }));
vi.mock("@sentry/react", async (importOriginal) => ({
  ...(await importOriginal<typeof import("@sentry/react")>()),
  init: vi.fn(),
}));

const ENDPOINT = "https://public@errors.example.test/42";

beforeEach(() => vi.clearAllMocks());

describe("error reporting", () => {
  it("starts nothing without an endpoint", () => {
    expect(startErrorReporting("")).toBe(false);
    expect(Sentry.init).not.toHaveBeenCalled();
  });

  it("starts with the fixed options", () => {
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
    const replay = errorReportingOptions(ENDPOINT).integrations as Array<{ name: string }>;
    expect(replay.map((i) => i.name)).toEqual(expect.arrayContaining(["Replay", "BrowserTracing"]));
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
});
