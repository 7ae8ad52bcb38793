import { describe, expect, it } from "vitest";
import {
  colourTones,
  notificationTypeColour,
  notificationTypeColours,
  priorityColour,
  statusColour,
  statusColours,
  taskTypeColour,
  textOnlyColour,
} from "./colours";

describe("colour maps", () => {
  it("holds every status and notification type once", () => {
    expect(Object.keys(statusColours)).toHaveLength(69);
    expect(Object.keys(notificationTypeColours)).toHaveLength(40);
  });

  it.each([
    ["done", colourTones.success],
    ["in_progress", colourTones.info],
    ["expired", colourTones.orange],
    ["unpaid", colourTones["neutral-muted"]],
    ["transferred", colourTones.purple],
    ["no_such_status", statusColour("draft")],
    [undefined, colourTones.neutral],
    ["constructor", colourTones.neutral],
  ])("status %j", (status, classes) => {
    expect(statusColour(status)).toBe(classes);
  });

  it.each([
    ["urgent", colourTones.destructive],
    ["low", colourTones.success],
    ["whatever", colourTones.info],
  ])("priority %j", (priority, classes) => {
    expect(priorityColour(priority)).toBe(classes);
  });

  it("falls back to the general task type and the system notification", () => {
    expect(taskTypeColour("unknown")).toBe(taskTypeColour("general"));
    expect(notificationTypeColour("unknown")).toBe("text-muted-foreground");
    expect(notificationTypeColour("task_rejected")).toBe("text-destructive");
  });
});

describe("textOnlyColour", () => {
  it.each([
    [colourTones.purple, "text-purple-800 dark:text-purple-300"],
    [colourTones.warning, "text-warning"],
    ["  bg-muted   text-foreground ", "text-foreground"],
    ["text-success", "text-success"],
  ])("%j -> %j", (classes, text) => {
    expect(textOnlyColour(classes)).toBe(text);
  });
});
