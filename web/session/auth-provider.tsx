import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { toast } from "sonner";
import { describeError } from "@/ui/format";
import { useNativeEvent } from "@/shell/bridge/use-native-event";
import { fetch as shellFetch } from "@/shell/bridge/http";
import { withRequestTimeout } from "./request-timeout";
import { AuthEvents, SessionEvents } from "./events";
import { AppEvents } from "@/shell/bridge/events";
import { STARTUP_PROFILE_WAIT_MS, profileRetryDelay, settledOrAfter } from "./profile-retry";
import { resolveApiUrl } from "./flavour";
import { nativeBridge, refreshSessionSafe } from "./native-bridge";
import { takeStoredSession } from "./stored-session";
import { AuthContext, DEFAULT_SETTINGS, type AuthContextValue } from "./auth-context";
import type { AppSettings, AuthCallbackPayload, SessionRefreshedPayload } from "./native-types";
import { createPkce } from "./pkce";
import { setRpcAuth } from "./rpc";
import {
  errorStatus,
  exchangeCode,
  failSignIn,
  fetchProfile,
  hasOwnerRole,
  loopbackCallbackUrl,
  signInPageUrl,
  withProfile,
  withoutUser,
  type PendingSignIn,
} from "./sign-in";
import { signInMessages } from "./sign-in-messages";

export const PROACTIVE_REFRESH_INTERVAL_MS = 60_000;
export const PROACTIVE_REFRESH_MARGIN_MS = 300_000;

// Subscribes for the component's lifetime; an unmount before the subscription
// settles still unsubscribes.

// The sign-in's own requests are held to the same overall limit as the server client's.
const serverFetch = withRequestTimeout((input, init) => shellFetch(input, init));

// Native commands fail with their message as a string.
const storeMessage = (error: unknown) => (typeof error === "string" && error ? error : describeError(error));

const logListenError = (event: string) => (error: unknown) => console.error(`Cannot listen to ${event}:`, error);

export function AuthProvider({ children }: { children: ReactNode }) {
  const queryClient = useQueryClient();
  const [apiUrl] = useState(resolveApiUrl);
  const [loading, setLoading] = useState(true);
  const [token, setToken] = useState<string | null>(null);
  const [isOwner, setIsOwner] = useState(false);
  const [settings, setSettings] = useState<AppSettings>(DEFAULT_SETTINGS);

  // Handlers read the latest values through refs: events and timers outlive renders.
  const settingsRef = useRef(settings);
  const pendingRef = useRef<PendingSignIn | null>(null);
  const expiresAtRef = useRef<number | null>(null);

  const saveAndSet = useCallback(async (next: AppSettings) => {
    settingsRef.current = next;
    setSettings(next);
    await nativeBridge.saveSettings(next);
  }, []);

  const tokenRef = useRef(token);
  useEffect(() => {
    tokenRef.current = token;
    setRpcAuth({ apiUrl, token });
  }, [apiUrl, token]);

  // The stored session's profile. Start-up waits for it only briefly; a call
  // that fails for any reason but a rejected session is asked again later, so
  // a passing failure does not cost the owner's pages for the whole session.
  const aliveRef = useRef(true);
  const profileWantedRef = useRef(false);
  const profileInFlightRef = useRef<Promise<void> | null>(null);
  const profileFailuresRef = useRef(0);
  const profileRetryRef = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const stopProfileRetry = useCallback(() => {
    clearTimeout(profileRetryRef.current);
    profileRetryRef.current = undefined;
  }, []);

  const askProfile = useCallback(
    (sessionToken: string): Promise<void> => {
      if (profileInFlightRef.current) return profileInFlightRef.current;
      stopProfileRetry();
      profileWantedRef.current = true;
      const attempt = (async () => {
        let profile;
        try {
          profile = await fetchProfile(apiUrl, sessionToken);
        } catch (error) {
          if (!aliveRef.current || !profileWantedRef.current) return;
          if (errorStatus(error) === 401) {
            profileWantedRef.current = false;
            setToken(null);
            setIsOwner(false);
            await saveAndSet(withoutUser(settingsRef.current));
            return;
          }
          // An unreachable or failing server keeps the stored session; ask again later.
          profileFailuresRef.current += 1;
          profileRetryRef.current = setTimeout(() => {
            profileRetryRef.current = undefined;
            const current = tokenRef.current;
            if (current && profileWantedRef.current) void askProfile(current);
          }, profileRetryDelay(profileFailuresRef.current));
          return;
        }
        if (!aliveRef.current || !profileWantedRef.current) return;
        profileWantedRef.current = false;
        profileFailuresRef.current = 0;
        setIsOwner(hasOwnerRole(profile.roles));
        await saveAndSet(withProfile(settingsRef.current, profile));
      })().finally(() => {
        profileInFlightRef.current = null;
      });
      profileInFlightRef.current = attempt;
      return attempt;
    },
    [apiUrl, saveAndSet, stopProfileRetry],
  );

  useEffect(() => {
    aliveRef.current = true;
    return () => {
      aliveRef.current = false;
      stopProfileRetry();
    };
  }, [stopProfileRetry]);

  // After a sleep the network is often back: ask at once rather than at the next interval.
  useNativeEvent<null>(AppEvents.RESUMED, () => {
    const current = tokenRef.current;
    if (current && profileWantedRef.current) void askProfile(current).catch(() => {});
  });

  useEffect(() => {
    let cancelled = false;
    async function restore() {
      try {
        const [loaded, storedToken, tokenFailure] = await takeStoredSession();
        if (cancelled) return;
        const initial = { ...DEFAULT_SETTINGS, ...loaded };
        settingsRef.current = initial;
        setSettings(initial);
        if (tokenFailure) {
          // The store's own words ("Keychain erişilemedi: ..."): the user is not
          // signed out, the session just cannot be reached now.
          console.error("Token read error:", tokenFailure.error);
          toast.error(storeMessage(tokenFailure.error));
          return;
        }
        if (!storedToken) return;
        setToken(storedToken);
        tokenRef.current = storedToken;
        // The shell shows after a few seconds at most; the call goes on and fills in what it brings.
        await settledOrAfter(askProfile(storedToken), STARTUP_PROFILE_WAIT_MS);
      } catch (error) {
        console.error("Settings load error:", error);
      } finally {
        if (!cancelled) setLoading(false);
      }
    }
    void restore();
    return () => {
      cancelled = true;
    };
  }, [askProfile]);

  const authenticated = token !== null;
  const wasAuthenticated = useRef(authenticated);
  useEffect(() => {
    // Nothing of one user's data may be shown to the next.
    if (wasAuthenticated.current && !authenticated) queryClient.clear();
    wasAuthenticated.current = authenticated;
  }, [authenticated, queryClient]);

  useNativeEvent<SessionRefreshedPayload>(SessionEvents.REFRESHED, (payload) => {
    if (!payload || typeof payload.accessToken !== "string") return;
    expiresAtRef.current = Date.now() + payload.expiresIn * 1000;
    setToken(payload.accessToken);
  }, logListenError(SessionEvents.REFRESHED));

  useNativeEvent<null>(SessionEvents.EXPIRED, () => {
    expiresAtRef.current = null;
    profileWantedRef.current = false;
    stopProfileRetry();
    setToken(null);
    setIsOwner(false);
    saveAndSet(withoutUser(settingsRef.current)).catch((error) => console.error("Settings save error:", error));
  }, logListenError(SessionEvents.EXPIRED));

  useNativeEvent<AuthCallbackPayload>(AuthEvents.CALLBACK, (payload) => {
    void completeSignIn(payload);
  }, logListenError(AuthEvents.CALLBACK));

  async function completeSignIn(payload: AuthCallbackPayload | null) {
    if (!payload?.code) return;
    const pending = pendingRef.current;
    pendingRef.current = null;
    if (!pending) return;
    if (payload.state !== pending.state) {
      failSignIn(signInMessages.stateMismatch, "state-mismatch");
      return;
    }
    try {
      const exchange = await exchangeCode(serverFetch, apiUrl, payload.code, pending.codeVerifier);
      if (!exchange.ok) {
        if ("status" in exchange) {
          failSignIn(
            signInMessages.exchangeStatus(exchange.status),
            `token-exchange-${exchange.status}`,
            new Error(`Token exchange answered ${exchange.status}`),
          );
        } else {
          failSignIn(signInMessages.exchangeShape, "token-exchange-shape", new Error("Token exchange answer lacks a field"));
        }
        return;
      }
      const { pair } = exchange;
      const profile = await fetchProfile(apiUrl, pair.accessToken);
      // The native side stores the pair and answers with session-refreshed, which sets the token.
      await nativeBridge.startSession(pair);
      setIsOwner(hasOwnerRole(profile.roles));
      await saveAndSet(withProfile(settingsRef.current, profile));
    } catch (error) {
      // The profile call handed the new token to the server client; a sign-in
      // that did not complete must not leave it there.
      setRpcAuth({ apiUrl, token: tokenRef.current });
      failSignIn(signInMessages.callbackException, "callback-exception", error);
    }
  }

  useEffect(() => {
    if (!token) return;
    const timer = setInterval(() => {
      const expiresAt = expiresAtRef.current;
      // A rotation arrives as session-refreshed; the answer itself is not needed.
      if (expiresAt !== null && expiresAt - Date.now() < PROACTIVE_REFRESH_MARGIN_MS) void refreshSessionSafe(apiUrl);
    }, PROACTIVE_REFRESH_INTERVAL_MS);
    return () => clearInterval(timer);
  }, [token, apiUrl]);

  const login = useCallback(async () => {
    const port = await nativeBridge.startAuthListener();
    const pkce = await createPkce();
    pendingRef.current = { codeVerifier: pkce.codeVerifier, state: pkce.state };
    await nativeBridge.openUrlInBrowser(signInPageUrl(apiUrl, loopbackCallbackUrl(port), pkce.codeChallenge, pkce.state));
  }, [apiUrl]);

  const logout = useCallback(async () => {
    try {
      const refreshToken = await nativeBridge.getRefreshToken();
      if (refreshToken) {
        // Not awaited: signing out must not wait for an unreachable server.
        Promise.resolve()
          .then(() =>
            serverFetch(`${apiUrl}/api/auth/logout`, {
              method: "POST",
              headers: { "Content-Type": "application/json" },
              body: JSON.stringify({ refreshToken }),
            }),
          )
          .catch(() => {});
      }
    } catch {
      // The local sign-out below still happens.
    }
    await nativeBridge.endSession();
  }, [apiUrl]);

  const updateSettings = useCallback(
    (partial: Partial<AppSettings>) => saveAndSet({ ...settingsRef.current, ...partial }),
    [saveAndSet],
  );

  const value = useMemo<AuthContextValue>(
    () => ({ loading, authenticated, isOwner, token, apiUrl, settings, login, logout, updateSettings }),
    [loading, authenticated, isOwner, token, apiUrl, settings, login, logout, updateSettings],
  );

  return <AuthContext.Provider value={value}>{children}</AuthContext.Provider>;
}
