import * as React from "react";

// The page area's width in CSS pixels, in steps. Pages lay out by it rather
// than by the window: the interface's zoom scales the root, so at zoom 2 a
// 1100 px window leaves a page area of about 500 CSS pixels, and the window's
// media queries would still see 1100.
export const pageWidthSteps = [480, 640, 896, 1152] as const;

// Unmeasured (no layout, as in tests) counts as wide.
const PageWidthContext = React.createContext<number>(Number.POSITIVE_INFINITY);

export const PageWidthProvider = PageWidthContext.Provider;

// The largest step the page area reaches (0 below the first).
export function usePageWidth(): number {
  return React.useContext(PageWidthContext);
}

export function widthStep(width: number): number {
  if (!(width > 0)) return Number.POSITIVE_INFINITY;
  let step = 0;
  for (const s of pageWidthSteps) if (width >= s) step = s;
  return step;
}

// Follows an element's width in its own CSS pixels (clientWidth stays in
// those under zoom), as a step, so its readers re-render only at a step.
export function useWidthStep(element: HTMLElement | null): number {
  const [step, setStep] = React.useState(Number.POSITIVE_INFINITY);
  React.useLayoutEffect(() => {
    if (!element) return;
    const measure = () => setStep(widthStep(element.clientWidth));
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, [element]);
  return step;
}
