import * as React from "react";
import type { QueryClient } from "@tanstack/react-query";
import { FIRST_TASKS_PAGE, hasCachedTasks, prefetchTasks } from "@/tasks/hooks";

// Each page's code is loaded on its first visit, so start-up carries only
// the sign-in screen and the shell.
// eslint-disable-next-line @typescript-eslint/no-explicit-any -- any page's props
type PageComponent = React.ComponentType<any>;

export function PageLoading() {
  return (
    <div data-slot="page-loading" className="flex h-full items-center justify-center">
      <p className="animate-pulse text-sm text-muted-foreground">Yükleniyor...</p>
    </div>
  );
}

// One load per page: the page and a warm-up share its promise. The page shows
// its loading line until the code is there and then itself at once; a
// suspended lazy component would be revealed only after React's fallback
// throttle (300 ms after the loading line appeared), whenever the code came.
export function pageModule<T extends PageComponent>(load: () => Promise<T>) {
  let loading: Promise<T> | null = null;
  let loaded: T | null = null;
  const start = () =>
    (loading ??= load().then(
      (component) => (loaded = component),
      (error: unknown) => {
        loading = null; // a later visit tries again
        throw error;
      },
    ));
  function Page(props: React.ComponentProps<T>) {
    const [, arrived] = React.useReducer((count: number) => count + 1, 0);
    const [failure, setFailure] = React.useState<{ error: unknown } | null>(null);
    const renderedLoading = loaded === null;
    React.useEffect(() => {
      if (loaded) {
        // The code may land between the render that showed the loading line and
        // this effect (a warm-up started it earlier): nothing else would render
        // the page then, and the loading line would stay.
        if (renderedLoading) arrived();
        return;
      }
      let live = true;
      start().then(
        () => live && arrived(),
        (error: unknown) => live && setFailure({ error }),
      );
      return () => {
        live = false;
      };
    }, [renderedLoading]);
    if (failure) throw failure.error; // for the error boundary, as a failed render
    const Component = loaded;
    return Component ? <Component {...props} /> : <PageLoading />;
  }
  return { start, Page, isLoaded: () => loaded !== null };
}

const modules = {
  dashboard: pageModule(() => import("@/screens/dashboard/dashboard-page").then((m) => m.DashboardPage)),
  tasks: pageModule(() => import("@/screens/tasks/tasks-page").then((m) => m.TasksPage)),
  "work-hours": pageModule(() => import("@/screens/work-hours/work-hours-page").then((m) => m.WorkHoursPage)),
  media: pageModule(() => import("@/media/media-ingest-page").then((m) => m.MediaIngestPage)),
  ai: pageModule(() => import("@/screens/assistant/assistant-page").then((m) => m.AssistantChatPage)),
  settings: pageModule(() => import("../settings/settings-page").then((m) => m.SettingsPage)),
  whatsapp: pageModule(() => import("@/screens/whatsapp/whatsapp-page").then((m) => m.WhatsappInboxPage)),
  weather: pageModule(() => import("@/screens/weather/weather-page").then((m) => m.WeatherPage)),
  "knowledge-base": pageModule(() => import("@/screens/knowledge-base/knowledge-base-page").then((m) => m.KnowledgeBasePage)),
  briefings: pageModule(() => import("@/screens/briefings/briefings-page").then((m) => m.BriefingsPage)),
  notifications: pageModule(() => import("@/notifications/page").then((m) => m.NotificationsPage)),
};

export const DashboardPage = modules.dashboard.Page;
export const TasksPage = modules.tasks.Page;
export const WorkHoursPage = modules["work-hours"].Page;
export const MediaIngestPage = modules.media.Page;
export const AssistantChatPage = modules.ai.Page;
export const SettingsPage = modules.settings.Page;
export const WhatsappInboxPage = modules.whatsapp.Page;
export const WeatherPage = modules.weather.Page;
export const KnowledgeBasePage = modules["knowledge-base"].Page;
export const BriefingsPage = modules.briefings.Page;
export const NotificationsPage = modules.notifications.Page;

// What a page asks the server for first, asked while its code still loads,
// so that a first visit waits for the slower of the two, not for both in turn;
// `cached` tells whether there is something to show already.
interface FirstData {
  fetch: (client: QueryClient) => Promise<unknown>;
  cached: (client: QueryClient) => boolean;
}
const firstData: Partial<Record<keyof typeof modules, FirstData>> = {
  tasks: {
    fetch: (client) => prefetchTasks(client, FIRST_TASKS_PAGE),
    cached: (client) => hasCachedTasks(client, FIRST_TASKS_PAGE),
  },
};

// Starts loading a page's code (pointing at its entry is reason enough) and,
// once it is chosen, its first data. Both are kept, so calling again costs nothing.
// With the cache given, also tells what showing the page waits for: null when
// it can show itself whole at once, else a promise that settles once its code
// and first data are in (or have failed: the page then shows that itself).
export function warmPage(page: string, client: QueryClient | null = null): Promise<void> | null {
  if (!Object.prototype.hasOwnProperty.call(modules, page)) return null;
  const key = page as keyof typeof modules;
  const module = modules[key];
  const code = module.start().then(
    () => undefined,
    () => undefined,
  );
  const first = client ? firstData[key] : undefined;
  const data = client && first ? first.fetch(client).catch(() => {}) : undefined;
  if (module.isLoaded() && (!client || !first || first.cached(client))) return null;
  return Promise.all([code, data]).then(() => undefined);
}
