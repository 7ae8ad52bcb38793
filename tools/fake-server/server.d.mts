// Types of the fake server's programmatic API, for TypeScript tests.
import type { Store } from "./store";

export type { Store, StoredTask } from "./store";
export declare const DEFAULT_PORT: number;
export declare const HOST: string;

export interface FakeUser {
  id: string;
  name: string;
  email: string;
  image: string;
  roles: Array<{ roleName: string }>;
}

export declare const fixtureUser: FakeUser;

export interface RecordedRequest {
  method: string;
  path: string;
  query: Record<string, string>;
  // authorization is reduced to its scheme
  headers: Record<string, string>;
  // secrets (code, code_verifier, tokens) are replaced by "[redacted]"
  body: unknown;
  // 0 while unanswered (a held request stays so)
  status: number;
  // the fault rule's mode that decided this request, if one did
  fault?: FaultMode;
}

export type FaultMode = "delay" | "fail" | "hang";

// A rule of the server's weather (POST /__fake/faults and FAKE_FAULTS take a list of them):
// requests whose path starts with `path` are delayed by `delayMs`, answered
// with `status` (400-599, default 503) or held unanswered; `times` spends the
// rule after that many requests.
export interface FaultRule {
  path: string;
  mode: FaultMode;
  delayMs?: number;
  status?: number;
  times?: number;
}

export interface Faults {
  arrange(rules: FaultRule[] | { rules: FaultRule[] } | null): void;
  describe(): {
    rules: Array<FaultRule & { used: number; remaining?: number }>;
    held: Array<{ method: string; path: string }>;
  };
  // Resolves with the held requests once the predicate holds (by default: one is held).
  whenHeld(predicate?: (held: Array<{ method: string; path: string }>) => boolean): Promise<Array<{ method: string; path: string }>>;
}

// What a test arranges for updates (POST /__fake/update takes the same).
export interface UpdateArrangement {
  policy?: "none" | "offer" | "forced" | { version: string; minVersion: string; releaseNotes: string; forceUpdate: boolean };
  version?: string;
  releaseNotes?: string;
  feed?: { version: string; notes?: string; package: string; signature: string } | null;
}

export interface FakeServerOptions {
  update?: UpdateArrangement;
  user?: Partial<FakeUser>;
  owner?: boolean;
  expiresIn?: number;
  now?: () => number;
  port?: number;
  quiet?: boolean;
  // delay between two chunks of the assistant's streamed answer, ms (default 120)
  chatChunkDelayMs?: number;
  faults?: FaultRule[];
}

export interface TokenPair {
  accessToken: string;
  refreshToken: string;
  expiresIn: number;
}

export interface FakeBackend {
  // signal: the client went away (default: the request's own signal)
  fetch(request: Request, options?: { signal?: AbortSignal }): Promise<Response>;
  readonly requests: RecordedRequest[];
  readonly faults: Faults;
  // The in-memory data the procedures read and change.
  readonly store: Store;
  reset(options?: { sessions?: boolean }): void;
  expireAccessTokens(): void;
  readonly user: FakeUser;
  issueSession(): TokenPair;
  hasRefreshToken(token: string): boolean;
}

export interface FakeServer {
  url: string;
  port: number;
  backend: FakeBackend;
  readonly requests: RecordedRequest[];
  close(): Promise<void>;
}

export declare function s256(verifier: string): string;
export declare function createFakeBackend(options?: FakeServerOptions): FakeBackend;
export declare function createFakeServer(options?: FakeServerOptions): Promise<FakeServer>;
