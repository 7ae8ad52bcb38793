// Event names of the session, as the native side emits them.
export const SessionEvents = {
  REFRESHED: "session-refreshed",
  EXPIRED: "session-expired",
} as const;

export const AuthEvents = {
  CALLBACK: "auth-callback",
  FLOW_FAILED: "auth-flow-failed",
  TRAY_LOGOUT: "tray-logout",
} as const;
