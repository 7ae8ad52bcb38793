import * as React from "react";
import { createRoot, type Root } from "react-dom/client";
import { currentWindowLabel } from "../bridge/ipc";
import { currentPlatform } from "../bridge/platform";
import { QueryProvider } from "../bridge/query-client";
import { ThemeProvider } from "./theme";
import { scheduleSessionRecording, startErrorReporting } from "./error-reporting";
import { beginStoredSessionRead } from "@/session/stored-session";

function windowLabel(): string {
  try {
    return currentWindowLabel();
  } catch {
    return "main";
  }
}

// The bundle's entry, once per window load: the popup and the main window
// share it and differ only in their root.
export async function bootstrap(container: HTMLElement | null = document.getElementById("root")): Promise<Root> {
  const reporting = startErrorReporting();
  const root = document.documentElement;
  root.classList.add(`platform-${currentPlatform}`);
  if (!container) throw new Error("The page has no #root element");

  if (windowLabel() === "notifications") {
    const { NotificationsRoot } = await import("./notifications-root");
    const popup = createRoot(container);
    popup.render(
      <React.StrictMode>
        <ThemeProvider>
          <QueryProvider>
            <NotificationsRoot />
          </QueryProvider>
        </ThemeProvider>
      </React.StrictMode>,
    );
    if (reporting) scheduleSessionRecording();
    return popup;
  }

  root.classList.add("main-window");
  // The stored session is read while the shell's code arrives and renders.
  beginStoredSessionRead();
  // The start page's code loads beside the shell's instead of after the
  // sign-in check; the page itself mounts only once signed in.
  void import("@/screens/dashboard/dashboard-page").catch(() => {});
  const [{ AuthProvider }, { App }, { ErrorBoundary }, { Toaster }] = await Promise.all([
    import("@/session/auth-provider"),
    import("./app"),
    import("./error-boundary"),
    import("@/ui/toaster"),
  ]);
  const main = createRoot(container);
  main.render(
    <React.StrictMode>
      <ThemeProvider>
        <QueryProvider>
          <ErrorBoundary>
            <AuthProvider>
              <App />
              <Toaster />
            </AuthProvider>
          </ErrorBoundary>
        </QueryProvider>
      </ThemeProvider>
    </React.StrictMode>,
  );
  if (reporting) scheduleSessionRecording();
  return main;
}
