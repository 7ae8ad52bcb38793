// @vitest-environment node
// The client against the fake server's real oRPC handler, in-process.
import { beforeEach, describe, expect, it, vi } from "vitest";
import { ORPCError } from "@orpc/client";
import { createFakeBackend, type FakeBackend } from "../../tools/fake-server/server.mjs";
import { createRpcClient, type AppClientInfo, type FetchFn } from "./rpc";

vi.mock("@/shell/bridge/http", () => ({ fetch: vi.fn() }));

interface SentRequest {
  method: string;
  url: string;
  headers: Record<string, string>;
  body: string;
}

const API_URL = "http://127.0.0.1:8787";
const clientInfo: AppClientInfo = { version: "1.1.0", platform: "windows", target: "mirvane" };

let backend: FakeBackend;
let sent: SentRequest[];

// Records the bytes exactly as the client put them on the wire, then lets the real handler answer.
function recordingFetch(answer: (request: Request) => Promise<Response> = (request) => backend.fetch(request)): FetchFn {
  return async (input, init) => {
    const request = new Request(input, init);
    sent.push({
      method: request.method,
      url: request.url,
      headers: Object.fromEntries(request.headers),
      body: await request.clone().text(),
    });
    return answer(request);
  };
}

function clientWith(options: { token?: string | null; client?: AppClientInfo | null; fetch?: FetchFn } = {}) {
  return createRpcClient({
    url: `${API_URL}/api/rpc`,
    getToken: () => (options.token === undefined ? null : options.token),
    client: options.client === undefined ? clientInfo : options.client,
    fetch: options.fetch ?? recordingFetch(),
  });
}

beforeEach(() => {
  backend = createFakeBackend();
  sent = [];
});

describe("request wire form", () => {
  it("posts the input as a json envelope without meta", async () => {
    const client = clientWith();
    await client.tasks.list({ status: "all", limit: 20 }).catch(() => {});
    expect(sent).toHaveLength(1);
    expect(sent[0].method).toBe("POST");
    expect(sent[0].url).toBe(`${API_URL}/api/rpc/tasks/list`);
    expect(sent[0].body).toBe('{"json":{"status":"all","limit":20}}');
    expect(sent[0].headers["content-type"]).toBe("application/json");
  });

  it("sends an empty object for a call without input", async () => {
    const { token } = { token: backend.issueSession().accessToken };
    await clientWith({ token }).profile.me();
    expect(sent[0].body).toBe("{}");
  });

  it.each<[string, unknown, unknown]>([
    ["a date", { since: new Date("2026-12-15T09:00:00.000Z") }, { json: { since: "2026-12-15T09:00:00.000Z" }, meta: [[1, "since"]] }],
    ["an invalid date", { since: new Date(Number.NaN) }, { json: { since: null }, meta: [[1, "since"]] }],
    ["a big integer", { id: 12345678901234567890n }, { json: { id: "12345678901234567890" }, meta: [[0, "id"]] }],
    ["NaN", { ratio: Number.NaN }, { json: { ratio: null }, meta: [[2, "ratio"]] }],
    ["undefined inside an array", { list: [1, undefined] }, { json: { list: [1, null] }, meta: [[3, "list", 1]] }],
    ["a URL", { link: new URL("https://example.test/a") }, { json: { link: "https://example.test/a" }, meta: [[4, "link"]] }],
    ["a regular expression", { pattern: /ab+c/i }, { json: { pattern: "/ab+c/i" }, meta: [[5, "pattern"]] }],
    ["a set", { tags: new Set(["a", "b"]) }, { json: { tags: ["a", "b"] }, meta: [[6, "tags"]] }],
    ["a map", { counts: new Map([["a", 1]]) }, { json: { counts: [["a", 1]] }, meta: [[7, "counts"]] }],
  ])("replaces %s and lists it in meta", async (_name, input, envelope) => {
    await clientWith().tasks.list(input as never).catch(() => {});
    expect(JSON.parse(sent[0].body)).toEqual(envelope);
  });

  it.each([
    [["tasks", "list"], "/api/rpc/tasks/list"],
    [["a b", "c/d"], "/api/rpc/a%20b/c%2Fd"],
    [["görev", "liste"], "/api/rpc/g%C3%B6rev/liste"],
  ])("posts %j to %s", async (path, expected) => {
    const client = clientWith();
    const procedure = path.reduce((node: any, segment) => node[segment], client);
    await procedure().catch(() => {});
    expect(new URL(sent[0].url).pathname).toBe(expected);
  });
});

describe("application headers", () => {
  it.each<[string, string | null, AppClientInfo | null, Record<string, string | undefined>]>([
    [
      "token and version known",
      "tok-123",
      clientInfo,
      { authorization: "Bearer tok-123", "x-app-version": "1.1.0", "x-app-platform": "windows", "x-app-target": "mirvane" },
    ],
    [
      "no token",
      null,
      clientInfo,
      { authorization: undefined, "x-app-version": "1.1.0", "x-app-platform": "windows", "x-app-target": "mirvane" },
    ],
    [
      "version not yet known",
      "tok-123",
      null,
      { authorization: "Bearer tok-123", "x-app-version": undefined, "x-app-platform": undefined, "x-app-target": undefined },
    ],
  ])("%s", async (_name, token, client, expected) => {
    await clientWith({ token, client }).profile.me().catch(() => {});
    for (const [name, value] of Object.entries(expected)) expect(sent[0].headers[name]).toBe(value);
  });

  it("reads the token afresh for every call", async () => {
    let token = "first";
    const client = createRpcClient({ url: `${API_URL}/api/rpc`, getToken: () => token, client: null, fetch: recordingFetch() });
    await client.profile.me().catch(() => {});
    token = "second";
    await client.profile.me().catch(() => {});
    expect(sent.map((request) => request.headers.authorization)).toEqual(["Bearer first", "Bearer second"]);
  });

  it("sends nothing while the URL is the bare path", async () => {
    const fetch = vi.fn<FetchFn>();
    const client = createRpcClient({ url: () => "/api/rpc", getToken: () => null, client: null, fetch });
    await expect(client.profile.me()).rejects.toThrow();
    expect(fetch).not.toHaveBeenCalled();
  });
});

describe("answers", () => {
  it("restores dates listed in meta", async () => {
    const { accessToken } = backend.issueSession();
    const result = await clientWith({ token: accessToken }).notifications.listWithUnread({ limit: 20 });
    expect(result.items[0].createdAt).toBeInstanceOf(Date);
    expect(result.items[2].readAt).toBeInstanceOf(Date);
    expect(result.items[0].readAt).toBeNull();
    expect(result.unreadCount).toBe(2);
  });

  it("restores a date at the path of a hand-written meta entry", async () => {
    const body = { json: { items: [{ createdAt: "2026-12-15T06:00:00.000Z" }] }, meta: [[1, "items", 0, "createdAt"]] };
    const client = clientWith({ fetch: recordingFetch(async () => Response.json(body)) });
    const result = await client.notifications.listWithUnread({ limit: 20 });
    expect(result.items[0].createdAt).toEqual(new Date("2026-12-15T06:00:00.000Z"));
  });

  it("gives the profile to a valid bearer token", async () => {
    const { accessToken } = backend.issueSession();
    await expect(clientWith({ token: accessToken }).profile.me()).resolves.toMatchObject({ name: "Ayşe Yılmaz" });
  });

  it.each<[string, string | null]>([
    ["no token", null],
    ["an unknown token", "fake-at-unknown"],
  ])("rejects %s with UNAUTHORIZED", async (_name, token) => {
    const error = await clientWith({ token }).profile.me().catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ORPCError);
    expect(error).toMatchObject({ code: "UNAUTHORIZED", status: 401, defined: false });
  });

  it("rejects an expired token", async () => {
    const { accessToken } = backend.issueSession();
    backend.expireAccessTokens();
    await expect(clientWith({ token: accessToken }).profile.me()).rejects.toMatchObject({ status: 401 });
  });

  it("rejects an unknown procedure with NOT_FOUND", async () => {
    // A path outside the contract, as an older or newer client might send.
    await expect((clientWith() as any).nope.missing()).rejects.toMatchObject({ code: "NOT_FOUND", status: 404 });
  });

  it("answers the update check with the running version", async () => {
    await expect(clientWith().appUpdate.check({ platform: "windows", target: "mirvane" })).resolves.toEqual({
      version: "1.1.0",
      minVersion: "1.0.0",
      releaseNotes: "",
      forceUpdate: false,
    });
  });
});

describe("failure bodies", () => {
  it("keeps the fields of an error envelope", async () => {
    const error = { defined: true, code: "TASK_LOCKED", status: 409, message: "Görev kilitli", data: { taskId: "t1" } };
    const client = clientWith({ fetch: recordingFetch(async () => Response.json({ json: error }, { status: 409 })) });
    await expect(client.tasks.updateStatus({ id: "t1", status: "done" })).rejects.toMatchObject(error);
  });

  it.each([
    [400, "BAD_REQUEST"],
    [401, "UNAUTHORIZED"],
    [403, "FORBIDDEN"],
    [404, "NOT_FOUND"],
    [405, "METHOD_NOT_SUPPORTED"],
    [406, "NOT_ACCEPTABLE"],
    [408, "TIMEOUT"],
    [409, "CONFLICT"],
    [412, "PRECONDITION_FAILED"],
    [413, "PAYLOAD_TOO_LARGE"],
    [415, "UNSUPPORTED_MEDIA_TYPE"],
    [422, "UNPROCESSABLE_CONTENT"],
    [429, "TOO_MANY_REQUESTS"],
    [499, "CLIENT_CLOSED_REQUEST"],
    [500, "INTERNAL_SERVER_ERROR"],
    [501, "NOT_IMPLEMENTED"],
    [502, "BAD_GATEWAY"],
    [503, "SERVICE_UNAVAILABLE"],
    [504, "GATEWAY_TIMEOUT"],
    [418, "MALFORMED_ORPC_ERROR_RESPONSE"],
    [426, "MALFORMED_ORPC_ERROR_RESPONSE"],
  ])("a status %i with a body of another shape gives %s", async (status, code) => {
    const client = clientWith({ fetch: recordingFetch(async () => Response.json({ json: { error: "nope" } }, { status })) });
    const error = await client.tasks.list({}).catch((e: unknown) => e);
    expect(error).toMatchObject({ code, status });
    expect((error as ORPCError<string, any>).data).toMatchObject({ status, body: { error: "nope" } });
    expect((error as ORPCError<string, any>).data.headers["content-type"]).toBe("application/json");
  });

  const UNPARSABLE = "Cannot parse response body, please check the response body and content-type.";
  const INVALID = "Invalid RPC response format.";
  const html = (status: number) => new Response("<!doctype html><h1>Bakım</h1>", { status, headers: { "content-type": "text/html; charset=utf-8" } });

  it.each<[string, () => Response, string]>([
    ["not JSON", () => new Response("<html>", { status: 200, headers: { "content-type": "application/json" } }), UNPARSABLE],
    ["an HTML page", () => html(200), UNPARSABLE],
    ["an HTML page on 203", () => html(203), UNPARSABLE],
    ["a redirect page that was not followed", () => html(302), UNPARSABLE],
    ["plain text", () => new Response("OK", { status: 200, headers: { "content-type": "text/plain" } }), UNPARSABLE],
    ["an empty body", () => new Response("", { status: 200, headers: { "content-type": "application/json" } }), UNPARSABLE],
    ["an empty body without a content type", () => new Response(null, { status: 200 }), UNPARSABLE],
    ["no content", () => new Response(null, { status: 204 }), UNPARSABLE],
    ["a download", () => new Response(new Uint8Array([0x50, 0x4b, 3, 4]), { status: 200, headers: { "content-disposition": "attachment; filename=x.bin", "content-type": "application/octet-stream" } }), UNPARSABLE],
    ["JSON null", () => Response.json(null), INVALID],
    ["a JSON array", () => Response.json([{ json: 1 }]), INVALID],
    ["a JSON string", () => Response.json("ok"), INVALID],
    ["an object with other keys", () => Response.json({ name: "Ayşe", roles: [] }), INVALID],
    ["an envelope with an extra key", () => Response.json({ json: 1, error: "x" }), INVALID],
    ["meta that is not a list", () => Response.json({ json: {}, meta: { 0: 1 } }), INVALID],
    ["a meta entry with an unknown type", () => Response.json({ json: { a: 1 }, meta: [[9, "a"]] }), INVALID],
    ["JSON of the wrong shape", () => Response.json({ json: {}, meta: [[1, "missing", "path"]] }), INVALID],
  ])("an answer that is %s fails", async (_name, answer, message) => {
    const client = clientWith({ fetch: recordingFetch(async () => answer()) });
    await expect(client.tasks.list({})).rejects.toThrow(message);
  });
});

describe("successful answers", () => {
  it.each<[string, () => Response, unknown]>([
    ["an envelope", () => Response.json({ json: { count: 2 } }), { count: 2 }],
    ["an envelope of an undefined result", () => Response.json({}), undefined],
    ["an envelope labelled as plain text", () => new Response('{"json":[1,2]}', { status: 200, headers: { "content-type": "text/plain" } }), [1, 2]],
    ["an envelope labelled as HTML", () => new Response('{"json":"a"}', { status: 200, headers: { "content-type": "text/html" } }), "a"],
  ])("%s resolves with its result", async (_name, answer, result) => {
    const client = clientWith({ fetch: recordingFetch(async () => answer()) });
    await expect(client.tasks.list({})).resolves.toEqual(result);
  });
});
