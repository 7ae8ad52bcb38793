import * as React from "react";
import { useQueryClient } from "@tanstack/react-query";
import { useAuth } from "@/session/use-auth";
import { LoginScreen } from "@/session/login-screen";
import { nativeBridge } from "@/session/native-bridge";
import { getAppVersion } from "@/session/rpc";
import { useCopyVolumeGuard } from "@/media/copy-volume";
import { emit, listen, type UnlistenFn } from "../bridge/ipc";
import { MenuEvents, NAVIGATE_EVENT, TRAY_LOGOUT_EVENT } from "../bridge/events";
import { openAppLink } from "./deep-links";
import { shortcutFor, zoomIn, zoomOut, zoomReset, type ShortcutAction } from "./keyboard";
import { PageSlot } from "./page-slot";
import { PagePlaceholder, pageIds, type PageId } from "./pages";
import { isMac } from "../bridge/platform";
import { FeedbackDialog } from "../feedback/feedback-dialog";
import {
  AssistantChatPage,
  BriefingsPage,
  DashboardPage,
  KnowledgeBasePage,
  MediaIngestPage,
  NotificationsPage,
  PageLoading,
  SettingsPage,
  TasksPage,
  WeatherPage,
  WhatsappInboxPage,
  WorkHoursPage,
  warmPage,
} from "./page-modules";
import { usePomodoroRelay, useTimerRelay, useUnreadPoller } from "@/notifications/relays";
import { usePresenceHeartbeat } from "@/presence/heartbeat";
import { Sidebar } from "./sidebar";
import { useNativeEvent } from "../bridge/use-native-event";
import { useWindowSizing } from "./window-size";
import { ForceUpdateDialog } from "../updates/force-update-dialog";
import { useUpdateCheck } from "../updates/update-check";

// How long a chosen page that is still loading its code or first data leaves
// the current one on screen before it shows with its loading state.
export const PAGE_SWITCH_HOLD_MS = 200;

export type AppDisplay = "loading" | "forced-update" | "signed-in" | "signed-out";

export function appDisplay(state: { loading: boolean; forcedUpdate: boolean; authenticated: boolean }): AppDisplay {
  if (state.loading) return "loading";
  if (state.forcedUpdate) return "forced-update";
  return state.authenticated ? "signed-in" : "signed-out";
}

function runShortcut(action: ShortcutAction) {
  switch (action) {
    case "zoom-in":
      return zoomIn();
    case "zoom-out":
      return zoomOut();
    case "zoom-reset":
      return zoomReset();
    // Through the event, so the tray menu and the keyboard take one road.
    case "settings":
      return void emit(MenuEvents.SETTINGS).catch(() => {});
    case "toggle-sidebar":
      return void emit(MenuEvents.TOGGLE_SIDEBAR).catch(() => {});
  }
}

function useKeyboardShortcuts() {
  React.useEffect(() => {
    if (isMac) return;
    const onKeyDown = (event: KeyboardEvent) => {
      const action = shortcutFor(event);
      if (!action) return;
      event.preventDefault();
      runShortcut(action);
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, []);
}

// The listener goes first: a link offered natively before it exists stays
// pending and is taken right after; one offered later arrives as an event.
function useDeepLinks(open: (link: string) => void) {
  const openRef = React.useRef(open);
  openRef.current = open;
  React.useEffect(() => {
    let unlisten: UnlistenFn | undefined;
    let active = true;
    const route = (link: unknown) => {
      if (typeof link === "string" && link !== "") openRef.current(link);
    };
    listen<unknown>(NAVIGATE_EVENT, ({ payload }) => route(payload))
      .then(
        (stop) => {
          if (active) unlisten = stop;
          else stop();
        },
        () => {},
      )
      .then(() => nativeBridge.takePendingDeepLink())
      .then(route)
      .catch(() => {});
    return () => {
      active = false;
      unlisten?.();
    };
  }, []);
}

// Memoised: switching pages, a new unread count or the window's own state
// render the shell again, but no page whose props stayed the same.
const PageContent = React.memo(function PageContent({
  page,
  taskId,
  onTaskHandled,
  onOpenLink,
}: {
  page: PageId;
  taskId: string | null;
  onTaskHandled: () => void;
  onOpenLink: (link: string) => void;
}) {
  if (page === "settings") return <SettingsPage />;
  if (page === "notifications") return <NotificationsPage onNavigateLink={onOpenLink} />;
  if (page === "briefings") return <BriefingsPage />;
  if (page === "weather") return <WeatherPage />;
  if (page === "media") return <MediaIngestPage />;
  if (page === "knowledge-base") return <KnowledgeBasePage />;
  if (page === "whatsapp") return <WhatsappInboxPage />;
  if (page === "ai") return <AssistantChatPage />;
  if (page === "dashboard") return <DashboardPage />;
  if (page === "work-hours") return <WorkHoursPage />;
  if (page === "tasks") return <TasksPage initialTaskId={taskId} onTaskIdHandled={onTaskHandled} />;
  return <PagePlaceholder page={page} />;
});

// A page is mounted from its first visit on (and then stays mounted); pages
// never shown cost neither their code nor a hidden render.
function useVisitedPages(current: string): ReadonlySet<string> {
  const [visited, setVisited] = React.useState<ReadonlySet<string>>(() => new Set([current]));
  if (!visited.has(current)) {
    const next = new Set(visited).add(current);
    setVisited(next);
    return next;
  }
  return visited;
}

function SignedInPages({
  currentPage,
  taskId,
  onTaskHandled,
  onOpenLink,
}: {
  currentPage: string;
  taskId: string | null;
  onTaskHandled: () => void;
  onOpenLink: (link: string) => void;
}) {
  const visited = useVisitedPages(currentPage);
  return pageIds.map((page) => (
    <PageSlot key={page} name={page} visible={currentPage === page}>
      {visited.has(page) && (
        <React.Suspense fallback={<PageLoading />}>
          <PageContent page={page} taskId={taskId} onTaskHandled={onTaskHandled} onOpenLink={onOpenLink} />
        </React.Suspense>
      )}
    </PageSlot>
  ));
}

export function App() {
  const { loading, authenticated, logout, apiUrl } = useAuth();
  const [currentPage, setCurrentPage] = React.useState<string>("dashboard");
  const [taskId, setTaskId] = React.useState<string | null>(null);
  const [version, setVersion] = React.useState("");
  const queryClient = useQueryClient();
  // The page asked for last; a page still on its way shows only if nothing was asked after it.
  const chosenPage = React.useRef<string>("dashboard");
  const showPage = React.useCallback((page: string) => {
    chosenPage.current = page;
    setCurrentPage(page);
  }, []);
  // A chosen page's first data is asked for at once, beside its code, before
  // anything is rendered. A page that can show itself whole shows at once; one
  // still waiting for its code or first data shows when both are in, or after
  // PAGE_SWITCH_HOLD_MS with its loading state: every frame drawn in between
  // (its loading line, its skeleton) would delay the one that shows it.
  const navigate = React.useCallback(
    (page: string) => {
      chosenPage.current = page;
      const waiting = warmPage(page, queryClient);
      if (!waiting) return setCurrentPage(page);
      const show = () => {
        if (chosenPage.current === page) setCurrentPage(page);
      };
      const held = setTimeout(show, PAGE_SWITCH_HOLD_MS);
      void waiting.then(() => {
        clearTimeout(held);
        show();
      });
    },
    [queryClient],
  );

  React.useEffect(() => {
    let live = true;
    getAppVersion()
      .then((v) => live && setVersion(v))
      .catch(() => {});
    return () => {
      live = false;
    };
  }, []);

  useNativeEvent(TRAY_LOGOUT_EVENT, () => void logout().catch(() => {}));
  useNativeEvent(MenuEvents.SETTINGS, () => showPage("settings"));
  useNativeEvent(MenuEvents.ZOOM_IN, zoomIn);
  useNativeEvent(MenuEvents.ZOOM_OUT, zoomOut);
  useNativeEvent(MenuEvents.ZOOM_RESET, zoomReset);
  useKeyboardShortcuts();
  // The tray, its tooltip and the desktop notifications hear from these.
  const { unreadCount, waUnreadCount, weather } = useUnreadPoller();
  useTimerRelay();
  usePomodoroRelay();
  usePresenceHeartbeat();
  // A source disk pulled out mid-copy cancels the copy, whichever page shows.
  useCopyVolumeGuard();

  const openLink = React.useCallback(
    (text: string) =>
      openAppLink(text, {
        apiOrigin: apiUrl,
        showDashboard: () => showPage("dashboard"),
        showTask: (id) => {
          setTaskId(id);
          showPage("tasks");
        },
        openInBrowser: (url) => nativeBridge.openUrlInBrowser(url),
      }),
    [apiUrl, showPage],
  );
  useDeepLinks(openLink);
  useWindowSizing(loading, authenticated);

  const clearTaskId = React.useCallback(() => setTaskId(null), []);

  const updateCheck = useUpdateCheck();
  const display = appDisplay({ loading, forcedUpdate: updateCheck.status === "force", authenticated });

  if (display === "loading") {
    return (
      <div data-slot="app-loading" className="flex h-full items-center justify-center">
        <p className="animate-pulse text-sm text-muted-foreground">Yükleniyor...</p>
      </div>
    );
  }
  if (display === "forced-update" && updateCheck.decision) return <ForceUpdateDialog decision={updateCheck.decision} />;
  if (display === "signed-out" || display === "forced-update") return <LoginScreen />;

  return (
    <Sidebar
      currentPage={currentPage}
      onNavigate={navigate}
      onIntent={warmPage}
      version={version}
      unreadCount={unreadCount}
      waUnreadCount={waUnreadCount}
      weather={weather}
      renderFeedback={(expanded) => <FeedbackDialog expanded={expanded} />}
    >
      <SignedInPages currentPage={currentPage} taskId={taskId} onTaskHandled={clearTaskId} onOpenLink={openLink} />
    </Sidebar>
  );
}
