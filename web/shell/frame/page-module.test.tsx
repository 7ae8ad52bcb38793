import { afterEach, describe, expect, it, vi } from "vitest";
import * as React from "react";
import { createRoot, type Root } from "react-dom/client";
import { pageModule } from "./page-modules";

// Rendered the way the shell renders a page switch (a default-priority update,
// outside act), so that promise callbacks can run between a commit and its
// passive effects, as they do in the program.
const actEnvironment = globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean };
let root: Root | null = null;
let host: HTMLElement | null = null;
afterEach(() => {
  root?.unmount();
  host?.remove();
  root = host = null;
  actEnvironment.IS_REACT_ACT_ENVIRONMENT = true;
});

function mount(node: React.ReactNode): HTMLElement {
  actEnvironment.IS_REACT_ACT_ENVIRONMENT = false;
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
  root.render(node);
  return host;
}

function deferredPage() {
  let deliver: (page: React.ComponentType) => void = () => {};
  const module = pageModule(() => new Promise<React.ComponentType>((resolve) => (deliver = resolve)));
  const Page = () => <p>Sayfa geldi</p>;
  return { module, deliverPage: () => deliver(Page) };
}

describe("a page whose code is loaded on its first visit", () => {
  it("shows the page when its code lands between the loading line's render and the page's effect", async () => {
    const { module, deliverPage } = deferredPage();
    void module.start(); // a warm-up, as pointing at the sidebar entry starts one
    // Hands the code over right after the commit that drew the loading line,
    // before the page's own effect has run.
    function DeliverAfterCommit() {
      React.useLayoutEffect(deliverPage, []);
      return null;
    }
    const shown = mount(
      <>
        <module.Page />
        <DeliverAfterCommit />
      </>,
    );
    await vi.waitFor(() => expect(shown.textContent).toBe("Sayfa geldi"));
  });

  it.each([
    ["before the page is shown", true],
    ["after the loading line is shown", false],
  ])("shows the page when its code lands %s", async (_when, early) => {
    const { module, deliverPage } = deferredPage();
    void module.start();
    if (early) {
      deliverPage();
      await module.start();
    }
    const shown = mount(<module.Page />);
    if (!early) {
      await vi.waitFor(() => expect(shown.textContent).toBe("Yükleniyor..."));
      deliverPage();
    }
    await vi.waitFor(() => expect(shown.textContent).toBe("Sayfa geldi"));
    expect(module.isLoaded()).toBe(true);
  });
});
