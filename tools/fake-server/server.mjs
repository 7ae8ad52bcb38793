// A local stand-in for the platform's server: the browser sign-in page, the
// token endpoints and the remote procedures the desktop client calls at start.
// The procedures are served by oRPC's own handler, so the client's wire form
// meets a real implementation of the protocol.
//
//   node tools/fake-server/server.mjs        (PORT, default 8787; 127.0.0.1 only)
//
// Everything it received is kept for tests: GET /__fake/requests, POST /__fake/reset.
import http from "node:http";
import { createHash, randomBytes } from "node:crypto";
import { readFile } from "node:fs/promises";
import { pathToFileURL } from "node:url";
import { RPCHandler } from "@orpc/server/fetch";
import { FaultError, createFaults, faultRulesFromEnvironment } from "./faults.mjs";

// The procedures are TypeScript against the shared contract. Under Vite (the
// interface's tests) they load as they are; plain Node gets tsx's loader.
if (!process.env.VITEST) {
  const { register } = await import("tsx/esm/api");
  register();
}
const { router, aiChatStream, arrange, ArrangeError } = await import("./procedures/index.ts");
const { createStore } = await import("./store.ts");

export const DEFAULT_PORT = 8787;
export const HOST = "127.0.0.1";

const CODE_LIFETIME_MS = 5 * 60 * 1000;
const SECRET_KEYS = new Set(["code", "code_verifier", "refreshToken", "accessToken"]);
const LOOPBACK_CALLBACK = /^http:\/\/127\.0\.0\.1:(\d{1,5})\/auth\/callback$/;
// The desktop shell's update feed: /api/app/<feed>/<target>/<arch>/<current version>.
const UPDATE_FEED = /^\/api\/app\/[^/]+\/([^/]+)\/([^/]+)\/([^/]+)$/;
const UPDATE_PACKAGE_PATH = "/__fake/update/package";

function token(prefix) {
  return `${prefix}${randomBytes(24).toString("base64url")}`;
}

export function s256(verifier) {
  return createHash("sha256").update(verifier, "utf8").digest("base64url");
}

function redactSecrets(value) {
  if (Array.isArray(value)) return value.map(redactSecrets);
  if (value && typeof value === "object") {
    return Object.fromEntries(
      Object.entries(value).map(([key, inner]) => [key, SECRET_KEYS.has(key) ? "[redacted]" : redactSecrets(inner)]),
    );
  }
  return value;
}

function loggedHeaders(headers) {
  const out = {};
  for (const [name, value] of headers) {
    // Only the scheme of a credential is kept, so a test can see that one was sent.
    out[name] = name === "authorization" ? value.split(" ")[0] : value;
  }
  return out;
}

function loggedQuery(url) {
  const out = {};
  for (const [name, value] of url.searchParams) out[name] = SECRET_KEYS.has(name) ? "[redacted]" : value;
  return out;
}

const CORS_HEADERS = {
  "access-control-allow-origin": "*",
  "access-control-allow-methods": "GET, POST, OPTIONS",
  "access-control-allow-headers": "authorization, content-type, x-app-version, x-app-platform, x-app-target, cache-control",
};

function json(status, body) {
  return new Response(JSON.stringify(body), {
    status,
    headers: { "content-type": "application/json", ...CORS_HEADERS },
  });
}

function text(status, body) {
  return new Response(body, { status, headers: { "content-type": "text/plain; charset=utf-8", ...CORS_HEADERS } });
}

async function readJson(request) {
  try {
    return await request.json();
  } catch {
    return undefined;
  }
}

export const fixtureUser = {
  id: "usr_ayse",
  name: "Ayşe Yılmaz",
  email: "ayse.yilmaz@orvesta.test",
  image: "",
  roles: [{ roleName: "staff" }],
};

// The server's behaviour, without any socket: fetch(request) -> response.
// Options: user (the profile), owner (adds the owner role), expiresIn
// (seconds an access token lives, default 900), now (clock, for tests).
// Every backend has its own store, seeded with the same fixtures.
// update: what appUpdate.check and the update feed answer (see updateArrangement).
// faults: rules that delay, fail or hold answers (see faults.mjs).
export function createFakeBackend(options = {}) {
  const now = options.now ?? (() => Date.now());
  const expiresIn = options.expiresIn ?? 900;
  const user = {
    ...fixtureUser,
    ...options.user,
    roles: options.owner ? [{ roleName: "staff" }, { roleName: "owner" }] : (options.user?.roles ?? fixtureUser.roles),
  };

  const requests = [];
  const codes = new Map(); // code -> {challenge, callback, issuedAt}
  const accessTokens = new Map(); // token -> {expiresAt, refreshToken}
  const refreshTokens = new Map(); // token -> {userId}

  function issuePair() {
    const pair = { accessToken: token("fake-at-"), refreshToken: token("fake-rt-"), expiresIn };
    refreshTokens.set(pair.refreshToken, { userId: user.id });
    accessTokens.set(pair.accessToken, { expiresAt: now() + expiresIn * 1000, refreshToken: pair.refreshToken });
    return pair;
  }

  function userForAuthorization(authorization) {
    const match = /^Bearer (.+)$/.exec(authorization ?? "");
    if (!match) return null;
    const session = accessTokens.get(match[1]);
    if (!session || session.expiresAt <= now()) return null;
    return user;
  }

  function endSessionOf(refreshToken) {
    refreshTokens.delete(refreshToken);
    for (const [access, session] of accessTokens) {
      if (session.refreshToken === refreshToken) accessTokens.delete(access);
    }
  }

  const store = createStore({ now });
  const rpcHandler = new RPCHandler(router);
  let update = updateArrangement(options.update);
  const faults = createFaults(options.faults);

  function updateFeed(request, url) {
    if (!update.feed) return new Response(null, { status: 204, headers: CORS_HEADERS });
    const { version, notes, signature } = update.feed;
    return json(200, {
      version,
      notes: notes ?? "",
      pub_date: new Date(now()).toISOString(),
      // The address the client used: the request's own origin lacks the port behind a socket.
      url: `http://${request.headers.get("host") ?? url.host}${UPDATE_PACKAGE_PATH}`,
      signature,
    });
  }

  async function updatePackage() {
    if (!update.feed) return text(404, "Not Found");
    const bytes = await readFile(update.feed.package);
    return new Response(bytes, {
      status: 200,
      headers: { "content-type": "application/gzip", "content-length": String(bytes.length) },
    });
  }

  function signInPage(url) {
    const callback = url.searchParams.get("callback") ?? "";
    const challenge = url.searchParams.get("code_challenge") ?? "";
    const method = url.searchParams.get("code_challenge_method");
    const state = url.searchParams.get("state");
    // Native apps get their answer on a loopback IP literal only.
    if (!LOOPBACK_CALLBACK.test(callback)) return text(400, "callback must be http://127.0.0.1:<port>/auth/callback");
    if (method !== "S256") return text(400, "code_challenge_method must be S256");
    if (!/^[A-Za-z0-9_-]{43}$/.test(challenge)) return text(400, "code_challenge must be a base64url SHA-256 digest");
    if (!state) return text(400, "state is required");

    const code = token("fake-code-");
    codes.set(code, { challenge, callback, issuedAt: now() });
    const target = new URL(callback);
    target.searchParams.set("code", code);
    target.searchParams.set("state", state);
    return new Response(null, { status: 302, headers: { location: target.toString(), "cache-control": "no-store" } });
  }

  function tokenExchange(body) {
    if (!body || typeof body.code !== "string" || typeof body.code_verifier !== "string") {
      return json(400, { error: "invalid_request" });
    }
    const grant = codes.get(body.code);
    // A code is good for one attempt only, right or wrong.
    codes.delete(body.code);
    if (!grant || now() - grant.issuedAt > CODE_LIFETIME_MS) return json(400, { error: "invalid_grant" });
    if (s256(body.code_verifier) !== grant.challenge) return json(400, { error: "invalid_grant" });
    return json(200, issuePair());
  }

  function refresh(body) {
    if (!body || typeof body.refreshToken !== "string") return json(400, { error: "invalid_request" });
    if (!refreshTokens.has(body.refreshToken)) return json(401, { error: "invalid_refresh_token" });
    endSessionOf(body.refreshToken);
    return json(200, issuePair());
  }

  function logout(body) {
    if (body && typeof body.refreshToken === "string") endSessionOf(body.refreshToken);
    return json(200, { ok: true });
  }

  async function handle(request, url) {
    if (request.method === "OPTIONS") return new Response(null, { status: 204, headers: CORS_HEADERS });

    if (url.pathname === "/login" && request.method === "GET") return signInPage(url);
    if (request.method === "GET" && UPDATE_FEED.test(url.pathname)) return updateFeed(request, url);
    if (request.method === "GET" && url.pathname === UPDATE_PACKAGE_PATH) return updatePackage();
    if (url.pathname.startsWith("/api/rpc/")) {
      const { matched, response } = await rpcHandler.handle(request, {
        prefix: "/api/rpc",
        context: {
          user: userForAuthorization(request.headers.get("authorization")),
          appVersion: request.headers.get("x-app-version"),
          store,
          updatePolicy: update.policy,
        },
      });
      if (!matched) return text(404, "Not Found");
      for (const [name, value] of Object.entries(CORS_HEADERS)) response.headers.set(name, value);
      return response;
    }
    if (request.method === "POST") {
      if (url.pathname === "/api/dashboard/ai/chat") {
        return aiChatStream(request, {
          user: userForAuthorization(request.headers.get("authorization")),
          store,
          chunkDelayMs: options.chatChunkDelayMs,
        });
      }
      if (url.pathname === "/api/auth/token-exchange") return tokenExchange(await readJson(request));
      if (url.pathname === "/api/auth/refresh-token") return refresh(await readJson(request));
      if (url.pathname === "/api/auth/logout") return logout(await readJson(request));
    }
    return text(404, "Not Found");
  }

  // `signal` tells that the client went away; by default the request's own.
  async function recordAndHandle(request, { signal = request.signal } = {}) {
    const url = new URL(request.url);
    if (url.pathname === "/__fake/requests" && request.method === "GET") return json(200, requests);
    if (url.pathname === "/__fake/tasks" && request.method === "GET") return json(200, store.tasks);
    if (url.pathname === "/__fake/reset" && request.method === "POST") {
      reset({ sessions: url.searchParams.get("sessions") === "1" });
      return json(200, { ok: true });
    }
    if (url.pathname === "/__fake/update" && request.method === "POST") {
      try {
        update = updateArrangement(await readJson(request));
      } catch (error) {
        return json(400, { error: String(error.message ?? error) });
      }
      return json(200, { ok: true });
    }
    if (url.pathname === "/__fake/faults" && request.method === "GET") return json(200, faults.describe());
    if (url.pathname === "/__fake/faults" && request.method === "POST") {
      try {
        faults.arrange(await readJson(request));
      } catch (error) {
        if (error instanceof FaultError) return json(400, { error: error.message });
        throw error;
      }
      return json(200, faults.describe());
    }
    if (url.pathname === "/__fake/expire-access-tokens" && request.method === "POST") {
      expireAccessTokens();
      return json(200, { ok: true });
    }
    const arranged = /^\/__fake\/(notifications|pomodoro|schedule|presence)$/.exec(url.pathname);
    if (arranged) {
      try {
        const answer = arrange(store, arranged[1], request.method, request.method === "GET" ? undefined : await readJson(request));
        if (answer !== null) return json(200, answer);
      } catch (error) {
        if (error instanceof ArrangeError) return json(400, { error: error.message });
        throw error;
      }
    }

    const rawBody = request.method === "GET" || request.method === "HEAD" ? "" : await request.clone().text();
    let body = rawBody === "" ? undefined : rawBody;
    try {
      if (rawBody !== "") body = JSON.parse(rawBody);
    } catch {
      // kept as text
    }
    const entry = {
      method: request.method,
      path: url.pathname,
      query: loggedQuery(url),
      headers: loggedHeaders(request.headers),
      body: redactSecrets(body),
      status: 0,
    };
    requests.push(entry);
    const fault = faults.take(url.pathname);
    if (fault) entry.fault = fault.mode;
    // A failure is what a proxy in front of the server sends: plain text with the status.
    const faulted = fault ? await faults.enact(fault, request, signal, url.pathname, (status) => text(status, http.STATUS_CODES[status] ?? "Error")) : null;
    const response = faulted ?? (await handle(request, url));
    entry.status = response.status;
    return response;
  }

  function reset({ sessions = false } = {}) {
    requests.length = 0;
    if (sessions) {
      codes.clear();
      accessTokens.clear();
      refreshTokens.clear();
    }
  }

  // Every access token issued so far stops working; refresh tokens stay good.
  function expireAccessTokens() {
    accessTokens.clear();
  }

  return {
    fetch: recordAndHandle,
    requests,
    faults,
    store,
    reset,
    expireAccessTokens,
    user,
    // For tests: a pair as if the user had signed in already.
    issueSession: issuePair,
    hasRefreshToken: (value) => refreshTokens.has(value),
  };
}

// What a test arranges for updates:
//   policy: "none" (the default), "offer" or "forced" for `version` (with
//     `releaseNotes`), or a whole UpdatePolicy object; appUpdate.check answers it.
//   feed: null (the feed answers 204) or {version, notes?, package, signature}:
//     the feed offers `package` (a file on disk, served at /__fake/update/package)
//     with `signature` (the base64 of its minisign signature file).
export function updateArrangement(arrangement = {}) {
  const { policy = "none", version = "1.2.0", releaseNotes = "", feed = null } = arrangement ?? {};
  let answer = null;
  if (policy === "offer") answer = { version, minVersion: "1.0.0", releaseNotes, forceUpdate: false };
  else if (policy === "forced") answer = { version, minVersion: version, releaseNotes, forceUpdate: true };
  else if (typeof policy === "object" && policy !== null) answer = policy;
  else if (policy !== "none") throw new Error(`unknown update policy ${JSON.stringify(policy)}`);
  if (feed !== null && (typeof feed.version !== "string" || typeof feed.package !== "string" || typeof feed.signature !== "string"))
    throw new Error("feed needs version, package and signature");
  return { policy: answer, feed };
}

async function toRequest(req, res, origin) {
  const chunks = [];
  for await (const chunk of req) chunks.push(chunk);
  const headers = new Headers();
  for (const [name, value] of Object.entries(req.headers)) {
    if (value !== undefined) headers.set(name, Array.isArray(value) ? value.join(", ") : value);
  }
  const hasBody = req.method !== "GET" && req.method !== "HEAD" && chunks.length > 0;
  // A client that goes away mid-answer aborts the request, so a stream stops.
  const gone = new AbortController();
  res.on("close", () => {
    if (!res.writableFinished) gone.abort();
  });
  const request = new Request(new URL(req.url ?? "/", origin), {
    method: req.method,
    headers,
    body: hasBody ? Buffer.concat(chunks) : undefined,
    signal: gone.signal,
  });
  // The request's own signal follows ours only while the garbage collector
  // keeps a link that undici holds weakly, so a long wait listens to ours.
  return { request, gone: gone.signal };
}

// Streams the body as it comes, so server-sent events reach the client one by
// one; a body that fails midway cuts the connection, as a broken server would.
async function writeResponse(res, response) {
  const headers = {};
  for (const [name, value] of response.headers) headers[name] = value;
  res.writeHead(response.status, headers);
  if (!response.body) return void res.end();
  res.flushHeaders();
  try {
    for await (const chunk of response.body) res.write(chunk);
    res.end();
  } catch {
    res.destroy();
  }
}

// Starts the server on 127.0.0.1. port 0 picks a free one.
export async function createFakeServer(options = {}) {
  const backend = createFakeBackend(options);
  const log = options.quiet ? () => {} : (line) => console.log(line);
  const server = http.createServer(async (req, res) => {
    try {
      const { request, gone } = await toRequest(req, res, `http://${HOST}`);
      const response = await backend.fetch(request, { signal: gone });
      log(`[fake-server] ${req.method} ${new URL(request.url).pathname} ${response.status}`);
      await writeResponse(res, response);
    } catch (error) {
      // A held or delayed request whose client went away gets no answer at all.
      if (res.destroyed || req.destroyed || (error && error.name === "AbortError")) return void res.destroy();
      console.error("[fake-server] request failed:", error);
      if (!res.headersSent) res.writeHead(500, { "content-type": "text/plain" });
      res.end("Internal Server Error");
    }
  });
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(options.port ?? DEFAULT_PORT, HOST, resolve);
  });
  const { port } = server.address();
  const url = `http://${HOST}:${port}`;
  return {
    url,
    port,
    backend,
    requests: backend.requests,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections?.();
        server.close(() => resolve());
      }),
  };
}

const runDirectly = process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href;
if (runDirectly) {
  const port = process.env.PORT ? Number(process.env.PORT) : DEFAULT_PORT;
  const server = await createFakeServer({
    port,
    owner: process.env.FAKE_OWNER === "1",
    expiresIn: process.env.FAKE_EXPIRES_IN ? Number(process.env.FAKE_EXPIRES_IN) : undefined,
    faults: faultRulesFromEnvironment(process.env.FAKE_FAULTS),
  });
  console.log(`fake-server listening on ${server.url}`);
  const stop = () => server.close().then(() => process.exit(0));
  process.on("SIGINT", stop);
  process.on("SIGTERM", stop);
}
