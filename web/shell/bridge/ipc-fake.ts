// A stand-in for the native bridge in interface tests (jsdom or a real browser):
// records every invoke and emit, answers commands from handlers, and lets the
// test fire events as the native side would.
import type { IpcBridge, IpcEvent, UnlistenFn } from "./ipc";

export type FakeHandler = (args: Record<string, unknown>) => unknown | Promise<unknown>;

export interface FakeIpc {
  readonly label: string;
  readonly invokes: Array<{ cmd: string; args: Record<string, unknown> }>;
  readonly emits: Array<{ event: string; payload: unknown }>;
  // Answers `cmd` with the handler's value; a thrown value or a rejected promise rejects.
  handle(cmd: string, handler: FakeHandler): void;
  // Delivers an event to this page's listeners, as a native emit would.
  fire(event: string, payload?: unknown): void;
  listenerCount(event: string): number;
  uninstall(): void;
}

// What the shell asks of the native side as it starts: its version, the
// pending deep link and the global shortcut's state.
export const shellStartHandlers: Record<string, FakeHandler> = {
  "plugin:app|version": () => "1.1.0",
  take_pending_deep_link: () => null,
  global_shortcut_status: () => ({ state: "active", accelerator: "CmdOrCtrl+Shift+A" }),
};

export interface FakeIpcOptions {
  label?: string;
  handlers?: Record<string, FakeHandler>;
}

export function installFakeIpc(options: FakeIpcOptions = {}): FakeIpc {
  const label = options.label ?? "main";
  const handlers = new Map<string, FakeHandler>(Object.entries(options.handlers ?? {}));
  const listeners = new Map<string, Set<(event: IpcEvent<unknown>) => void>>();
  const invokes: FakeIpc["invokes"] = [];
  const emits: FakeIpc["emits"] = [];

  const fire = (event: string, payload: unknown = null) => {
    for (const handler of [...(listeners.get(event) ?? [])]) handler({ event, payload });
  };

  const ipc: IpcBridge = {
    label,
    async invoke(cmd, rawArgs) {
      const args: Record<string, unknown> =
        rawArgs instanceof Uint8Array ? { bytes: Array.from(rawArgs) } : { ...rawArgs };
      invokes.push({ cmd, args });
      if (cmd === "plugin:event|emit") {
        emits.push({ event: String(args.event), payload: args.payload ?? null });
        fire(String(args.event), args.payload ?? null);
        return null;
      }
      const handler = handlers.get(cmd);
      if (!handler) {
        if (cmd.startsWith("plugin:window|") || cmd.startsWith("plugin:notification|")) return null;
        throw `Command ${cmd} not found`;
      }
      return await handler(args);
    },
    listen(event, handler): UnlistenFn {
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      set.add(handler);
      return () => {
        set!.delete(handler);
      };
    },
  };

  window.__ORVESTA_IPC__ = ipc;
  return {
    label,
    invokes,
    emits,
    handle: (cmd, handler) => void handlers.set(cmd, handler),
    fire,
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
    uninstall: () => {
      delete window.__ORVESTA_IPC__;
    },
  };
}
