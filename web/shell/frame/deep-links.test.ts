import { describe, expect, it, vi } from "vitest";
import { openAppLink, parseAppLink, routeDeepLink } from "./deep-links";

const API = "https://app.example.test/";

describe("routeDeepLink", () => {
  it.each([
    ["/dashboard/tasks/42", { kind: "native", page: "tasks", taskId: "42" }],
    ["https://anything.example.org/dashboard/tasks/42/", { kind: "native", page: "tasks", taskId: "42" }],
    ["/dashboard", { kind: "native", page: "dashboard" }],
    ["/dashboard/", { kind: "native", page: "dashboard" }],
    ["/", { kind: "native", page: "dashboard" }],
    ["", { kind: "native", page: "dashboard" }],
    ["/portal/tasks/42?tab=1", { kind: "web", url: "https://app.example.test/portal/tasks/42?tab=1" }],
    ["mirvane://dashboard/tasks/42", { kind: "web", url: "https://app.example.test/tasks/42" }],
    ["mirvane://open/dashboard/tasks/42", { kind: "native", page: "tasks", taskId: "42" }],
    ["mirvane:dashboard/tasks/42", { kind: "native", page: "tasks", taskId: "42" }],
    ["mirvane:portal/tasks/42", { kind: "web", url: "https://app.example.test/portal/tasks/42" }],
    ["mirvane:portal/tasks/42?tab=1#x", { kind: "web", url: "https://app.example.test/portal/tasks/42?tab=1" }],
    ["mirvane:partner/offers/7/", { kind: "web", url: "https://app.example.test/partner/offers/7" }],
    ["mirvane:help", { kind: "web", url: "https://app.example.test/help" }],
    ["mirvane:dashboard", { kind: "native", page: "dashboard" }],
    ["mirvane:", { kind: "native", page: "dashboard" }],
    ["mirvane:/portal/tasks/42", { kind: "web", url: "https://app.example.test/portal/tasks/42" }],
    ["MIRVANE://open/dashboard", { kind: "native", page: "dashboard" }],
    ["/dashboard/tasks", { kind: "web", url: "https://app.example.test/dashboard/tasks" }],
    ["/dashboard/tasks/42/comments", { kind: "web", url: "https://app.example.test/dashboard/tasks/42/comments" }],
    ["/dashboard/work-hours", { kind: "web", url: "https://app.example.test/dashboard/work-hours" }],
    ["/partner/offers/7", { kind: "web", url: "https://app.example.test/partner/offers/7" }],
    ["https://other.example.org/portal/x?y=1", { kind: "web", url: "https://other.example.org/portal/x?y=1" }],
    ["HTTP://other.example.org/a", { kind: "web", url: "HTTP://other.example.org/a" }],
    ["/dashboard/tasks/abc-1#top", { kind: "native", page: "tasks", taskId: "abc-1" }],
  ])("%s", (link, expected) => {
    expect(routeDeepLink(link, API)).toEqual(expected);
  });

  it("keeps the query and drops every trailing slash of the API origin", () => {
    expect(routeDeepLink("/portal?x=1", "http://127.0.0.1:8787///")).toEqual({
      kind: "web",
      url: "http://127.0.0.1:8787/portal?x=1",
    });
  });
});

describe("parseAppLink", () => {
  it.each([
    ["/dashboard/tasks/42/", { path: "/dashboard/tasks/42", query: "", context: "dashboard", segments: ["tasks", "42"] }],
    ["mirvane://dashboard/tasks/42", { path: "/tasks/42", query: "", segments: ["tasks", "42"] }],
    ["/portal//tasks?tab=1#frag", { path: "/portal//tasks", query: "?tab=1", context: "portal", segments: ["tasks"] }],
    ["/dashboard///", { path: "/dashboard", query: "", context: "dashboard", segments: [] }],
    ["/?a=1", { path: "/", query: "?a=1", segments: [] }],
    ["mirvane:portal/tasks/42?tab=1", { path: "/portal/tasks/42", query: "?tab=1", context: "portal", segments: ["tasks", "42"] }],
    ["mirvane:dashboard/", { path: "/dashboard", query: "", context: "dashboard", segments: [] }],
  ])("%s", (link, expected) => {
    const parsed = parseAppLink(link);
    expect(parsed).toEqual({ raw: link, ...expected });
  });

  it("gives back the text itself when it is not an address", () => {
    expect(parseAppLink("http://")).toEqual({ raw: "http://", path: "http://", query: "", segments: [] });
  });
});

describe("openAppLink", () => {
  function target() {
    return {
      apiOrigin: API,
      showDashboard: vi.fn(),
      showTask: vi.fn(),
      openInBrowser: vi.fn(() => Promise.resolve()),
    };
  }

  it.each([
    ["/dashboard/tasks/42", "showTask", ["42"]],
    ["/", "showDashboard", []],
    ["/portal/tasks/42?tab=1", "openInBrowser", ["https://app.example.test/portal/tasks/42?tab=1"]],
  ] as const)("%s goes to %s only", (link, called, args) => {
    const t = target();
    openAppLink(link, t);
    for (const name of ["showDashboard", "showTask", "openInBrowser"] as const) {
      if (name === called) expect(t[name]).toHaveBeenCalledWith(...args);
      else expect(t[name]).not.toHaveBeenCalled();
    }
  });

  it("swallows a browser that cannot be opened", async () => {
    const t = { ...target(), openInBrowser: vi.fn(() => Promise.reject("no handler")) };
    const unhandled = vi.fn();
    process.on("unhandledRejection", unhandled);
    openAppLink("/portal", t);
    await new Promise((resolve) => setTimeout(resolve, 0));
    process.off("unhandledRejection", unhandled);
    expect(t.openInBrowser).toHaveBeenCalledOnce();
    expect(unhandled).not.toHaveBeenCalled();
  });
});
