// node --test tools/fake-server/
import { test, mock } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import http from "node:http";
import net from "node:net";
import { once } from "node:events";
import { fileURLToPath } from "node:url";
import { createFakeBackend, createFakeServer } from "./server.mjs";
import { faultRulesFromEnvironment } from "./faults.mjs";

const BASE = "http://127.0.0.1:8787";
const PROFILE = "/api/rpc/profile/me";

function call(backend, path, { token, signal } = {}) {
  return backend.fetch(
    new Request(`${BASE}${path}`, {
      method: "POST",
      headers: { "content-type": "application/json", ...(token ? { authorization: `Bearer ${token}` } : {}) },
      body: JSON.stringify({}),
      signal,
    }),
  );
}

function arrange(backend, body) {
  return backend.fetch(
    new Request(`${BASE}/__fake/faults`, { method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify(body) }),
  );
}

// Waits for the backend to get as far as `predicate` says, a turn of the event loop at a time.
async function until(predicate) {
  while (!predicate()) await new Promise((resolve) => setImmediate(resolve));
}

async function statusAfterMicrotasks(promise) {
  let state = "pending";
  promise.then(
    (response) => (state = response.status),
    (error) => (state = error.name),
  );
  for (let i = 0; i < 20; i += 1) await Promise.resolve();
  return state;
}

test("a failing rule answers its status for its first calls, then the real answer comes back", async () => {
  const backend = createFakeBackend();
  const { accessToken } = backend.issueSession();
  const arranged = await arrange(backend, { rules: [{ path: PROFILE, mode: "fail", status: 503, times: 2 }] });
  assert.equal(arranged.status, 200);

  const answers = [];
  for (let i = 0; i < 3; i += 1) answers.push((await call(backend, PROFILE, { token: accessToken })).status);
  assert.deepEqual(answers, [503, 503, 200]);
  assert.equal((await call(backend, "/api/rpc/notifications/unreadCount", { token: accessToken })).status, 200, "another path is untouched");

  const logged = backend.requests.filter((r) => r.path === PROFILE).map((r) => [r.status, r.fault]);
  assert.deepEqual(logged, [[503, "fail"], [503, "fail"], [200, undefined]]);
  const described = await (await backend.fetch(new Request(`${BASE}/__fake/faults`))).json();
  assert.deepEqual(described.rules, [{ path: PROFILE, mode: "fail", status: 503, times: 2, used: 2, remaining: 0 }]);
});

test("rules are tried in order: a spent rule gives way to the next one that matches", async () => {
  const backend = createFakeBackend();
  await arrange(backend, [
    { path: PROFILE, mode: "fail", status: 500, times: 1 },
    { path: "/api/rpc/", mode: "fail", status: 502 },
  ]);
  const statuses = [];
  for (const path of [PROFILE, PROFILE, "/api/rpc/tasks/list"]) statuses.push((await call(backend, path)).status);
  assert.deepEqual(statuses, [500, 502, 502]);
  await arrange(backend, null);
  assert.equal((await call(backend, PROFILE)).status, 401, "cleared rules: the real answer (no session here)");
});

test("a held request gets no answer until its client goes away; other calls are answered meanwhile", async () => {
  const backend = createFakeBackend();
  const { accessToken } = backend.issueSession();
  await arrange(backend, [{ path: PROFILE, mode: "hang" }]);
  const client = new AbortController();
  const hung = call(backend, PROFILE, { token: accessToken, signal: client.signal });
  const held = await backend.faults.whenHeld();
  assert.deepEqual(held, [{ method: "POST", path: PROFILE }]);

  assert.equal((await call(backend, "/api/rpc/notifications/unreadCount", { token: accessToken })).status, 200);
  // Clearing the rules does not release what is already held.
  await arrange(backend, []);
  assert.equal(await statusAfterMicrotasks(hung), "pending");
  assert.equal(backend.faults.describe().held.length, 1);

  client.abort();
  await assert.rejects(hung, { name: "AbortError" });
  assert.deepEqual(backend.faults.describe().held, []);
  const entry = backend.requests.find((r) => r.path === PROFILE);
  assert.equal(entry.fault, "hang");
  assert.equal(entry.status, 0, "never answered");
  assert.equal((await call(backend, PROFILE, { token: accessToken })).status, 200, "a new call is answered");
});

test("a delayed answer comes after its delay, and not at all when the client gives up first", async (t) => {
  mock.timers.enable({ apis: ["setTimeout"] });
  t.after(() => mock.timers.reset());
  const backend = createFakeBackend({ faults: [{ path: PROFILE, mode: "delay", delayMs: 2000 }] });
  const { accessToken } = backend.issueSession();

  const slow = call(backend, PROFILE, { token: accessToken });
  // The delay starts once the request is logged with its fault.
  await until(() => backend.requests.length === 1 && backend.requests[0].fault === "delay");
  mock.timers.tick(1999);
  assert.equal(await statusAfterMicrotasks(slow), "pending");
  mock.timers.tick(1);
  assert.equal((await slow).status, 200);

  const client = new AbortController();
  const abandoned = call(backend, PROFILE, { token: accessToken, signal: client.signal });
  await until(() => backend.requests.length === 2 && backend.requests[1].fault === "delay");
  client.abort();
  await assert.rejects(abandoned, { name: "AbortError" });
  mock.timers.tick(2000);
  assert.equal(backend.requests.at(-1).status, 0, "the abandoned call was never answered");
});

for (const [name, rules] of [
  ["a path without its leading slash", [{ path: "api/rpc/", mode: "hang" }]],
  ["an unknown mode", [{ path: "/", mode: "drop" }]],
  ["a delay without its milliseconds", [{ path: "/", mode: "delay" }]],
  ["a negative delay", [{ path: "/", mode: "delay", delayMs: -1 }]],
  ["a failure with a success status", [{ path: "/", mode: "fail", status: 200 }]],
  ["a count of zero", [{ path: "/", mode: "fail", times: 0 }]],
  ["a rule that is no object", ["hang"]],
  ["rules that are no list", { rules: "hang" }],
]) {
  test(`the faults endpoint refuses ${name} and keeps the rules it had`, async () => {
    const backend = createFakeBackend({ faults: [{ path: PROFILE, mode: "fail" }] });
    const refused = await arrange(backend, rules);
    assert.equal(refused.status, 400);
    assert.match((await refused.json()).error, /rule|rules/);
    assert.equal((await call(backend, PROFILE)).status, 503, "the earlier rule (503 by default) still holds");
  });
}

test("FAKE_FAULTS: JSON rules, empty for none, an error for text that is no JSON", () => {
  assert.deepEqual(faultRulesFromEnvironment(undefined), []);
  assert.deepEqual(faultRulesFromEnvironment(" "), []);
  assert.deepEqual(faultRulesFromEnvironment('[{"path":"/api/","mode":"hang"}]'), [{ path: "/api/", mode: "hang" }]);
  assert.throws(() => faultRulesFromEnvironment("[{path:"), /FAKE_FAULTS is not JSON/);
  assert.throws(() => faultRulesFromEnvironment('[{"path":"/","mode":"slow"}]'), /mode/);
});

test("over HTTP: a held connection stays open, the server answers others, and closing the server ends it", async () => {
  const server = await createFakeServer({ port: 0, quiet: true, faults: [{ path: "/api/", mode: "hang" }] });
  const request = http.request(`${server.url}/api/rpc/profile/me`, { method: "POST", headers: { "content-type": "application/json" } });
  let answered = false;
  request.on("response", () => (answered = true));
  const ended = once(request, "error");
  request.end("{}");
  await server.backend.faults.whenHeld();

  const log = await fetch(`${server.url}/__fake/requests`);
  assert.equal(log.status, 200, "the test endpoints stay reachable");
  const [entry] = await log.json();
  assert.equal(entry.fault, "hang");

  await server.close();
  const [error] = await ended;
  assert.equal(error.code, "ECONNRESET");
  assert.equal(answered, false);
});

test("over HTTP: held requests are let go as their clients close or reset the connection", async () => {
  const server = await createFakeServer({ port: 0, quiet: true, faults: [{ path: "/api/", mode: "hang" }] });
  const clients = [];
  for (let i = 0; i < 3; i += 1) {
    const socket = net.connect(server.port, "127.0.0.1");
    socket.on("error", () => {});
    socket.write(`POST ${PROFILE} HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}`);
    clients.push(socket);
  }
  await server.backend.faults.whenHeld((held) => held.length === 3);
  clients[0].end();
  clients[1].destroy();
  await server.backend.faults.whenHeld((held) => held.length === 1);
  clients[2].destroy();
  await server.backend.faults.whenHeld((held) => held.length === 0);
  await server.close();
});

test("a server started with FAKE_FAULTS applies them from its first request", async (t) => {
  const child = spawn(process.execPath, [fileURLToPath(new URL("./server.mjs", import.meta.url))], {
    env: { ...process.env, PORT: "0", FAKE_FAULTS: JSON.stringify([{ path: PROFILE, mode: "fail", status: 500, times: 1 }]) },
    stdio: ["ignore", "pipe", "inherit"],
  });
  t.after(() => child.kill());
  let output = "";
  const url = await new Promise((resolve, reject) => {
    child.stdout.on("data", (chunk) => {
      output += chunk;
      const match = /listening on (http:\/\/\S+)/.exec(output);
      if (match) resolve(match[1]);
    });
    child.on("exit", (code) => reject(new Error(`the server ended with ${code}`)));
  });
  const first = await fetch(`${url}${PROFILE}`, { method: "POST", headers: { "content-type": "application/json" }, body: "{}" });
  const second = await fetch(`${url}${PROFILE}`, { method: "POST", headers: { "content-type": "application/json" }, body: "{}" });
  assert.deepEqual([first.status, second.status], [500, 401]);
});
