import { afterEach, describe, expect, it } from "vitest";
import { currentZoom, shortcutFor, zoomIn, zoomOut, zoomReset } from "./keyboard";

const key = (k: string, mods: Partial<Record<"ctrlKey" | "shiftKey" | "altKey" | "metaKey", boolean>> = {}) => ({
  key: k,
  ctrlKey: false,
  shiftKey: false,
  altKey: false,
  metaKey: false,
  ...mods,
});

describe("shortcutFor", () => {
  it.each([
    [key("=", { ctrlKey: true }), "zoom-in"],
    [key("=", { ctrlKey: true, shiftKey: true }), "zoom-in"],
    [key("+", { ctrlKey: true }), "zoom-in"],
    [key("+", { ctrlKey: true, shiftKey: true }), "zoom-in"],
    [key("-", { ctrlKey: true }), "zoom-out"],
    [key("-", { ctrlKey: true, shiftKey: true }), null],
    [key("0", { ctrlKey: true }), "zoom-reset"],
    [key("0", { ctrlKey: true, shiftKey: true }), null],
    [key(",", { ctrlKey: true }), "settings"],
    [key(",", { ctrlKey: true, altKey: true }), null],
    [key(",", { ctrlKey: true, shiftKey: true }), null],
    [key("\\", { ctrlKey: true }), "toggle-sidebar"],
    [key("\\", { ctrlKey: true, metaKey: true }), null],
    [key(","), null],
    [key("=", { metaKey: true }), null],
    [key("a", { ctrlKey: true }), null],
  ])("%o -> %s", (event, action) => {
    expect(shortcutFor(event)).toBe(action);
  });
});

describe("zoom", () => {
  afterEach(() => zoomReset());

  it("starts at 1 when no zoom is set", () => {
    expect(currentZoom()).toBe(1);
  });

  it("stops at 2 after eleven steps in", () => {
    for (let i = 0; i < 11; i++) zoomIn();
    expect(currentZoom()).toBe(2);
  });

  it("steps in tenths without drifting", () => {
    zoomIn();
    zoomIn();
    expect(currentZoom()).toBe(1.2);
  });

  it.each([
    ["0.55", 0.5],
    ["0.5", 0.5],
    ["1", 0.9],
  ])("zooming out from %s gives %s", (start, expected) => {
    document.documentElement.style.zoom = start;
    zoomOut();
    expect(currentZoom()).toBe(expected);
  });

  it("resets to 1", () => {
    document.documentElement.style.zoom = "1.7";
    zoomReset();
    expect(currentZoom()).toBe(1);
    expect(document.documentElement.style.getPropertyValue("zoom")).toBe("");
  });
});

describe("zoom scales the whole page", () => {
  afterEach(() => zoomReset());

  // Every level, the smallest ones included: nothing holds them at a floor.
  it.each<[string, () => void, number, string]>([
    ["in", zoomIn, 10, "2"],
    ["in", zoomIn, 3, "1.3"],
    ["out", zoomOut, 4, "0.6"],
    ["out", zoomOut, 5, "0.5"],
  ])("zooming %s %i times sets the root element's CSS zoom to %s, leaving the font size alone", (_name, step, times, zoom) => {
    for (let i = 0; i < times; i++) step();
    expect(document.documentElement.style.getPropertyValue("zoom")).toBe(zoom);
    expect(document.documentElement.style.getPropertyValue("font-size")).toBe("");
    expect(document.body.style.getPropertyValue("zoom")).toBe("");
  });

  it("tells 0.55 from 0.5", () => {
    document.documentElement.style.zoom = "0.65";
    zoomOut();
    expect(document.documentElement.style.zoom).toBe("0.55");
    zoomOut();
    expect(document.documentElement.style.zoom).toBe("0.5");
  });
});
