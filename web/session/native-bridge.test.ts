import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installFakeIpc, type FakeIpc } from "@/shell/bridge/ipc-fake";
import { endSessionQuietly, nativeBridge, refreshSessionSafe } from "./native-bridge";
import type { AppSettings, CopyAssignment, MediaFile } from "./native-types";

const settings: AppSettings = {
  base_folder: "D:\\Çekimler",
  user_name: "Ayşe Yılmaz",
  user_email: null,
  user_image: null,
  auto_start: true,
  verify_source: false,
};
const file: MediaFile = { name: "C0001.MP4", path: "E:\\PRIVATE\\M4ROOT\\CLIP\\C0001.MP4", size: 10, modified_at: 1, kind: "video" };
const assignment: CopyAssignment = {
  customer_name: "Moda Kafe",
  task_title: "Tanıtım",
  date_prefix: "261215",
  sd_card_name: "A001",
  base_path: "D:\\Çekimler",
  start_index: 0,
  end_index: 0,
};

let ipc: FakeIpc;
beforeEach(() => {
  ipc = installFakeIpc();
});
afterEach(() => ipc.uninstall());

describe("nativeBridge", () => {
  it.each<[string, () => Promise<unknown>, string, Record<string, unknown>]>([
    ["getSettings", () => nativeBridge.getSettings(), "get_settings", {}],
    ["saveSettings", () => nativeBridge.saveSettings(settings), "save_settings", { settings }],
    ["getAuthToken", () => nativeBridge.getAuthToken(), "get_auth_token", {}],
    ["getRefreshToken", () => nativeBridge.getRefreshToken(), "get_refresh_token", {}],
    [
      "startSession",
      () => nativeBridge.startSession({ accessToken: "a".repeat(21), refreshToken: "r", expiresIn: 900 }),
      "start_session",
      { accessToken: "a".repeat(21), refreshToken: "r", expiresIn: 900 },
    ],
    ["endSession", () => nativeBridge.endSession(), "end_session", {}],
    ["refreshSession", () => nativeBridge.refreshSession("http://127.0.0.1:8787"), "refresh_session", { apiUrl: "http://127.0.0.1:8787" }],
    ["listBriefings", () => nativeBridge.listBriefings(), "list_briefings", {}],
    ["readBriefing", () => nativeBridge.readBriefing("ops\\2026-12-15.md"), "read_briefing", { id: "ops\\2026-12-15.md" }],
    ["listVolumes", () => nativeBridge.listVolumes(), "list_volumes", {}],
    ["ejectVolume", () => nativeBridge.ejectVolume("E:\\"), "eject_volume", { volumePath: "E:\\" }],
    ["detectMediaRoots", () => nativeBridge.detectMediaRoots("E:\\"), "detect_media_roots", { volumePath: "E:\\" }],
    ["listMediaFiles", () => nativeBridge.listMediaFiles("E:\\DCIM"), "list_media_files", { rootPath: "E:\\DCIM" }],
    ["generateThumbnail (default size)", () => nativeBridge.generateThumbnail("E:\\a.jpg"), "generate_thumbnail", { path: "E:\\a.jpg", size: 256 }],
    ["generateThumbnail", () => nativeBridge.generateThumbnail("E:\\a.jpg", 64), "generate_thumbnail", { path: "E:\\a.jpg", size: 64 }],
    ["videoDuration", () => nativeBridge.videoDuration("E:\\a.mp4"), "video_duration", { path: "E:\\a.mp4" }],
    ["generateVideoFrame", () => nativeBridge.generateVideoFrame("E:\\a.mp4", 1.5), "generate_video_frame", { path: "E:\\a.mp4", timestamp: 1.5 }],
    [
      "copyAssignments",
      () => nativeBridge.copyAssignments([file], [assignment], false, true),
      "copy_assignments",
      { allFiles: [file], assignments: [assignment], keepSource: false, verifySource: true },
    ],
    ["cancelCopy", () => nativeBridge.cancelCopy(), "cancel_copy", {}],
    ["getAvailableDiskSpace", () => nativeBridge.getAvailableDiskSpace("D:\\"), "get_available_disk_space", { path: "D:\\" }],
    ["openFolderInFinder", () => nativeBridge.openFolderInFinder("D:\\Çekimler"), "open_folder_in_finder", { path: "D:\\Çekimler" }],
    ["openUrlInBrowser", () => nativeBridge.openUrlInBrowser("https://example.test/"), "open_url_in_browser", { url: "https://example.test/" }],
    ["startAuthListener", () => nativeBridge.startAuthListener(), "start_auth_listener", {}],
    ["takePendingDeepLink", () => nativeBridge.takePendingDeepLink(), "take_pending_deep_link", {}],
    ["globalShortcutStatus", () => nativeBridge.globalShortcutStatus(), "global_shortcut_status", {}],
  ])("%s invokes its command with exactly the table's argument object", async (_name, call, cmd, args) => {
    const answer = { answered: cmd };
    ipc.handle(cmd, () => answer);
    await expect(call()).resolves.toBe(answer);
    expect(ipc.invokes).toEqual([{ cmd, args }]);
  });

  it("passes only the three fields of a token pair", async () => {
    ipc.handle("start_session", () => null);
    const pair = { accessToken: "a".repeat(21), refreshToken: "r", expiresIn: 60, extra: "not sent" };
    await nativeBridge.startSession(pair);
    expect(ipc.invokes[0].args).toEqual({ accessToken: "a".repeat(21), refreshToken: "r", expiresIn: 60 });
  });

  it("rejects with the native message", async () => {
    ipc.handle("eject_volume", () => Promise.reject("Sürücü çıkarılamadı: meşgul"));
    await expect(nativeBridge.ejectVolume("E:\\")).rejects.toBe("Sürücü çıkarılamadı: meşgul");
  });
});

describe("refreshSessionSafe", () => {
  it.each([
    [{ outcome: "rotated", token: "t".repeat(30) }],
    [{ outcome: "session-dead" }],
    [{ outcome: "transient" }],
  ])("returns the native outcome %j", async (outcome) => {
    ipc.handle("refresh_session", () => outcome);
    await expect(refreshSessionSafe("http://127.0.0.1:8787")).resolves.toEqual(outcome);
  });

  it("turns a rejected command into a transient outcome", async () => {
    ipc.handle("refresh_session", () => Promise.reject("invalid args `apiUrl` for command `refresh_session`"));
    await expect(refreshSessionSafe("http://127.0.0.1:8787")).resolves.toEqual({ outcome: "transient" });
  });
});

describe("endSessionQuietly", () => {
  it("ignores a rejection of end_session", async () => {
    ipc.handle("end_session", () => Promise.reject("broken"));
    await expect(endSessionQuietly()).resolves.toBeUndefined();
    expect(ipc.invokes.map((entry) => entry.cmd)).toEqual(["end_session"]);
  });
});
