import { describe, expect, it } from "vitest";
import { formatElapsed, formatFileSize, formatMinutes } from "./task-formats";

describe("task detail texts", () => {
  it.each([
    [0, "0 dk"],
    [45, "45 dk"],
    [59, "59 dk"],
    [60, "1 sa"],
    [120, "2 sa"],
    [125, "2 sa 5 dk"],
    [null, "0 dk"],
  ])("formatMinutes(%s) is %s", (minutes, text) => {
    expect(formatMinutes(minutes)).toBe(text);
  });

  it.each([
    [0, "00:00:00"],
    [59, "00:00:59"],
    [3725, "01:02:05"],
    [3726, "01:02:06"],
    [36000, "10:00:00"],
  ])("formatElapsed(%i) is %s", (seconds, text) => {
    expect(formatElapsed(seconds)).toBe(text);
  });

  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1536, "1.5 KB"],
    [1048575, "1024.0 KB"],
    [1048576, "1.0 MB"],
    [5 * 1048576 + 104858, "5.1 MB"],
  ])("formatFileSize(%i) is %s", (bytes, text) => {
    expect(formatFileSize(bytes)).toBe(text);
  });
});
