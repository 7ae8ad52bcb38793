import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { render } from "@testing-library/react";
import { Card } from "./card";

// Without a GPU, WebKit paints a blur below 4 px pixel by pixel over the whole
// blurred box, and a card can be as large as the page: the shadow under a card
// has to be drawn without blur.

// Read from the files: the test environment hands a stylesheet's import over empty.
const kitStylesheet = readFileSync(join(import.meta.dirname, "styles.css"), "utf8");
const tailwindTheme = readFileSync(createRequire(import.meta.url).resolve("tailwindcss/theme.css"), "utf8");

// A theme variable as the kit's stylesheet sets it, else as Tailwind's own theme does.
function themeValue(name: string): string | undefined {
  for (const css of [kitStylesheet, tailwindTheme]) {
    for (const block of css.matchAll(/@theme\b[^{]*\{([^}]*)\}/g)) {
      const value = new RegExp(`${name}:\\s*([^;]+);`).exec(block[1])?.[1];
      if (value) return value.trim();
    }
  }
  return undefined;
}

// The blur radius of every layer of a box-shadow value, in px.
function blurRadii(shadow: string): number[] {
  const layers: string[] = [];
  let depth = 0;
  let layer = "";
  for (const char of shadow) {
    if (char === "(") depth++;
    if (char === ")") depth--;
    if (char === "," && depth === 0) {
      layers.push(layer);
      layer = "";
    } else layer += char;
  }
  layers.push(layer);
  return layers.map((text) => {
    const lengths = text
      .replace(/[a-z-]+\([^)]*\)/gi, " ") // colours
      .split(/\s+/)
      .filter((token) => /^-?[\d.]+(px)?$/.test(token));
    return parseFloat(lengths[2] ?? "0");
  });
}

describe("the shadow under a card", () => {
  it("reads the blur of every layer of a shadow", () => {
    expect(blurRadii("0 1px 2px 0 rgb(0 0 0 / 0.05)")).toEqual([2]);
    expect(blurRadii("0 1px 0 0 rgb(0 0 0 / 0.02), 0 1px 0 1px rgb(0 0 0 / 0.015)")).toEqual([0, 0]);
    expect(blurRadii("inset 0 1px rgb(0 0 0 / 0.05)")).toEqual([0]);
  });

  it("is drawn without blur", () => {
    const { container } = render(<Card />);
    const utilities = [...container.firstElementChild!.classList].filter((name) => /^shadow-[a-z0-9]+$/.test(name));
    expect(utilities).toHaveLength(1);
    const shadow = themeValue(`--${utilities[0]}`);
    expect(shadow).toBeDefined();
    const blurs = blurRadii(shadow!);
    expect(blurs).toEqual(blurs.map(() => 0));
  });
});
