import { afterEach, describe, expect, it } from "vitest";
import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import type { Root } from "react-dom/client";
import { FOCUS_CHANGED_EVENT } from "../bridge/ipc";
import { installFakeIpc, type FakeIpc } from "../bridge/ipc-fake";
import { bootstrap } from "./bootstrap";
// The modules bootstrap loads lazily, loaded with the file: their first load
// (transforming the whole main window) then counts against no case's timeout.
import "./app";
import "./error-boundary";
import "./notifications-root";
import "@/session/auth-provider";
import "@/ui/toaster";

let ipc: FakeIpc | undefined;
let root: Root | undefined;
let container: HTMLElement | undefined;

afterEach(() => {
  act(() => root?.unmount());
  container?.remove();
  ipc?.uninstall();
  document.documentElement.className = "";
});

function start(label: string) {
  ipc = installFakeIpc({
    label,
    handlers: {
      get_settings: () => ({
        base_folder: null, user_name: null, user_email: null, user_image: null, auto_start: false, verify_source: false,
      }),
      get_auth_token: () => null,
      take_pending_deep_link: () => null,
      "plugin:app|version": () => "1.1.0",
      "plugin:window|hide": () => null,
    },
  });
  container = document.body.appendChild(document.createElement("div"));
  return act(async () => {
    root = await bootstrap(container!);
  });
}

const toastHost = () => document.querySelector("[data-sonner-toaster], section[aria-label='Anlık bildirimler']");

describe("bootstrap", () => {
  it("the main window gets its class, the sign-in screen and the toast host", async () => {
    await start("main");
    expect(await screen.findByRole("button", { name: "Tarayıcıda Giriş Yap" })).toBeInTheDocument();
    const classes = document.documentElement.classList;
    expect(classes.contains("main-window")).toBe(true);
    expect([...classes].filter((c) => c.startsWith("platform-"))).toEqual(["platform-linux"]);
    expect(toastHost()).not.toBeNull();
  });

  it("the popup renders its own root without the main-window class, boundary or toasts", async () => {
    await start("notifications");
    await waitFor(() => expect(container!.querySelector("[data-slot='notifications-root']")).not.toBeNull());
    expect(document.documentElement.classList.contains("main-window")).toBe(false);
    expect(document.documentElement.classList.contains("platform-linux")).toBe(true);
    expect(toastHost()).toBeNull();
    // The popup reads the stored session itself; without one it asks to sign in.
    await waitFor(() => expect(ipc!.invokes.map((i) => i.cmd)).toContain("get_auth_token"));
    expect(document.documentElement.classList.contains("notifications-window")).toBe(true);
    await waitFor(() => expect(container!.textContent).toContain("Oturum açmanız gerekiyor"));
  });

  it("the popup hides on Escape, keeping the key from going back to the window, and on focus loss", async () => {
    await start("notifications");
    await waitFor(() => expect(ipc!.listenerCount(FOCUS_CHANGED_EVENT)).toBe(1));
    const hides = () => ipc!.invokes.filter((i) => i.cmd === "plugin:window|hide").length;

    // An unhandled key goes back to the hidden window and the web view drops the next press.
    const other = new KeyboardEvent("keydown", { key: "a", cancelable: true });
    window.dispatchEvent(other);
    expect(other.defaultPrevented).toBe(false);
    expect(hides()).toBe(0);
    const escape = new KeyboardEvent("keydown", { key: "Escape", cancelable: true });
    window.dispatchEvent(escape);
    expect(escape.defaultPrevented).toBe(true);
    expect(hides()).toBe(1);

    act(() => ipc!.fire(FOCUS_CHANGED_EVENT, true));
    expect(hides()).toBe(1);
    act(() => ipc!.fire(FOCUS_CHANGED_EVENT, false));
    expect(hides()).toBe(2);
    fireEvent.keyDown(window, { key: "Escape" });
    expect(hides()).toBe(3);
  });
});
