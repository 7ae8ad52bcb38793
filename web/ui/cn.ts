import { clsx, type ClassValue } from "clsx";
import { extendTailwindMerge } from "tailwind-merge";

// The animation utilities (enter/exit, fade, zoom, spin, blur, slide, timing)
// are not known to tailwind-merge by default; without these groups a caller's
// "fade-in-50" would sit beside a component's "fade-in-0" instead of replacing it.
const anyValue = () => true;

const twMerge = extendTailwindMerge<
  | "animate-in-out"
  | "fade-in"
  | "fade-out"
  | "zoom-in"
  | "zoom-out"
  | "spin-in"
  | "spin-out"
  | "blur-in"
  | "blur-out"
  | "slide-in-y"
  | "slide-in-x"
  | "slide-out-y"
  | "slide-out-x"
  | "animation-duration"
  | "animation-direction"
  | "animation-fill-mode"
  | "animation-repeat"
  | "animation-play-state"
>({
  extend: {
    theme: {
      animate: ["menu-open", "menu-close"],
    },
    classGroups: {
      "animate-in-out": ["animate-in", "animate-out"],
      "fade-in": ["fade-in", { "fade-in": [anyValue] }],
      "fade-out": ["fade-out", { "fade-out": [anyValue] }],
      "zoom-in": ["zoom-in", { "zoom-in": [anyValue] }, { "-zoom-in": [anyValue] }],
      "zoom-out": ["zoom-out", { "zoom-out": [anyValue] }, { "-zoom-out": [anyValue] }],
      "spin-in": ["spin-in", { "spin-in": [anyValue] }, { "-spin-in": [anyValue] }],
      "spin-out": ["spin-out", { "spin-out": [anyValue] }, { "-spin-out": [anyValue] }],
      "blur-in": ["blur-in", { "blur-in": [anyValue] }],
      "blur-out": ["blur-out", { "blur-out": [anyValue] }],
      "slide-in-y": [
        "slide-in-from-top",
        "slide-in-from-bottom",
        { "slide-in-from-top": [anyValue], "slide-in-from-bottom": [anyValue] },
      ],
      "slide-in-x": [
        "slide-in-from-left",
        "slide-in-from-right",
        "slide-in-from-start",
        "slide-in-from-end",
        {
          "slide-in-from-left": [anyValue],
          "slide-in-from-right": [anyValue],
          "slide-in-from-start": [anyValue],
          "slide-in-from-end": [anyValue],
        },
      ],
      "slide-out-y": [
        "slide-out-to-top",
        "slide-out-to-bottom",
        { "slide-out-to-top": [anyValue], "slide-out-to-bottom": [anyValue] },
      ],
      "slide-out-x": [
        "slide-out-to-left",
        "slide-out-to-right",
        "slide-out-to-start",
        "slide-out-to-end",
        {
          "slide-out-to-left": [anyValue],
          "slide-out-to-right": [anyValue],
          "slide-out-to-start": [anyValue],
          "slide-out-to-end": [anyValue],
        },
      ],
      "animation-duration": [{ "animation-duration": [anyValue] }],
      "animation-direction": [{ direction: [anyValue] }],
      "animation-fill-mode": [{ "fill-mode": [anyValue] }],
      "animation-repeat": [{ repeat: [anyValue] }],
      "animation-play-state": ["running", "paused", { "play-state": [anyValue] }],
    },
  },
});

// Joins class values and lets a later utility of a group replace an earlier one,
// so a caller's classes (passed last) override a component's.
export function cn(...inputs: ClassValue[]): string {
  return twMerge(clsx(inputs));
}
