import * as React from "react";

// A view that replaces another takes the focus with it: the control that had
// it is gone and the focus would fall back to the page's body. These hooks move
// it to the new view's heading and, on the way back, to the row the user came from.

// Classes for a heading that takes the focus: a ring for keyboard users only.
export const focusableHeadingClass = "rounded-sm outline-none focus-visible:ring-[3px] focus-visible:ring-ring/50";

// Focuses the element once, when it appears, while `wanted` holds. A heading
// that shows only after its data has loaded takes the focus when it arrives.
export function useFocusOnAppear<T extends HTMLElement>(wanted: boolean): React.RefCallback<T> {
  const done = React.useRef(false);
  return React.useCallback(
    (element: T | null) => {
      if (!element || !wanted || done.current) return;
      done.current = true;
      element.focus();
    },
    [wanted],
  );
}

// Remembers the row that opened a detail view; when the list shows again
// (`listShown` turns true) the row found by `findRow` gets the focus back.
export function useReturnFocus(listShown: boolean, findRow: (key: string) => HTMLElement | null): (key: string) => void {
  const pending = React.useRef<string | null>(null);
  const find = React.useRef(findRow);
  find.current = findRow;
  React.useLayoutEffect(() => {
    if (!listShown || pending.current === null) return;
    const key = pending.current;
    pending.current = null;
    find.current(key)?.focus();
  }, [listShown]);
  return React.useCallback((key: string) => {
    pending.current = key;
  }, []);
}

// The first element under `root` whose attribute holds `value` (ids are not
// safe to paste into a selector).
export function findByAttribute(root: HTMLElement | null, attribute: string, value: string): HTMLElement | null {
  if (!root) return null;
  for (const element of root.querySelectorAll<HTMLElement>(`[${attribute}]`)) {
    if (element.getAttribute(attribute) === value) return element;
  }
  return null;
}
