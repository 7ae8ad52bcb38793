import { afterEach, describe, expect, it } from "vitest";
import { dialog, emit, getCurrentWindow, invoke, listen } from "./ipc";
import { installFakeIpc, type FakeIpc } from "./ipc-fake";

let fake: FakeIpc | undefined;
afterEach(() => fake?.uninstall());

describe("ipc wrappers", () => {
  it("invoke resolves with the result and rejects with the message string", async () => {
    fake = installFakeIpc({
      handlers: {
        get_settings: () => ({ auto_start: true }),
        eject_volume: () => {
          throw "Sürücü çıkarılamadı";
        },
      },
    });
    await expect(invoke("get_settings")).resolves.toEqual({ auto_start: true });
    await expect(invoke("eject_volume", { volumePath: "/media/x" })).rejects.toBe("Sürücü çıkarılamadı");
    expect(fake.invokes.map((i) => i.cmd)).toEqual(["get_settings", "eject_volume"]);
  });

  it("listen gets payloads until unlistened; emit reaches this page too", async () => {
    fake = installFakeIpc();
    const seen: unknown[] = [];
    const stop = await listen<{ count: number }>("update-tray-badge", (e) => seen.push(e.payload));
    await emit("update-tray-badge", { count: 3 });
    fake.fire("update-tray-badge", { count: 4 });
    stop();
    fake.fire("update-tray-badge", { count: 5 });
    expect(seen).toEqual([{ count: 3 }, { count: 4 }]);
    expect(fake.emits).toEqual([{ event: "update-tray-badge", payload: { count: 3 } }]);
  });

  it("window operations name the window and pass logical sizes", async () => {
    fake = installFakeIpc({ label: "notifications" });
    const win = getCurrentWindow();
    expect(win.label).toBe("notifications");
    await win.setSize({ width: 360, height: 480 });
    await win.setTheme(null);
    expect(fake.invokes).toEqual([
      { cmd: "plugin:window|set_size", args: { label: "notifications", width: 360, height: 480 } },
      { cmd: "plugin:window|set_theme", args: { label: "notifications", theme: null } },
    ]);
  });

  it("confirm is true only for the OK label", async () => {
    fake = installFakeIpc();
    fake.handle("plugin:dialog|message", (args) => args.cancelLabel);
    await expect(dialog.confirm("Sil?", { okLabel: "Evet", cancelLabel: "Hayır" })).resolves.toBe(false);
    fake.handle("plugin:dialog|message", (args) => args.okLabel);
    await expect(dialog.confirm("Sil?", { okLabel: "Evet", cancelLabel: "Hayır" })).resolves.toBe(true);
  });
});
