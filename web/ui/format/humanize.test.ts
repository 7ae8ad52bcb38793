import { describe, expect, it } from "vitest";
import { humanizeKey, vocabularyLabel } from "./humanize";

describe("humanizeKey", () => {
  it.each([
    ["social_content", "Social Content"],
    ["ad__plan", "Ad Plan"],
    ["_leading-and-trailing_", "Leading And Trailing"],
    ["video-production_draft", "Video Production Draft"],
    ["done", "Done"],
    ["camelCase", "CamelCase"],
    ["", ""],
    ["__", ""],
  ])("%j -> %j", (key, label) => {
    expect(humanizeKey(key)).toBe(label);
  });
});

describe("vocabularyLabel", () => {
  const labels = { todo: "Yapılacak" };
  it.each([
    ["todo", "Yapılacak"],
    ["in_progress", "In Progress"],
    ["", ""],
    [null, ""],
    ["toString", "ToString"],
  ])("%j -> %j", (key, label) => {
    expect(vocabularyLabel(labels, key)).toBe(label);
  });
});
