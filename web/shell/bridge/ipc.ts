// The page's door to the native shell. The shell injects `window.__ORVESTA_IPC__`
// before any page script runs; everything here is a typed wrapper around it.
// Commands of the program go by name ("get_settings"); the shell's own
// services go as "plugin:<family>|<command>" and are checked against the
// window's permissions natively.

export type UnlistenFn = () => void;

export interface IpcEvent<T> {
  event: string;
  payload: T;
}

// What the injected script provides (and the test fake imitates).
export interface IpcBridge {
  readonly label: string;
  invoke(cmd: string, args: Record<string, unknown> | Uint8Array): Promise<unknown>;
  listen(event: string, handler: (event: IpcEvent<unknown>) => void): UnlistenFn;
}

declare global {
  interface Window {
    __ORVESTA_IPC__?: IpcBridge;
  }
}

function bridge(): IpcBridge {
  const ipc = typeof window === "undefined" ? undefined : window.__ORVESTA_IPC__;
  if (!ipc) throw new Error("The native bridge is not available in this page");
  return ipc;
}

export function isNativeShell(): boolean {
  return typeof window !== "undefined" && window.__ORVESTA_IPC__ !== undefined;
}

// Resolves with the command's JSON result; rejects with its message string.
export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> | Uint8Array = {}): Promise<T> {
  return bridge().invoke(cmd, args) as Promise<T>;
}

// Events reach every window's page; the handler gets each one's payload.
export async function listen<T = unknown>(event: string, handler: (event: IpcEvent<T>) => void): Promise<UnlistenFn> {
  return bridge().listen(event, handler as (event: IpcEvent<unknown>) => void);
}

// To every window and every native listener (this page included).
export async function emit(event: string, payload: unknown = null): Promise<void> {
  await invoke("plugin:event|emit", { event, payload });
}

export function currentWindowLabel(): string {
  return bridge().label;
}

export type WindowTheme = "light" | "dark";

export interface LogicalSize {
  width: number;
  height: number;
}

// The window this page lives in (or another one by label).
export class AppWindow {
  constructor(readonly label: string) {}

  private call<T = void>(command: string, args: Record<string, unknown> = {}): Promise<T> {
    return invoke<T>(`plugin:window|${command}`, { label: this.label, ...args });
  }

  show() { return this.call("show"); }
  hide() { return this.call("hide"); }
  close() { return this.call("close"); }
  unminimize() { return this.call("unminimize"); }
  minimize() { return this.call("minimize"); }
  maximize() { return this.call("maximize"); }
  unmaximize() { return this.call("unmaximize"); }
  setFocus() { return this.call("set_focus"); }
  center() { return this.call("center"); }
  // null follows the system theme.
  setTheme(theme: WindowTheme | null) { return this.call("set_theme", { theme }); }
  setSize(size: LogicalSize) { return this.call("set_size", { width: size.width, height: size.height }); }
  setMinSize(size: LogicalSize | null) {
    return this.call("set_min_size", size ? { width: size.width, height: size.height } : { width: null, height: null });
  }
  setResizable(resizable: boolean) { return this.call("set_resizable", { resizable }); }
  isVisible() { return this.call<boolean>("is_visible"); }
  isFocused() { return this.call<boolean>("is_focused"); }
  isMinimized() { return this.call<boolean>("is_minimized"); }
  scaleFactor() { return this.call<number>("scale_factor"); }

  // The shell sends this window's focus changes to its own page only.
  onFocusChanged(handler: (event: IpcEvent<boolean>) => void): Promise<UnlistenFn> {
    return listen<boolean>(FOCUS_CHANGED_EVENT, handler);
  }
}

export const FOCUS_CHANGED_EVENT = "orvesta://focus-changed";

export function getCurrentWindow(): AppWindow {
  return new AppWindow(currentWindowLabel());
}

export function getVersion(): Promise<string> {
  return invoke<string>("plugin:app|version");
}

export interface OpenDialogOptions {
  title?: string;
  directory: true;
}

export interface MessageDialogOptions {
  title?: string;
  kind?: "info" | "warning" | "error";
  okLabel?: string;
  cancelLabel?: string;
}

export const dialog = {
  // The chosen folder, or null when the user cancelled.
  open(options: OpenDialogOptions): Promise<string | null> {
    return invoke<string | null>("plugin:dialog|open", { title: options.title ?? null, directory: true });
  },
  // The label of the pressed button.
  message(text: string, options: MessageDialogOptions = {}): Promise<string> {
    return invoke<string>("plugin:dialog|message", {
      message: text,
      title: options.title ?? null,
      kind: options.kind ?? "info",
      okLabel: options.okLabel ?? null,
      cancelLabel: options.cancelLabel ?? null,
    });
  },
  // True only when the OK button was pressed.
  async confirm(text: string, options: MessageDialogOptions = {}): Promise<boolean> {
    const okLabel = options.okLabel ?? "OK";
    const pressed = await dialog.message(text, { ...options, okLabel, cancelLabel: options.cancelLabel ?? "Cancel" });
    return pressed === okLabel;
  },
};

export type NotificationPermission = "granted" | "denied" | "default";

export interface NotificationOptions {
  title: string;
  body?: string;
  sound?: string;
}

export const notification = {
  isPermissionGranted(): Promise<boolean> {
    return invoke<boolean>("plugin:notification|is_permission_granted");
  },
  requestPermission(): Promise<NotificationPermission> {
    return invoke<NotificationPermission>("plugin:notification|request_permission");
  },
  send(options: NotificationOptions): Promise<void> {
    return invoke("plugin:notification|notify", {
      title: options.title,
      body: options.body ?? null,
      sound: options.sound ?? null,
    });
  },
};
