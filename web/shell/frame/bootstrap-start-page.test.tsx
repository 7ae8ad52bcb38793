import { afterEach, describe, expect, it, vi } from "vitest";
import { act, screen } from "@testing-library/react";
import type { Root } from "react-dom/client";
import { installFakeIpc, type FakeIpc } from "../bridge/ipc-fake";
import { bootstrap } from "./bootstrap";

// How often the start page's module was evaluated (once per file at most).
const startPageLoads = vi.hoisted(() => ({ count: 0 }));
vi.mock("@/screens/dashboard/dashboard-page", async (importOriginal) => {
  startPageLoads.count += 1;
  return importOriginal();
});

let ipc: FakeIpc | undefined;
let root: Root | undefined;
let container: HTMLElement | undefined;

afterEach(() => {
  act(() => root?.unmount());
  container?.remove();
  ipc?.uninstall();
  document.documentElement.className = "";
});

async function start(label: string) {
  ipc?.uninstall();
  container?.remove();
  ipc = installFakeIpc({
    label,
    handlers: {
      get_settings: () => ({
        base_folder: null, user_name: null, user_email: null, user_image: null, auto_start: false, verify_source: false,
      }),
      get_auth_token: () => null,
      take_pending_deep_link: () => null,
      "plugin:app|version": () => "1.1.0",
    },
  });
  container = document.body.appendChild(document.createElement("div"));
  await act(async () => {
    root = await bootstrap(container!);
  });
}

describe("the start page's code", () => {
  it("loads with the main window's shell, before any sign-in, and never in the popup", async () => {
    await start("notifications");
    await vi.waitFor(() => expect(container!.querySelector("[data-slot='notifications-root']")).not.toBeNull());
    expect(startPageLoads.count).toBe(0);
    act(() => root?.unmount());

    await start("main");
    expect(await screen.findByRole("button", { name: "Tarayıcıda Giriş Yap" })).toBeInTheDocument();
    await vi.waitFor(() => expect(startPageLoads.count).toBe(1));
    expect(container!.querySelector("[data-page='dashboard']")).toBeNull();
  });
});
