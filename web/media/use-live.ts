import * as React from "react";

// A value for rendering plus a reference that async flows and event
// handlers read, updated at once rather than at the next render.
export function useLive<T>(initial: T): [T, (next: T) => void, React.RefObject<T>] {
  const [value, setValue] = React.useState(initial);
  const ref = React.useRef(initial);
  const set = React.useCallback((next: T) => {
    ref.current = next;
    setValue(next);
  }, []);
  return [value, set, ref];
}
