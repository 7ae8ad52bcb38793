// The session as every screen sees it: useAuth() inside AuthProvider.
export { AuthContext, DEFAULT_SETTINGS, useAuth, type AuthContextValue } from "./auth-context";
export { AuthProvider, PROACTIVE_REFRESH_INTERVAL_MS, PROACTIVE_REFRESH_MARGIN_MS } from "./auth-provider";
