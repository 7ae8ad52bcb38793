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
  status: number;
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
}

export interface TokenPair {
  accessToken: string;
  refreshToken: string;
  expiresIn: number;
}

export interface FakeBackend {
  fetch(request: Request): Promise<Response>;
  readonly requests: RecordedRequest[];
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
