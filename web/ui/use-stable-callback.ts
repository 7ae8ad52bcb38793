import * as React from "react";

// A function that keeps its identity for the component's life and always runs
// the latest `fn`: a handler handed to a memoised child without making the
// child render again whenever its parent does.
export function useStableCallback<Args extends unknown[], Result>(fn: (...args: Args) => Result): (...args: Args) => Result {
  const latest = React.useRef(fn);
  // before any layout effect, so a child's effect calling it already runs the new one
  React.useInsertionEffect(() => {
    latest.current = fn;
  });
  return React.useCallback((...args: Args) => latest.current(...args), []);
}
