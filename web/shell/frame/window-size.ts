import * as React from "react";
import { getCurrentWindow, type LogicalSize } from "../bridge/ipc";

export const SIGNED_OUT_SIZE: LogicalSize = { width: 420, height: 520 };
export const SIGNED_IN_MIN_SIZE: LogicalSize = { width: 800, height: 600 };
export const SIGNED_IN_SIZE: LogicalSize = { width: 1100, height: 750 };

async function quietly(call: () => Promise<unknown>): Promise<void> {
  try {
    await call();
  } catch {
    /* the window keeps its size */
  }
}

// The sign-in screen is a small fixed window; signed in, the window is
// enlarged once per sign-in so a size the user chose later is left alone.
export function useWindowSizing(loading: boolean, authenticated: boolean): void {
  const largeApplied = React.useRef(false);

  React.useEffect(() => {
    if (loading) return;
    const win = (() => {
      try {
        return getCurrentWindow();
      } catch {
        return null;
      }
    })();
    if (!win) return;
    if (authenticated) {
      const enlarge = !largeApplied.current;
      largeApplied.current = true;
      void (async () => {
        await quietly(() => win.setMinSize(SIGNED_IN_MIN_SIZE));
        if (!enlarge) return;
        await quietly(() => win.setSize(SIGNED_IN_SIZE));
        await quietly(() => win.center());
      })();
    } else {
      largeApplied.current = false;
      void (async () => {
        await quietly(() => win.setMinSize(SIGNED_OUT_SIZE));
        await quietly(() => win.setSize(SIGNED_OUT_SIZE));
        await quietly(() => win.center());
      })();
    }
  }, [loading, authenticated]);
}
