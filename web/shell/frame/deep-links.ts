// Where a link handed to the main window leads: a page of this app, or the browser.

export const linkContexts = ["dashboard", "portal", "partner"] as const;
export type LinkContext = (typeof linkContexts)[number];

export interface ParsedAppLink {
  raw: string;
  path: string;
  query: string;
  context?: LinkContext;
  segments: string[];
}

export type RouteDecision =
  | { kind: "native"; page: "dashboard" }
  | { kind: "native"; page: "tasks"; taskId: string }
  | { kind: "web"; url: string };

// Only path and query of a relative parse are used, so this host never shows.
const PLACEHOLDER_BASE = "https://link.invalid";
const SCHEME_WITH_AUTHORITY = /^[a-z][a-z0-9+.-]*:\/\//i;
const WEB_ADDRESS = /^https?:\/\//i;

function isLinkContext(segment: string | undefined): segment is LinkContext {
  return (linkContexts as readonly string[]).includes(segment ?? "");
}

export function parseAppLink(text: string): ParsedAppLink {
  let url: URL;
  try {
    url = SCHEME_WITH_AUTHORITY.test(text) ? new URL(text) : new URL(text, PLACEHOLDER_BASE);
  } catch {
    return { raw: text, path: text, query: "", segments: [] };
  }
  // A scheme form without "//" (mirvane:portal/tasks/42) has an opaque path
  // without its leading slash; it names the same place as /portal/tasks/42.
  const pathname = url.pathname.startsWith("/") ? url.pathname : `/${url.pathname}`;
  const path = pathname.replace(/\/+$/, "") || "/";
  const segments = path.split("/").filter((segment) => segment !== "");
  const context = isLinkContext(segments[0]) ? segments.shift() as LinkContext : undefined;
  return { raw: text, path, query: url.search, ...(context ? { context } : {}), segments };
}

export function webUrlForLink(link: ParsedAppLink, apiOrigin: string): string {
  if (WEB_ADDRESS.test(link.raw)) return link.raw;
  return apiOrigin.replace(/\/+$/, "") + link.path + link.query;
}

export function routeDeepLink(text: string, apiOrigin: string): RouteDecision {
  const link = parseAppLink(text);
  const [section, item, ...rest] = link.segments;
  if (link.context === "dashboard") {
    if (section === "tasks" && item !== undefined && rest.length === 0) {
      return { kind: "native", page: "tasks", taskId: item };
    }
    if (section === undefined) return { kind: "native", page: "dashboard" };
  } else if (link.path === "/") {
    return { kind: "native", page: "dashboard" };
  }
  return { kind: "web", url: webUrlForLink(link, apiOrigin) };
}

export interface AppLinkTarget {
  apiOrigin: string;
  showDashboard: () => void;
  showTask: (taskId: string) => void;
  openInBrowser: (url: string) => Promise<unknown>;
}

// The window is already brought forward natively; this only picks the destination.
export function openAppLink(text: string, target: AppLinkTarget): void {
  const decision = routeDeepLink(text, target.apiOrigin);
  if (decision.kind === "web") {
    target.openInBrowser(decision.url).catch(() => {});
  } else if (decision.page === "tasks") {
    target.showTask(decision.taskId);
  } else {
    target.showDashboard();
  }
}
