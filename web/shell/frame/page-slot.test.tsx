import * as React from "react";
import { describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { PageSlot } from "./page-slot";

function Counter({ onTick }: { onTick: () => void }) {
  const [count, setCount] = React.useState(0);
  React.useEffect(() => {
    const id = setInterval(onTick, 1000);
    return () => clearInterval(id);
  }, [onTick]);
  return <button onClick={() => setCount((c) => c + 1)}>count {count}</button>;
}

function Pages({ current, onTick }: { current: string; onTick: () => void }) {
  return (
    <>
      <PageSlot name="a" visible={current === "a"}>
        <Counter onTick={onTick} />
      </PageSlot>
      <PageSlot name="b" visible={current === "b"}>
        <p>page b</p>
      </PageSlot>
    </>
  );
}

describe("PageSlot", () => {
  it("keeps a hidden page's state, stops its effects and restarts them when shown", () => {
    vi.useFakeTimers();
    try {
      const onTick = vi.fn();
      const { rerender, container } = render(<Pages current="a" onTick={onTick} />);
      fireEvent.click(screen.getByRole("button"));
      fireEvent.click(screen.getByRole("button"));
      act(() => void vi.advanceTimersByTime(1000));
      expect(onTick).toHaveBeenCalledTimes(1);

      rerender(<Pages current="b" onTick={onTick} />);
      const slotA = container.querySelector('[data-page="a"]') as HTMLElement;
      expect(slotA).not.toBeVisible();
      expect(container.querySelector('[data-page="b"]')).toBeVisible();
      act(() => void vi.advanceTimersByTime(5000));
      expect(onTick).toHaveBeenCalledTimes(1);

      rerender(<Pages current="a" onTick={onTick} />);
      expect(slotA).toBeVisible();
      expect(screen.getByRole("button")).toHaveTextContent("count 2");
      act(() => void vi.advanceTimersByTime(1000));
      expect(onTick).toHaveBeenCalledTimes(2);
    } finally {
      vi.useRealTimers();
    }
  });

  it("marks the block with the page id", () => {
    const { container } = render(
      <PageSlot name="media" visible>
        <p>x</p>
      </PageSlot>,
    );
    expect(container.querySelector('[data-page="media"]')).toHaveTextContent("x");
  });
});
