// The client of the server's remote-procedure API. The wire form itself is the
// oRPC link's; this module adds the bearer token, the application headers,
// one refresh-and-retry on a 401 and the upgrade signal on a 426.
import { createORPCClient } from "@orpc/client";
import { RPCLink } from "@orpc/client/fetch";
import type { ContractRouterClient } from "@orpc/contract";
import type { Contract } from "@/contract";
import { getVersion } from "@/shell/bridge/ipc";
import { platformOf, type Platform } from "@/shell/bridge/platform";
import { fetch as shellFetch } from "@/shell/bridge/http";
import { APP_TARGET } from "./flavour";
import { endSessionQuietly, refreshSessionSafe } from "./native-bridge";
import type { RefreshOutcome } from "./native-types";
import { withEnvelopeCheck } from "./rpc-envelope";
import { withRequestTimeout } from "./request-timeout";

export type FetchFn = (input: RequestInfo | URL, init?: RequestInit) => Promise<Response>;

export type AppPlatform = Platform;

export interface AppClientInfo {
  version: string;
  platform: AppPlatform;
  target: string;
}

// Procedures are reached by path (rpcClient.tasks.list(input)); their inputs
// and results are typed by the shared contract, which the fake server
// implements and validates.
export type RpcClient = ContractRouterClient<Contract>;

// Read per call, as the shell's currentPlatform is, from the web view's user agent.
export const platformFromUserAgent: (userAgent: string) => AppPlatform = platformOf;

export const TRANSIENT_REFRESH_MESSAGE = "Token refresh failed transiently; original request not retried";

const state = {
  apiUrl: "",
  token: null as string | null,
  appVersion: null as string | null,
  upgradeListeners: [] as Array<() => unknown>,
};

export function getAppVersion(): Promise<string> {
  return getVersion();
}

async function loadAppVersion() {
  try {
    state.appVersion = await getAppVersion();
  } catch {
    // Without a version the application headers stay off for this window.
  }
}
void loadAppVersion();

export function appClientInfo(): AppClientInfo | null {
  if (state.appVersion === null) return null;
  const userAgent = typeof navigator === "undefined" ? "" : navigator.userAgent;
  return { version: state.appVersion, platform: platformFromUserAgent(userAgent), target: APP_TARGET };
}

export function setRpcAuth(auth: { apiUrl: string; token: string | null }): void {
  state.apiUrl = auth.apiUrl;
  state.token = auth.token;
}

export function getRpcToken(): string {
  return state.token ?? "";
}

export function onUpgradeRequired(listener: () => unknown): () => void {
  state.upgradeListeners.push(listener);
  return () => {
    const index = state.upgradeListeners.indexOf(listener);
    if (index !== -1) state.upgradeListeners.splice(index, 1);
  };
}

async function notifyUpgradeRequired(): Promise<void> {
  for (const listener of [...state.upgradeListeners]) {
    try {
      await listener();
    } catch (error) {
      console.error("Upgrade listener failed:", error);
    }
  }
}

function withBearer(headers: HeadersInit | undefined, token: string): Headers {
  const next = new Headers(headers);
  next.set("authorization", `Bearer ${token}`);
  return next;
}

export function withSessionRefresh(
  refresh: () => Promise<RefreshOutcome>,
  onSessionExpired: () => unknown,
  fetch: FetchFn,
): FetchFn {
  return async (input, init) => {
    // A request's body can be read once; the copy is what a retry sends.
    const kept = input instanceof Request ? input.clone() : null;
    const first = await fetch(input, init);
    if (first.status !== 401) return first;

    const outcome = await refresh();
    if (outcome.outcome === "session-dead") {
      await onSessionExpired();
      return first;
    }
    if (outcome.outcome === "transient") throw new TypeError(TRANSIENT_REFRESH_MESSAGE);

    void first.body?.cancel().catch(() => {});
    const retried = kept
      ? await fetch(new Request(kept, { headers: withBearer(kept.headers, outcome.token) }), init)
      : await fetch(input, { ...init, headers: withBearer(init?.headers, outcome.token) });
    if (retried.status === 401) await onSessionExpired();
    return retried;
  };
}

export function withUpgradeWatch(onUpgrade: () => Promise<void> | void, fetch: FetchFn): FetchFn {
  return async (input, init) => {
    const response = await fetch(input, init);
    if (response.status === 426) await onUpgrade();
    return response;
  };
}

export interface RpcClientOptions {
  url: string | (() => string);
  fetch?: FetchFn;
  getToken: () => string | null;
  client: AppClientInfo | null | (() => AppClientInfo | null);
}

export function applicationHeaders(token: string | null, client: AppClientInfo | null): Record<string, string> {
  const headers: Record<string, string> = {};
  if (token) headers.authorization = `Bearer ${token}`;
  if (client) {
    headers["x-app-version"] = client.version;
    headers["x-app-platform"] = client.platform;
    headers["x-app-target"] = client.target;
  }
  return headers;
}

export function createRpcClient(options: RpcClientOptions): RpcClient {
  const { url, getToken, client } = options;
  const fetchFn: FetchFn = withEnvelopeCheck(options.fetch ?? ((input, init) => globalThis.fetch(input, init)));
  const link = new RPCLink({
    url: () => (typeof url === "function" ? url() : url),
    method: "POST",
    headers: () => applicationHeaders(getToken(), typeof client === "function" ? client() : client),
    fetch: (request, init) => fetchFn(request, init),
  });
  return createORPCClient<RpcClient>(link);
}

export const rpcClient: RpcClient = createRpcClient({
  url: () => `${state.apiUrl}/api/rpc`,
  getToken: () => state.token,
  client: appClientInfo,
  fetch: withUpgradeWatch(
    notifyUpgradeRequired,
    withSessionRefresh(
      () => refreshSessionSafe(state.apiUrl),
      endSessionQuietly,
      withRequestTimeout((input, init) => shellFetch(input, init)),
    ),
  ),
});
