// node --test tools/fake-server/
import { test } from "node:test";
import assert from "node:assert/strict";
import { createFakeBackend, createFakeServer, s256 } from "./server.mjs";

const VERIFIER = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
const CALLBACK = "http://127.0.0.1:49152/auth/callback";

function signInUrl(base, overrides = {}) {
  const query = new URLSearchParams({
    callback: CALLBACK,
    code_challenge: s256(VERIFIER),
    code_challenge_method: "S256",
    state: "state-123",
    ...overrides,
  });
  return `${base}/login?${query}`;
}

function post(backend, path, body, headers = {}) {
  return backend.fetch(
    new Request(`http://127.0.0.1:8787${path}`, {
      method: "POST",
      headers: { "content-type": "application/json", ...headers },
      body: JSON.stringify(body),
    }),
  );
}

async function signIn(backend) {
  const redirect = await backend.fetch(new Request(signInUrl("http://127.0.0.1:8787")));
  const code = new URL(redirect.headers.get("location")).searchParams.get("code");
  const exchange = await post(backend, "/api/auth/token-exchange", { code, code_verifier: VERIFIER });
  return exchange.json();
}

test("the sign-in page redirects to the loopback callback with a code and the given state", async () => {
  const backend = createFakeBackend();
  const response = await backend.fetch(new Request(signInUrl("http://127.0.0.1:8787")));
  assert.equal(response.status, 302);
  const location = new URL(response.headers.get("location"));
  assert.equal(`${location.origin}${location.pathname}`, CALLBACK);
  assert.equal(location.searchParams.get("state"), "state-123");
  assert.ok(location.searchParams.get("code"));
});

for (const [name, overrides] of [
  ["a callback that is not a loopback IP literal", { callback: "http://localhost:49152/auth/callback" }],
  ["a callback on another path", { callback: "http://127.0.0.1:49152/other" }],
  ["a plain challenge method", { code_challenge_method: "plain" }],
  ["a challenge that is no SHA-256 digest", { code_challenge: "short" }],
  ["no state", { state: "" }],
]) {
  test(`the sign-in page refuses ${name}`, async () => {
    const backend = createFakeBackend();
    const response = await backend.fetch(new Request(signInUrl("http://127.0.0.1:8787", overrides)));
    assert.equal(response.status, 400);
  });
}

test("the token exchange checks the verifier against the challenge and accepts a code once", async () => {
  const backend = createFakeBackend();
  const redirect = await backend.fetch(new Request(signInUrl("http://127.0.0.1:8787")));
  const code = new URL(redirect.headers.get("location")).searchParams.get("code");
  const wrong = await post(backend, "/api/auth/token-exchange", { code, code_verifier: VERIFIER.replace("d", "e") });
  assert.equal(wrong.status, 400);
  const again = await post(backend, "/api/auth/token-exchange", { code, code_verifier: VERIFIER });
  assert.equal(again.status, 400, "a code is spent by its first attempt");

  const pair = await signIn(backend);
  assert.ok(pair.accessToken.length > 20);
  assert.ok(pair.refreshToken.length > 0);
  assert.equal(pair.expiresIn, 900);
});

test("a refresh rotates the pair; the old refresh token is refused afterwards", async () => {
  const backend = createFakeBackend();
  const first = await signIn(backend);
  const rotated = await post(backend, "/api/auth/refresh-token", { refreshToken: first.refreshToken });
  assert.equal(rotated.status, 200);
  const second = await rotated.json();
  assert.notEqual(second.accessToken, first.accessToken);
  assert.notEqual(second.refreshToken, first.refreshToken);
  assert.ok(Buffer.byteLength(second.accessToken) > 20);

  const reused = await post(backend, "/api/auth/refresh-token", { refreshToken: first.refreshToken });
  assert.equal(reused.status, 401);
  const old = await post(backend, "/api/rpc/profile/me", {}, { authorization: `Bearer ${first.accessToken}` });
  assert.equal(old.status, 401);
  const current = await post(backend, "/api/rpc/profile/me", {}, { authorization: `Bearer ${second.accessToken}` });
  assert.equal(current.status, 200);
  assert.equal((await current.json()).json.name, "Ayşe Yılmaz");
});

test("an access token stops working when it expires", async () => {
  let now = 1_000_000;
  const backend = createFakeBackend({ now: () => now, expiresIn: 60 });
  const pair = await signIn(backend);
  now += 59_999;
  assert.equal((await post(backend, "/api/rpc/profile/me", {}, { authorization: `Bearer ${pair.accessToken}` })).status, 200);
  now += 1;
  assert.equal((await post(backend, "/api/rpc/profile/me", {}, { authorization: `Bearer ${pair.accessToken}` })).status, 401);
});

test("logout ends the session of its refresh token", async () => {
  const backend = createFakeBackend();
  const pair = await signIn(backend);
  assert.equal((await post(backend, "/api/auth/logout", { refreshToken: pair.refreshToken })).status, 200);
  assert.equal((await post(backend, "/api/auth/refresh-token", { refreshToken: pair.refreshToken })).status, 401);
  assert.equal((await post(backend, "/api/rpc/profile/me", {}, { authorization: `Bearer ${pair.accessToken}` })).status, 401);
});

test("the request log keeps no secret", async () => {
  const backend = createFakeBackend();
  const pair = await signIn(backend);
  const rotated = await (await post(backend, "/api/auth/refresh-token", { refreshToken: pair.refreshToken })).json();
  await post(backend, "/api/rpc/profile/me", {}, { authorization: `Bearer ${rotated.accessToken}` });
  const log = JSON.stringify(backend.requests);
  for (const secret of [VERIFIER, pair.accessToken, pair.refreshToken, rotated.accessToken, rotated.refreshToken]) {
    assert.ok(!log.includes(secret));
  }
  assert.deepEqual(
    backend.requests.map((entry) => [entry.method, entry.path, entry.status]),
    [
      ["GET", "/login", 302],
      ["POST", "/api/auth/token-exchange", 200],
      ["POST", "/api/auth/refresh-token", 200],
      ["POST", "/api/rpc/profile/me", 200],
    ],
  );
  assert.deepEqual(backend.requests[1].body, { code: "[redacted]", code_verifier: "[redacted]" });
  assert.equal(backend.requests[3].headers.authorization, "Bearer");
});

test("over HTTP: the log, the reset and the redirect", async () => {
  const server = await createFakeServer({ port: 0, quiet: true });
  try {
    const redirect = await fetch(signInUrl(server.url), { redirect: "manual" });
    assert.equal(redirect.status, 302);
    const log = await (await fetch(`${server.url}/__fake/requests`)).json();
    assert.deepEqual(log.map((entry) => entry.path), ["/login"]);
    assert.equal((await fetch(`${server.url}/__fake/reset`, { method: "POST" })).status, 200);
    assert.deepEqual(await (await fetch(`${server.url}/__fake/requests`)).json(), []);
  } finally {
    await server.close();
  }
});

async function call(backend, token, path, input) {
  const response = await post(backend, `/api/rpc/${path}`, input === undefined ? {} : { json: input }, {
    authorization: `Bearer ${token}`,
  });
  return { status: response.status, body: (await response.json()).json };
}

test("every procedure checks its input against the contract", async () => {
  const backend = createFakeBackend();
  const { accessToken } = backend.issueSession();
  for (const [path, input] of [
    ["tasks/updateStatus", { id: "tsk_201", status: "finished" }],
    ["tasks/updateStatus", { id: "tsk_201" }],
    ["tasks/addComment", { taskId: "tsk_201", comment: "   " }],
    ["tasks/listShoots", { limit: 0 }],
    ["presence/report", { idleSeconds: -1 }],
  ]) {
    const answer = await call(backend, accessToken, path, input);
    assert.equal(answer.status, 400, `${path} ${JSON.stringify(input)}`);
    assert.equal(answer.body.code, "BAD_REQUEST");
  }
  assert.equal(backend.store.findTask("tsk_201").status, "wrapped", "a refused change changes nothing");
});

test("an answer that breaks the contract is a server error, not a silent success", async () => {
  const backend = createFakeBackend();
  const { accessToken } = backend.issueSession();
  backend.store.findTask("tsk_201").dueDate = "yarın";
  const answer = await call(backend, accessToken, "tasks/listShoots", { status: "wrapped" });
  assert.equal(answer.status, 500);
});

test("wrapped shoots of every assignee, a status change and a comment land in the store", async () => {
  const backend = createFakeBackend();
  const { accessToken } = backend.issueSession();
  const everyone = await call(backend, accessToken, "tasks/listShoots", { status: "wrapped", limit: 100, includeAllAssignees: true });
  const mine = await call(backend, accessToken, "tasks/listShoots", { status: "wrapped" });
  assert.deepEqual(everyone.body.items.map((item) => item.id), ["tsk_201", "tsk_202", "tsk_203", "tsk_204"]);
  assert.deepEqual(mine.body.items.map((item) => item.id), ["tsk_201"]);

  const comment = await call(backend, accessToken, "tasks/addComment", { taskId: "tsk_202", comment: "📂 Dosyalar kopyalandı" });
  assert.equal(comment.status, 200);
  assert.equal(comment.body.userName, "Ayşe Yılmaz");
  assert.equal((await call(backend, accessToken, "tasks/updateStatus", { id: "tsk_202", status: "transferred" })).status, 200);

  const after = await call(backend, accessToken, "tasks/listShoots", { status: "wrapped", includeAllAssignees: true });
  assert.deepEqual(after.body.items.map((item) => item.id), ["tsk_201", "tsk_203", "tsk_204"]);
  const stored = await (await backend.fetch(new Request("http://127.0.0.1:8787/__fake/tasks"))).json();
  assert.equal(stored.find((item) => item.id === "tsk_202").comments.at(-1).comment, "📂 Dosyalar kopyalandı");
  assert.equal((await call(backend, accessToken, "tasks/addComment", { taskId: "tsk_999", comment: "x" })).status, 404);
});

test("each backend starts from the same fixtures", async () => {
  const first = createFakeBackend();
  first.store.findTask("tsk_201").status = "transferred";
  assert.equal(createFakeBackend().store.findTask("tsk_201").status, "wrapped");
});

test("appUpdate.check and the update feed answer what a test arranged", async () => {
  const { mkdtemp, writeFile, rm } = await import("node:fs/promises");
  const { join } = await import("node:path");
  const { tmpdir } = await import("node:os");
  const dir = await mkdtemp(join(tmpdir(), "fake-update-"));
  const packageFile = join(dir, "orvesta.tar.gz");
  await writeFile(packageFile, Buffer.from([0x1f, 0x8b, 1, 2, 3]));
  const backend = createFakeBackend();
  const feedPath = "/api/app/desktop-shell-updates/linux/x86_64/1.1.0?app=mirvane";
  const get = (path) => backend.fetch(new Request(`http://127.0.0.1:8787${path}`));
  const policy = async () => (await call(backend, "none", "appUpdate/check", { platform: "linux", target: "mirvane" })).body;

  // By default: nothing newer, and the feed has no content.
  assert.equal((await policy()).forceUpdate, false);
  assert.equal((await get(feedPath)).status, 204);

  for (const [arrangement, expected] of [
    [{ policy: "offer", version: "1.2.0" }, { version: "1.2.0", minVersion: "1.0.0", releaseNotes: "", forceUpdate: false }],
    [{ policy: "forced", version: "1.3.0", releaseNotes: "Gerekli" }, { version: "1.3.0", minVersion: "1.3.0", releaseNotes: "Gerekli", forceUpdate: true }],
    [{ policy: "none" }, { version: "1.1.0", minVersion: "1.0.0", releaseNotes: "", forceUpdate: false }],
  ]) {
    assert.equal((await post(backend, "/__fake/update", arrangement)).status, 200);
    const answer = await call(backend, "none", "appUpdate/check", { platform: "linux", target: "mirvane" });
    assert.equal(answer.status, 200);
    if (arrangement.policy === "none") assert.equal(answer.body.forceUpdate, false);
    else assert.deepEqual(answer.body, expected);
  }

  await post(backend, "/__fake/update", { feed: { version: "1.2.0", notes: "Yeni", package: packageFile, signature: "c2ln" } });
  const feed = await get(feedPath);
  assert.equal(feed.status, 200);
  const release = await feed.json();
  assert.equal(release.version, "1.2.0");
  assert.equal(release.signature, "c2ln");
  assert.equal(release.url, "http://127.0.0.1:8787/__fake/update/package");
  const served = await get("/__fake/update/package");
  assert.deepEqual([...new Uint8Array(await served.arrayBuffer())], [0x1f, 0x8b, 1, 2, 3]);
  assert.ok(backend.requests.some((r) => r.path === "/api/app/desktop-shell-updates/linux/x86_64/1.1.0"));

  assert.equal((await post(backend, "/__fake/update", { policy: "sometimes" })).status, 400);
  assert.equal((await post(backend, "/__fake/update", { feed: { version: "1.2.0" } })).status, 400);
  await rm(dir, { recursive: true });
});

test("the seeded store is the same on every start: hundreds of tasks, several people and customers, every status", () => {
  const fixed = () => Date.parse("2026-12-16T09:00:00Z");
  const first = createFakeBackend({ now: fixed }).store.tasks;
  const again = createFakeBackend({ now: fixed }).store.tasks;
  assert.deepEqual(JSON.parse(JSON.stringify(first)), JSON.parse(JSON.stringify(again)));
  assert.ok(first.length >= 300, `${first.length} tasks`);
  const statuses = new Set(first.map((task) => task.status));
  for (const status of ["todo", "in_progress", "internal_review", "client_review", "approved", "planned", "shooting", "wrapped", "transferred", "done", "cancelled"]) {
    assert.ok(statuses.has(status), status);
  }
  assert.ok(new Set(first.map((task) => task.assignedTo)).size >= 4);
  assert.ok(new Set(first.map((task) => task.customerName).filter(Boolean)).size >= 5);
  assert.equal(new Set(first.map((task) => task.id)).size, first.length, "ids are unique");
  // The media page's wrapped shoots stay the only ones.
  assert.deepEqual(first.filter((task) => task.status === "wrapped").map((task) => task.id), ["tsk_201", "tsk_202", "tsk_203", "tsk_204"]);
});

test("the list pages through the caller's active tasks", async () => {
  const backend = createFakeBackend();
  const { accessToken } = backend.issueSession();
  const active = backend.store.tasks.filter(
    (task) => task.assignedTo === "usr_ayse" && !["done", "cancelled", "transferred"].includes(task.status),
  );
  const first = await call(backend, accessToken, "tasks/list", { status: "all", page: 1, limit: 20 });
  assert.deepEqual(first.body.meta, { page: 1, limit: 20, total: active.length, pageCount: Math.ceil(active.length / 20) });
  const last = await call(backend, accessToken, "tasks/list", { status: "all", page: first.body.meta.pageCount, limit: 20 });
  assert.deepEqual(last.body.items.map((item) => item.id), active.slice((first.body.meta.pageCount - 1) * 20).map((task) => task.id));
});

test("done today counts only the tasks finished on the Istanbul day of now", async () => {
  // 23:30 in Istanbul on 16 December.
  const now = Date.parse("2026-12-16T20:30:00Z");
  const backend = createFakeBackend({ now: () => now });
  const { accessToken } = backend.issueSession();
  for (const task of backend.store.tasks) if (task.status === "done") task.status = "cancelled";
  const mine = backend.store.tasks.filter((task) => task.assignedTo === "usr_ayse");
  const finish = (task, at) => Object.assign(task, { status: "done", completedAt: new Date(at) });
  finish(mine[0], "2026-12-15T21:00:00Z"); // 00:00 on the 16th in Istanbul: today
  finish(mine[1], "2026-12-16T20:00:00Z"); // 23:00: today
  finish(mine[2], "2026-12-15T20:59:00Z"); // 23:59 on the 15th: yesterday
  finish(mine[3], "2026-12-10T10:00:00Z"); // days ago
  const stats = await call(backend, accessToken, "tasks/stats");
  assert.equal(stats.body.doneToday, 2);

  // A completion through the server counts from now on.
  assert.equal((await call(backend, accessToken, "tasks/complete", { id: mine[4].id })).status, 200);
  assert.equal((await call(backend, accessToken, "tasks/stats")).body.doneToday, 3);
  // Moving it back out of done stops counting it.
  await call(backend, accessToken, "tasks/updateStatus", { id: mine[4].id, status: "in_progress" });
  assert.equal((await call(backend, accessToken, "tasks/stats")).body.doneToday, 2);
});

test("review steps keep what they were sent; a revision note becomes a comment", async () => {
  const backend = createFakeBackend();
  const { accessToken } = backend.issueSession();
  const exit = { kind: "customer_already_approved", evidence: { channel: "phone", note: "Telefonda onayladı" } };
  const decided = await call(backend, accessToken, "tasks/decideInternalReview", { id: "tsk_103", versionId: "ver_9", qualityScore: 5, exit });
  assert.deepEqual(decided.body, { id: "tsk_103", status: "approved" });
  assert.deepEqual(backend.store.findTask("tsk_103").reviews.map(({ procedure, input, by }) => ({ procedure, input, by })), [
    { procedure: "decideInternalReview", input: { id: "tsk_103", versionId: "ver_9", qualityScore: 5, exit }, by: "usr_ayse" },
  ]);

  await call(backend, accessToken, "tasks/requestRevision", { id: "tsk_102", note: "  Logo büyüsün  " });
  const task = backend.store.findTask("tsk_102");
  assert.equal(task.status, "in_progress");
  assert.deepEqual(task.reviews.at(-1).input, { id: "tsk_102", note: "Logo büyüsün" });
  assert.equal(task.comments.at(-1).comment, "Logo büyüsün");
});

test("the approval right follows the role or the project's lead", async () => {
  const backend = createFakeBackend();
  const { accessToken } = backend.issueSession();
  const right = async (id) => (await call(backend, accessToken, "tasks/getWithRelations", { id })).body.permissions.canApprove;
  assert.equal(await right("tsk_103"), true, "Ayşe leads the hotel's project");
  assert.equal(await right("tsk_102"), false, "the café's project has another lead");
  const owner = createFakeBackend({ owner: true });
  const ownerToken = owner.issueSession().accessToken;
  assert.equal((await call(owner, ownerToken, "tasks/getWithRelations", { id: "tsk_102" })).body.permissions.canApprove, true);
});

function arrangeCall(backend, what, body) {
  return post(backend, `/__fake/${what}`, body);
}

test("attendance is the seven Istanbul days that end today, across the Istanbul midnight", async () => {
  for (const [name, instant, lastDate, todayStatus] of [
    // Sunday 21:30 UTC is already Monday 00:30 in Istanbul: today is a working day not yet begun.
    ["just after Istanbul midnight", Date.UTC(2026, 11, 13, 21, 30), "2026-12-14", "off"],
    // Monday 20:59 UTC is Monday 23:59 in Istanbul.
    ["late on a working day", Date.UTC(2026, 11, 14, 20, 59), "2026-12-14", "on_time"],
    ["on a Sunday in Istanbul", Date.UTC(2026, 11, 13, 12, 0), "2026-12-13", "not_expected"],
  ]) {
    const backend = createFakeBackend({ now: () => instant });
    const { accessToken } = backend.issueSession();
    const { status, body } = await call(backend, accessToken, "workHours/attendanceMine", {});
    assert.equal(status, 200, name);
    assert.equal(body.days.length, 7, name);
    assert.equal(body.days.at(-1).date, lastDate, name);
    assert.equal(body.days.at(-1).status, todayStatus, name);
    const dates = body.days.map((day) => day.date);
    assert.deepEqual([...dates].sort(), dates, `${name}: in date order`);
    assert.equal(new Set(dates).size, 7, `${name}: seven different days`);
  }
});

test("today's worked minutes follow the clock and never pass the expected minutes", async () => {
  // Wednesday 10:00 in Istanbul: started at 08:52, 68 minutes so far.
  const backend = createFakeBackend({ now: () => Date.UTC(2026, 11, 16, 7, 0) });
  const { accessToken } = backend.issueSession();
  const today = (await call(backend, accessToken, "workHours/attendanceMine", {})).body.days.at(-1);
  assert.deepEqual(
    { worked: today.workedMinutes, first: today.firstActivity, start: today.scheduledStart },
    { worked: 68, first: "08:52", start: "09:00" },
  );
  const evening = createFakeBackend({ now: () => Date.UTC(2026, 11, 16, 19, 0) });
  const token = evening.issueSession().accessToken;
  const late = (await call(evening, token, "workHours/attendanceMine", {})).body.days.at(-1);
  assert.equal(late.workedMinutes, late.expectedMinutes);
});

test("an arranged schedule, pomodoro and notification reach the procedures; bad ones are refused", async () => {
  const backend = createFakeBackend();
  const { accessToken } = backend.issueSession();
  const seeded = await (await backend.fetch(new Request("http://127.0.0.1:8787/__fake/schedule"))).json();
  assert.deepEqual(seeded, (await call(backend, accessToken, "workHours/mySchedule")).body);
  const flexible = { template: { name: "Esnek", isFlexible: true, weeklyTargetMinutes: 2250, days: [] } };
  assert.equal((await arrangeCall(backend, "schedule", flexible)).status, 200);
  assert.deepEqual((await call(backend, accessToken, "workHours/mySchedule")).body, flexible);
  assert.ok((await call(backend, accessToken, "workHours/attendanceMine", {})).body.days.every((day) => day.status === "flexible"));

  const startedAt = Date.UTC(2026, 11, 16, 9, 0);
  assert.equal((await arrangeCall(backend, "pomodoro", { running: true, startedAt, workMin: 50, breakMin: 10 })).status, 200);
  const pomodoro = (await call(backend, accessToken, "pomodoro/get")).body;
  assert.deepEqual({ ...pomodoro, startedAt: new Date(pomodoro.startedAt).getTime() }, { running: true, startedAt, workMin: 50, breakMin: 10 });

  const before = (await call(backend, accessToken, "notifications/unreadCount")).body.count;
  const added = await (await arrangeCall(backend, "notifications", { type: "task_due", title: "Teslim yaklaşıyor", message: "Yarın 10:00" })).json();
  assert.equal((await call(backend, accessToken, "notifications/unreadCount")).body.count, before + 1);
  const list = (await call(backend, accessToken, "notifications/listWithUnread", { limit: 1 })).body;
  assert.deepEqual([list.items[0].id, list.items[0].isRead], [added.id, false]);

  for (const [what, body] of [
    ["schedule", { template: { name: "x", isFlexible: false, weeklyTargetMinutes: 0, days: [{ weekday: 7, start: "09:00", end: "18:00", breakMinutes: 0 }] } }],
    ["pomodoro", { running: true, startedAt: "dün", workMin: 25, breakMin: 5 }],
    ["notifications", { message: "başlıksız" }],
  ]) {
    assert.equal((await arrangeCall(backend, what, body)).status, 400, what);
  }
  assert.equal((await call(backend, accessToken, "pomodoro/get")).body.workMin, 50, "a refused pomodoro changes nothing");
});

test("an arranged schedule at the edges of the day still gives valid attendance times", async () => {
  for (const [start, end] of [["00:00", "23:59"], ["00:05", "08:00"], ["23:30", "23:59"]]) {
    const backend = createFakeBackend({ now: () => Date.UTC(2026, 11, 16, 20, 50) });
    const { accessToken } = backend.issueSession();
    const days = [0, 1, 2, 3, 4, 5, 6].map((weekday) => ({ weekday, start, end, breakMinutes: 0 }));
    await arrangeCall(backend, "schedule", { template: { name: "Nöbet", isFlexible: false, weeklyTargetMinutes: 0, days } });
    const answer = await call(backend, accessToken, "workHours/attendanceMine", {});
    // The contract checks every time and count; a bad one is a 500.
    assert.equal(answer.status, 200, `${start}-${end}`);
    assert.equal(answer.body.days.length, 7);
  }
});

test("only the latest presence report is kept", async () => {
  let now = Date.UTC(2026, 11, 16, 8, 0);
  const backend = createFakeBackend({ now: () => now });
  const { accessToken } = backend.issueSession();
  const latest = async () => (await (await backend.fetch(new Request("http://127.0.0.1:8787/__fake/presence"))).json()).report;
  assert.equal(await latest(), null);
  await call(backend, accessToken, "presence/report", { idleSeconds: 12 });
  now += 60_000;
  await call(backend, accessToken, "presence/report", { idleSeconds: 340 });
  const report = await latest();
  assert.deepEqual([report.idleSeconds, new Date(report.reportedAt).getTime()], [340, now]);
});
