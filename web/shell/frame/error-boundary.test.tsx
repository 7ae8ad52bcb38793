import { afterEach, describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import * as Sentry from "@sentry/react";
import { ErrorBoundary } from "./error-boundary";

vi.mock("@sentry/react", () => ({ captureException: vi.fn() }));

afterEach(() => vi.restoreAllMocks());

let shouldFail = true;
function Fragile() {
  if (shouldFail) throw new Error("render broke");
  return <p>page content</p>;
}

describe("ErrorBoundary", () => {
  it("shows the recovery screen, reports the failure and renders again on retry", () => {
    const consoleError = vi.spyOn(console, "error").mockImplementation(() => {});
    shouldFail = true;
    render(
      <ErrorBoundary>
        <Fragile />
      </ErrorBoundary>,
    );
    expect(screen.getByRole("heading", { name: "Bir Hata Oluştu" })).toBeInTheDocument();
    expect(
      screen.getByText("Uygulama beklenmeyen bir hatayla karşılaştı. Lütfen tekrar deneyin."),
    ).toBeInTheDocument();
    expect(consoleError).toHaveBeenCalledWith("[DESKTOP ERROR]", expect.any(Error), expect.any(String));
    expect(Sentry.captureException).toHaveBeenCalledWith(
      expect.objectContaining({ message: "render broke" }),
      {
        tags: { source: "client", app: "desktop" },
        extra: { componentStack: expect.stringContaining("Fragile") },
      },
    );

    shouldFail = false;
    fireEvent.click(screen.getByRole("button", { name: "Tekrar Dene" }));
    expect(screen.getByText("page content")).toBeInTheDocument();
    expect(screen.queryByText("Bir Hata Oluştu")).not.toBeInTheDocument();
  });
});
