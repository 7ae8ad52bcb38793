// Event names the shell sends and answers; payloads are noted where there is one.
export { SessionEvents } from "@/session/events";

export const MenuEvents = {
  SETTINGS: "menu://settings",
  ZOOM_IN: "menu://zoom-in",
  ZOOM_OUT: "menu://zoom-out",
  ZOOM_RESET: "menu://zoom-reset",
  TOGGLE_SIDEBAR: "menu://toggle-sidebar",
} as const;

// { dark: boolean }
export const ThemeEvents = {
  CHANGED: "theme-changed",
} as const;

export const AppEvents = {
  RESUMED: "app-resumed",
} as const;

export const TRAY_LOGOUT_EVENT = "tray-logout";
// A JSON string: the link to route.
export const NAVIGATE_EVENT = "navigate";
