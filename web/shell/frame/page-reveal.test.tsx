import * as React from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { render } from "@testing-library/react";

// The tasks page's code arrives only when the test lets it.
const code = vi.hoisted(() => {
  let open: () => void = () => {};
  const arrived = new Promise<void>((resolve) => (open = resolve));
  return { arrived, open: () => open() };
});
vi.mock("@/screens/tasks/tasks-page", async () => {
  await code.arrived;
  return { TasksPage: ({ initialTaskId }: { initialTaskId?: string }) => <div data-slot="tasks-page-stand-in">{initialTaskId}</div> };
});
const { TasksPage } = await import("./page-modules");

const reactScope = globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean };
afterEach(() => {
  vi.useRealTimers();
  reactScope.IS_REACT_ACT_ENVIRONMENT = true;
});

// Turns of the event loop (React's scheduler runs its work in them), until `done` holds.
async function turnsUntil(done: () => boolean, turns = 50) {
  for (let i = 0; i < turns && !done(); i++) await new Promise((resolve) => setImmediate(resolve));
}

describe("a page whose code is on its way", () => {
  it("shows its loading line, then itself with its props as soon as the code arrives", async () => {
    const { container } = render(
      <React.Suspense fallback={<div data-slot="page-loading" />}>
        <TasksPage initialTaskId="tsk_101" />
      </React.Suspense>,
    );
    expect(container.querySelector("[data-slot=page-loading]")).not.toBeNull();

    // React's own scheduling from here, with its timers held: a reveal that waits for one
    // (a suspended page's fallback throttle) never comes.
    reactScope.IS_REACT_ACT_ENVIRONMENT = false;
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    code.open();
    await import("@/screens/tasks/tasks-page");
    const shown = () => container.querySelector("[data-slot=tasks-page-stand-in]");
    await turnsUntil(() => shown() !== null);
    expect(shown()?.textContent).toBe("tsk_101");
    expect(container.querySelector("[data-slot=page-loading]")).toBeNull();
  });
});
