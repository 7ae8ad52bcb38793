import { describe, expect, it } from "vitest";
import { render } from "@testing-library/react";
import { CountBadge } from "./count-badge";

describe("CountBadge", () => {
  it.each([
    [0, undefined, null],
    [-3, undefined, null],
    [Number.NaN, undefined, null],
    [1, undefined, "1"],
    [9, undefined, "9"],
    [10, undefined, "9+"],
    [10, 99, "10"],
    [100, 99, "99+"],
  ])("count %s with max %s reads %j", (count, max, text) => {
    const { container } = render(<CountBadge count={count} max={max} />);
    const badge = container.querySelector('[data-slot="count-badge"]');
    if (text === null) expect(badge).toBeNull();
    else expect(badge).toHaveTextContent(new RegExp(`^${text.replace("+", "\\+")}$`));
  });

  it("takes the destructive look by default and the tone and size it is given", () => {
    const { container, rerender } = render(<CountBadge count={2} />);
    const badge = () => container.querySelector('[data-slot="count-badge"]')!;
    expect(badge()).toHaveAttribute("data-variant", "destructive");
    expect(badge()).toHaveClass("bg-destructive", "pointer-events-none", "tabular-nums");
    expect(badge()).not.toHaveClass("absolute");

    rerender(<CountBadge count={2} tone="success" size="sm" anchored />);
    expect(badge()).toHaveAttribute("data-size", "sm");
    expect(badge()).toHaveClass("bg-success", "text-success-foreground", "absolute", "border-transparent");
    expect(badge()).not.toHaveClass("bg-destructive");
  });
});
