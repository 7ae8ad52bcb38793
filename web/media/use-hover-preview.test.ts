import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, renderHook } from "@testing-library/react";
import { installFakeIpc, type FakeIpc } from "@/shell/bridge/ipc-fake";
import type { MediaFile } from "@/session/native-types";
import { previewPosition, useHoverPreview } from "./use-hover-preview";

let ipc: FakeIpc;

const photo: MediaFile = { name: "IMG_0001.JPG", path: "/card/IMG_0001.JPG", size: 10, modified_at: 0, kind: "photo" };
const clip: MediaFile = { name: "C0001.MP4", path: "/card/C0001.MP4", size: 10, modified_at: 0, kind: "video" };
const sound: MediaFile = { name: "ZOOM0001.WAV", path: "/card/ZOOM0001.WAV", size: 10, modified_at: 0, kind: "audio" };
const point = (x: number) => ({ clientX: x, clientY: 300, rowLeft: 0, rowWidth: 100 });

const calls = (cmd: string) => ipc.invokes.filter((entry) => entry.cmd === cmd).map((entry) => entry.args);

beforeEach(() => {
  vi.useFakeTimers();
  ipc = installFakeIpc();
  ipc.handle("generate_thumbnail", () => null);
  ipc.handle("video_duration", () => null);
  ipc.handle("generate_video_frame", () => null);
});

afterEach(() => {
  ipc.uninstall();
  vi.useRealTimers();
});

async function advance(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

describe("hover preview", () => {
  it("asks for a thumbnail after 120 ms of rest, once per file when the answer is null", async () => {
    const { result } = renderHook(useHoverPreview);
    act(() => result.current.onEnter(photo, point(10)));
    await advance(119);
    expect(calls("generate_thumbnail")).toEqual([]);
    await advance(1);
    expect(calls("generate_thumbnail")).toEqual([{ path: photo.path, size: 256 }]);
    act(() => result.current.onLeave());
    act(() => result.current.onEnter(photo, point(10)));
    await advance(500);
    expect(calls("generate_thumbnail")).toHaveLength(1);
    expect(result.current.preview).toBeNull();
  });

  it("never asks anything for an audio file", async () => {
    const { result } = renderHook(useHoverPreview);
    act(() => result.current.onEnter(sound, point(10)));
    act(() => result.current.onMove(sound, point(50)));
    await advance(2000);
    expect(ipc.invokes).toEqual([]);
  });

  it("leaving before the rest cancels the request", async () => {
    const { result } = renderHook(useHoverPreview);
    act(() => result.current.onEnter(photo, point(10)));
    await advance(60);
    act(() => result.current.onLeave());
    await advance(500);
    expect(calls("generate_thumbnail")).toEqual([]);
  });

  it("shows a thumbnail that came while the file is hovered, and a cached one at once", async () => {
    ipc.handle("generate_thumbnail", () => "data:image/png;base64,AAAA");
    const { result } = renderHook(useHoverPreview);
    act(() => result.current.onEnter(photo, point(100)));
    await advance(120);
    expect(result.current.preview).toEqual({ src: "data:image/png;base64,AAAA", x: 116, y: 220 });
    act(() => result.current.onLeave());
    expect(result.current.preview).toBeNull();
    act(() => result.current.onEnter(photo, point(100)));
    expect(result.current.preview?.src).toBe("data:image/png;base64,AAAA");
    act(() => result.current.dropCaches());
    act(() => result.current.onLeave());
    act(() => result.current.onEnter(photo, point(100)));
    expect(result.current.preview).toBeNull();
  });

  it("scrubs a video: frames at most each 80 ms, playback after 500 ms at rest", async () => {
    ipc.handle("video_duration", () => 10);
    ipc.handle("generate_video_frame", (args) => `frame@${args.timestamp}`);
    const { result } = renderHook(useHoverPreview);
    act(() => result.current.onEnter(clip, point(0)));
    await advance(0);
    expect(calls("video_duration")).toEqual([{ path: clip.path }]);

    act(() => result.current.onMove(clip, point(20)));
    act(() => result.current.onMove(clip, point(30)));
    act(() => result.current.onMove(clip, point(40)));
    expect(calls("generate_video_frame").map((a) => a.timestamp)).toEqual([2]);
    await advance(80);
    // the scheduled request carries the newest position only
    expect(calls("generate_video_frame").map((a) => a.timestamp)).toEqual([2, 4]);
    expect(result.current.preview?.src).toBe("frame@4");

    await advance(500);
    const afterStart = calls("generate_video_frame").map((a) => Number((a.timestamp as number).toFixed(2)));
    expect(afterStart.at(-1)).toBe(4.12);
    await advance(240);
    expect(calls("generate_video_frame").map((a) => Number((a.timestamp as number).toFixed(2))).slice(-2)).toEqual([4.24, 4.36]);

    act(() => result.current.onLeave());
    const count = calls("generate_video_frame").length;
    await advance(1000);
    expect(calls("generate_video_frame")).toHaveLength(count);
    expect(result.current.preview).toBeNull();
  });

  it("a frame request that fails stops the playback", async () => {
    ipc.handle("video_duration", () => 10);
    let fail = false;
    ipc.handle("generate_video_frame", () => {
      if (fail) throw "ffmpeg yok";
      return "frame";
    });
    const { result } = renderHook(useHoverPreview);
    act(() => result.current.onEnter(clip, point(0)));
    await advance(0);
    act(() => result.current.onMove(clip, point(50)));
    fail = true;
    await advance(500 + 120 * 3);
    expect(calls("generate_video_frame")).toHaveLength(2);
  });

  it.each([
    [{ clientX: 100, clientY: 300 }, { x: 116, y: 220 }],
    [{ clientX: 1000, clientY: 300 }, { x: 744, y: 220 }],
    [{ clientX: 10, clientY: 20 }, { x: 26, y: 8 }],
    [{ clientX: 10, clientY: 760 }, { x: 26, y: 548 }],
  ])("places the box for %j at %j", (pointer, place) => {
    expect(previewPosition(pointer, { width: 1024, height: 768 })).toEqual(place);
  });
});
