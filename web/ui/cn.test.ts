import { describe, expect, it } from "vitest";
import { cn } from "./cn";

describe("cn", () => {
  it.each([
    ["two background colours", ["bg-red-500", "bg-primary"], "bg-primary"],
    ["padding shorthand then side", ["px-2 py-1", "p-4"], "p-4"],
    ["fade in amount", ["fade-in-0", "fade-in-50"], "fade-in-50"],
    ["fade out amount", ["fade-out-0", "fade-out-80"], "fade-out-80"],
    ["zoom", ["zoom-in-95", "zoom-in-90"], "zoom-in-90"],
    ["spin", ["spin-in-90", "spin-in-180"], "spin-in-180"],
    ["blur", ["blur-in-sm", "blur-in-lg"], "blur-in-lg"],
    ["enter then exit", ["animate-in", "animate-out"], "animate-out"],
    ["vertical slide", ["slide-in-from-top-2", "slide-in-from-bottom-4"], "slide-in-from-bottom-4"],
    ["slide out", ["slide-out-to-left", "slide-out-to-right-2"], "slide-out-to-right-2"],
    ["animation duration", ["animation-duration-200", "animation-duration-500"], "animation-duration-500"],
    ["direction", ["direction-normal", "direction-reverse"], "direction-reverse"],
    ["fill mode", ["fill-mode-forwards", "fill-mode-backwards"], "fill-mode-backwards"],
    ["repeat count", ["repeat-1", "repeat-infinite"], "repeat-infinite"],
    ["play state", ["running", "paused"], "paused"],
    ["menu animation over spin", ["animate-spin", "animate-menu-open"], "animate-menu-open"],
    ["menu close over menu open", ["animate-menu-open", "animate-menu-close"], "animate-menu-close"],
    ["same variant only", ["data-[state=open]:fade-in-0", "data-[state=open]:fade-in-10"], "data-[state=open]:fade-in-10"],
  ])("a later class wins: %s", (_, classes, merged) => {
    expect(cn(...classes)).toBe(merged);
  });

  it.each([
    ["fade and zoom together", ["fade-in-0", "zoom-in-95"]],
    ["vertical and horizontal slide", ["slide-in-from-top-2", "slide-in-from-left-2"]],
    ["fill mode and fill colour", ["fill-mode-forwards", "fill-primary"]],
    ["enter blur and filter blur", ["blur-in-sm", "blur-md"]],
    ["open and closed states", ["data-[state=open]:animate-in", "data-[state=closed]:animate-out"]],
  ])("unrelated classes stay: %s", (_, classes) => {
    expect(cn(...classes)).toBe(classes.join(" "));
  });

  it("skips falsy values without leaving blanks", () => {
    expect(cn("a", false, null, undefined, "", 0, "b", { c: true, d: false }, ["e", false && "f"])).toBe("a b c e");
  });
});
