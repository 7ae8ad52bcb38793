import * as React from "react";
import { listen, type UnlistenFn } from "./ipc";

// Listens from mount to unmount; the handler may change between renders
// without re-subscribing. Failures to subscribe go to `onListenError`, else are ignored.
export function useNativeEvent<T = unknown>(
  event: string,
  handler: (payload: T) => void,
  onListenError?: (error: unknown) => void,
): void {
  const handlerRef = React.useRef(handler);
  handlerRef.current = handler;
  React.useEffect(() => {
    let unlisten: UnlistenFn | undefined;
    let active = true;
    listen<T>(event, ({ payload }) => handlerRef.current(payload))
      .then((stop) => {
        if (active) unlisten = stop;
        else stop();
      })
      .catch((error) => onListenError?.(error));
    return () => {
      active = false;
      unlisten?.();
    };
  }, [event]);
}
