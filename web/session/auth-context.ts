import { createContext, useContext } from "react";
import type { AppSettings } from "./native-types";

export interface AuthContextValue {
  loading: boolean;
  authenticated: boolean;
  isOwner: boolean;
  token: string | null;
  apiUrl: string;
  settings: AppSettings;
  login: () => Promise<void>;
  logout: () => Promise<void>;
  updateSettings: (partial: Partial<AppSettings>) => Promise<void>;
}

export const DEFAULT_SETTINGS: AppSettings = {
  base_folder: null,
  user_name: null,
  user_email: null,
  user_image: null,
  auto_start: false,
  verify_source: false,
};

export const AuthContext = createContext<AuthContextValue | null>(null);

export function useAuth(): AuthContextValue {
  const value = useContext(AuthContext);
  if (!value) throw new Error("useAuth must be used within AuthProvider");
  return value;
}
