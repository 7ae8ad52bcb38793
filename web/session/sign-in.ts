// The browser sign-in's steps that need no React state: the sign-in page URL,
// the token exchange and its answer's shape, the profile, and failure reporting.
import * as Sentry from "@sentry/react";
import { toast } from "sonner";
import { emit } from "@/shell/bridge/ipc";
import { AuthEvents } from "./events";
import type { FetchFn } from "./rpc";
import { rpcClient, setRpcAuth } from "./rpc";
import type { AppSettings, TokenPair } from "./native-types";

export interface Profile {
  name: string | null;
  email: string | null;
  image: string | null;
  roles: Array<{ roleName: string }>;
}

// Held in memory only; the first callback consumes it.
export interface PendingSignIn {
  codeVerifier: string;
  state: string;
}

export type SignInReason = "state-mismatch" | `token-exchange-${number}` | "token-exchange-shape" | "callback-exception";

export function loopbackCallbackUrl(port: number): string {
  return `http://127.0.0.1:${port}/auth/callback`;
}

export function signInPageUrl(apiUrl: string, callback: string, codeChallenge: string, state: string): string {
  const query = new URLSearchParams();
  query.set("callback", callback);
  query.set("code_challenge", codeChallenge);
  query.set("code_challenge_method", "S256");
  query.set("state", state);
  return `${apiUrl}/login?${query.toString()}`;
}

export function isTokenPair(value: unknown): value is TokenPair {
  if (!value || typeof value !== "object") return false;
  const pair = value as Record<string, unknown>;
  return (
    typeof pair.accessToken === "string" &&
    pair.accessToken !== "" &&
    typeof pair.refreshToken === "string" &&
    pair.refreshToken !== "" &&
    typeof pair.expiresIn === "number"
  );
}

export type TokenExchangeResult =
  | { ok: true; pair: TokenPair }
  | { ok: false; status: number }
  | { ok: false; shape: true };

// Throws only on a network failure or an answer that is not JSON.
export async function exchangeCode(
  fetch: FetchFn,
  apiUrl: string,
  code: string,
  codeVerifier: string,
): Promise<TokenExchangeResult> {
  const response = await fetch(`${apiUrl}/api/auth/token-exchange`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ code, code_verifier: codeVerifier }),
  });
  if (response.status < 200 || response.status > 299) return { ok: false, status: response.status };
  const body: unknown = await response.json();
  if (!isTokenPair(body)) return { ok: false, shape: true };
  return { ok: true, pair: { accessToken: body.accessToken, refreshToken: body.refreshToken, expiresIn: body.expiresIn } };
}

function optionalText(value: unknown): string | null {
  return typeof value === "string" && value !== "" ? value : null;
}

export function toProfile(value: unknown): Profile {
  const raw = (value ?? {}) as Record<string, unknown>;
  const roles = Array.isArray(raw.roles)
    ? raw.roles.filter((role): role is { roleName: string } => typeof role?.roleName === "string")
    : [];
  return {
    name: optionalText(raw.name),
    email: optionalText(raw.email),
    image: optionalText(raw.image),
    roles,
  };
}

export function hasOwnerRole(roles: Profile["roles"]): boolean {
  return roles.some((role) => role.roleName === "owner");
}

export async function fetchProfile(apiUrl: string, token: string): Promise<Profile> {
  setRpcAuth({ apiUrl, token });
  return toProfile(await rpcClient.profile.me());
}

export function withProfile(settings: AppSettings, profile: Profile): AppSettings {
  return { ...settings, user_name: profile.name, user_email: profile.email, user_image: profile.image };
}

export function withoutUser(settings: AppSettings): AppSettings {
  return { ...settings, user_name: null, user_email: null, user_image: null };
}

export function errorStatus(error: unknown): number | undefined {
  if (error && typeof error === "object" && "status" in error && typeof error.status === "number") return error.status;
  return undefined;
}

// The error passed here must never carry the code, the verifier or a token.
export function failSignIn(message: string, reason: SignInReason, error?: unknown): void {
  console.error(`Auth callback failed [${reason}]`, error);
  if (error instanceof Error) {
    Sentry.captureException(error, { tags: { context: `auth:${reason}` } });
  } else {
    Sentry.captureMessage(`Auth callback failed: ${reason}`, "error");
  }
  toast.error(message);
  void emit(AuthEvents.FLOW_FAILED, null).catch(() => {});
}
