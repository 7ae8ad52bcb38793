// The session as every screen sees it: useAuth() inside AuthProvider.
export { AuthContext, DEFAULT_SETTINGS, useAuth, type AuthContextValue } from "./auth-context";
