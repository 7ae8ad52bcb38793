import { afterEach, describe, expect, it, vi } from "vitest";
import { base64ToBytes, bytesToBase64, fetch } from "./http";
import { installFakeIpc, type FakeIpc } from "./ipc-fake";

interface Deferred<T> {
  promise: Promise<T>;
  resolve: (value: T) => void;
  reject: (reason: unknown) => void;
}

function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const encoder = new TextEncoder();
const b64 = (text: string) => bytesToBase64(encoder.encode(text));

interface Head {
  status: number;
  statusText: string;
  url: string;
  headers: Array<[string, string]>;
}

// A stand-in for the native service: the test decides when the head and each
// body chunk arrive.
class FakeHttp {
  readonly sends: Array<Deferred<Head>> = [];
  readonly reads: Array<Deferred<{ chunk: string; done: boolean }>> = [];
  readonly fetchArgs: Array<Record<string, unknown>> = [];
  readonly ipc: FakeIpc;
  private readWaiters: Array<() => void> = [];

  constructor(fetchHandler?: (args: Record<string, unknown>) => unknown) {
    this.ipc = installFakeIpc({
      handlers: {
        "plugin:http|fetch": (args) => {
          this.fetchArgs.push(args);
          return fetchHandler ? fetchHandler(args) : 7;
        },
        "plugin:http|fetch_send": (args) => {
          const head = deferred<Head>();
          this.sends.push(head);
          return head.promise.then((h) => ({ ...h, rid: args.rid }));
        },
        "plugin:http|fetch_read_body": () => {
          const read = deferred<{ chunk: string; done: boolean }>();
          this.reads.push(read);
          this.readWaiters.splice(0).forEach((wake) => wake());
          return read.promise;
        },
        "plugin:http|fetch_cancel": () => null,
        "plugin:http|fetch_cancel_body": () => null,
      },
    });
  }

  // The n-th read (1-based) once the page has asked for it.
  async read(n: number): Promise<Deferred<{ chunk: string; done: boolean }>> {
    while (this.reads.length < n) await new Promise<void>((wake) => this.readWaiters.push(wake));
    return this.reads[n - 1];
  }

  async sent(): Promise<Deferred<Head>> {
    while (this.sends.length === 0) await Promise.resolve().then(() => new Promise((r) => setTimeout(r, 0)));
    return this.sends[0];
  }

  calls(cmd: string) {
    return this.ipc.invokes.filter((i) => i.cmd === cmd).map((i) => i.args);
  }
}

const okHead: Head = {
  status: 200,
  statusText: "OK",
  url: "https://app.quillfen.com/rpc",
  headers: [["content-type", "application/json"], ["x-reply", "yes"]],
};

let http: FakeHttp | undefined;
afterEach(() => http?.ipc.uninstall());

describe("base64 helpers", () => {
  it("round-trip every byte value, also past the chunking boundary", () => {
    const bytes = new Uint8Array(70000).map((_, i) => (i * 7) % 256);
    expect(base64ToBytes(bytesToBase64(bytes))).toEqual(bytes);
    expect(bytesToBase64(new Uint8Array())).toBe("");
  });
});

describe("fetch through the native service", () => {
  it("sends method, url, headers and no body, and gives a standard Response", async () => {
    http = new FakeHttp();
    const pending = fetch("https://app.quillfen.com/rpc", { headers: { Authorization: "Bearer t", "X-App": "1" } });
    (await http.sent()).resolve(okHead);
    const response = await pending;
    expect(http.fetchArgs).toEqual([
      {
        method: "GET",
        url: "https://app.quillfen.com/rpc",
        headers: [
          ["authorization", "Bearer t"],
          ["x-app", "1"],
        ],
        body: null,
        redirect: "follow",
      },
    ]);
    expect(http.calls("plugin:http|fetch_send")).toEqual([{ rid: 7 }]);
    expect(response).toBeInstanceOf(Response);
    expect(response.status).toBe(200);
    expect(response.ok).toBe(true);
    expect(response.statusText).toBe("OK");
    expect(response.url).toBe("https://app.quillfen.com/rpc");
    expect(response.headers.get("X-Reply")).toBe("yes");

    const text = response.json();
    (await http.read(1)).resolve({ chunk: b64('{"a":'), done: false });
    (await http.read(2)).resolve({ chunk: b64("1}"), done: true });
    await expect(text).resolves.toEqual({ a: 1 });
    expect(http.calls("plugin:http|fetch_read_body")).toEqual([{ rid: 7 }, { rid: 7 }]);
  });

  it("hands each chunk to the reader as it arrives, before the body is complete", async () => {
    http = new FakeHttp();
    const pending = fetch("https://app.quillfen.com/chat", { method: "POST", body: "{}" });
    (await http.sent()).resolve({ ...okHead, headers: [["content-type", "text/event-stream"]] });
    const reader = (await pending).body!.getReader();
    const decoder = new TextDecoder();

    (await http.read(1)).resolve({ chunk: b64("data: one\n\n"), done: false });
    const first = await reader.read();
    expect(decoder.decode(first.value)).toBe("data: one\n\n");
    expect(http.reads.length).toBeLessThanOrEqual(2); // nothing read ahead beyond the next chunk

    (await http.read(2)).resolve({ chunk: b64("data: two\n\n"), done: false });
    expect(decoder.decode((await reader.read()).value)).toBe("data: two\n\n");
    (await http.read(3)).resolve({ chunk: "", done: true });
    expect((await reader.read()).done).toBe(true);
  });

  // name, body, the bytes sent, the content type it implies
  const bodyCases: Array<[string, () => BodyInit, number[], string | null]> = [
    ["a string", () => "héllo", Array.from(encoder.encode("héllo")), "text/plain;charset=UTF-8"],
    ["a Uint8Array", () => new Uint8Array([0, 255, 10]), [0, 255, 10], null],
    ["an ArrayBuffer", () => new Uint8Array([1, 2, 3]).buffer, [1, 2, 3], null],
    ["a DataView over part of a buffer", () => new DataView(new Uint8Array([9, 8, 7, 6]).buffer, 1, 2), [8, 7], null],
    ["a Blob with a type", () => new Blob(["blob"], { type: "text/csv" }), Array.from(encoder.encode("blob")), "text/csv"],
    ["a Blob without a type", () => new Blob([new Uint8Array([65, 66])]), [65, 66], null],
    [
      "URLSearchParams",
      () => new URLSearchParams({ a: "1", b: "x y" }),
      Array.from(encoder.encode("a=1&b=x+y")),
      "application/x-www-form-urlencoded;charset=UTF-8",
    ],
  ];
  it.each(bodyCases)("encodes %s as the request body", async (_name, makeBody, expected, contentType) => {
    http = new FakeHttp();
    const pending = fetch("https://quillfen.com/upload", { method: "PUT", body: makeBody() });
    (await http.sent()).resolve({ ...okHead, status: 204, statusText: "No Content" });
    await pending;
    const args = http.fetchArgs[0];
    expect(Array.from(base64ToBytes(args.body as string))).toEqual(expected);
    const headers = new Map(args.headers as Array<[string, string]>);
    expect(headers.get("content-type") ?? null).toBe(contentType);
    expect(args.method).toBe("PUT");
  });

  it("keeps a content type the caller set", async () => {
    http = new FakeHttp();
    const pending = fetch("https://quillfen.com/x", {
      method: "POST",
      body: "{}",
      headers: [["Content-Type", "application/json"]],
    });
    (await http.sent()).resolve({ ...okHead, status: 204 });
    await pending;
    expect(http.fetchArgs[0].headers).toEqual([["content-type", "application/json"]]);
  });

  it.each([
    ["a Headers object", () => new Headers({ "X-One": "1", Accept: "a/b" })],
    ["an array of pairs", () => [["X-One", "1"], ["Accept", "a/b"]] as [string, string][]],
    ["a record", () => ({ "X-One": "1", Accept: "a/b" })],
  ])("takes headers given as %s", async (_name, makeHeaders) => {
    http = new FakeHttp();
    const pending = fetch(new URL("https://quillfen.com/h"), { headers: makeHeaders() });
    (await http.sent()).resolve({ ...okHead, status: 204 });
    await pending;
    expect(http.fetchArgs[0].headers).toEqual([
      ["accept", "a/b"],
      ["x-one", "1"],
    ]);
    expect(http.fetchArgs[0].url).toBe("https://quillfen.com/h");
  });

  it("takes method, headers, body and redirect mode from a Request", async () => {
    http = new FakeHttp();
    const request = new Request("https://quillfen.com/r", {
      method: "POST",
      headers: { "X-From": "request" },
      body: "payload",
      redirect: "manual",
    });
    const pending = fetch(request);
    (await http.sent()).resolve({ ...okHead, status: 302, statusText: "Found", headers: [["location", "/elsewhere"]] });
    const response = await pending;
    expect(response.status).toBe(302);
    const args = http.fetchArgs[0];
    expect(args.method).toBe("POST");
    expect(args.redirect).toBe("manual");
    expect(new TextDecoder().decode(base64ToBytes(args.body as string))).toBe("payload");
    expect(new Map(args.headers as Array<[string, string]>).get("x-from")).toBe("request");
  });

  it("gives a null body for bodiless statuses and HEAD, and lets the native side go", async () => {
    for (const [method, status] of [["GET", 204], ["GET", 304], ["HEAD", 200]] as const) {
      http?.ipc.uninstall();
      http = new FakeHttp();
      const pending = fetch("https://quillfen.com/n", { method });
      (await http.sent()).resolve({ ...okHead, status });
      const response = await pending;
      expect(response.status).toBe(status);
      expect(response.body).toBeNull();
      expect(http.calls("plugin:http|fetch_cancel_body")).toEqual([{ rid: 7 }]);
      expect(http.reads).toHaveLength(0);
    }
  });

  it("cancelling the body stream drops the native body", async () => {
    http = new FakeHttp();
    const pending = fetch("https://quillfen.com/big");
    (await http.sent()).resolve(okHead);
    const response = await pending;
    await response.body!.cancel();
    expect(http.calls("plugin:http|fetch_cancel_body")).toEqual([{ rid: 7 }]);
  });
});

describe("fetch failures", () => {
  it("rejects with a TypeError carrying the native text, such as the scope refusal", async () => {
    const refusal = "url not allowed on the configured scope: http://quillfen.com/";
    http = new FakeHttp(() => {
      throw refusal;
    });
    const error = await fetch("http://quillfen.com/").catch((e: unknown) => e);
    expect(error).toBeInstanceOf(TypeError);
    expect((error as TypeError).message).toBe(refusal);
    expect(http.calls("plugin:http|fetch_send")).toHaveLength(0);
  });

  it("rejects when the send fails and errors the stream when a read fails", async () => {
    http = new FakeHttp();
    const failing = fetch("https://quillfen.com/down");
    (await http.sent()).reject("Couldn't connect to server");
    await expect(failing).rejects.toThrow(new TypeError("Couldn't connect to server"));

    http.ipc.uninstall();
    http = new FakeHttp();
    const pending = fetch("https://quillfen.com/cut");
    (await http.sent()).resolve(okHead);
    const text = (await pending).text();
    (await http.read(1)).resolve({ chunk: b64("partial"), done: false });
    (await http.read(2)).reject("Connection reset");
    await expect(text).rejects.toThrow(new TypeError("Connection reset"));
  });

  it("refuses a URL that does not parse without asking the native side", async () => {
    http = new FakeHttp();
    await expect(fetch("https://exa mple.com:99999/")).rejects.toBeInstanceOf(TypeError);
    expect(http.ipc.invokes).toHaveLength(0);
  });
});

describe("fetch abort", () => {
  // The signal's DOMException may come from another realm than the test's global.
  const isAbortError = (error: unknown) =>
    typeof error === "object" && error !== null && (error as { name?: unknown }).name === "AbortError";

  it("an already aborted signal rejects at once, with nothing sent", async () => {
    http = new FakeHttp();
    const controller = new AbortController();
    controller.abort();
    const error = await fetch("https://quillfen.com/", { signal: controller.signal }).catch((e: unknown) => e);
    expect(isAbortError(error)).toBe(true);
    expect(http.ipc.invokes).toHaveLength(0);
  });

  it("aborting while waiting for the head rejects and cancels natively", async () => {
    http = new FakeHttp();
    const controller = new AbortController();
    const pending = fetch("https://quillfen.com/slow", { signal: controller.signal });
    await http.sent();
    controller.abort();
    const error = await pending.catch((e: unknown) => e);
    expect(isAbortError(error)).toBe(true);
    expect(http.calls("plugin:http|fetch_cancel")).toEqual([{ rid: 7 }]);
  });

  it("aborting mid-body errors the stream and cancels natively", async () => {
    http = new FakeHttp();
    const controller = new AbortController();
    const pending = fetch("https://quillfen.com/stream", { signal: controller.signal });
    (await http.sent()).resolve(okHead);
    const reader = (await pending).body!.getReader();
    (await http.read(1)).resolve({ chunk: b64("first"), done: false });
    expect(new TextDecoder().decode((await reader.read()).value)).toBe("first");
    await http.read(2);
    controller.abort();
    const error = await reader.read().catch((e: unknown) => e);
    expect(isAbortError(error)).toBe(true);
    expect(http.calls("plugin:http|fetch_cancel")).toEqual([{ rid: 7 }]);
  });

  it("an abort reason given by the caller is the rejection", async () => {
    http = new FakeHttp();
    const controller = new AbortController();
    const pending = fetch("https://quillfen.com/slow", { signal: controller.signal });
    await http.sent();
    controller.abort("gave up");
    await expect(pending).rejects.toBe("gave up");
  });

  it("aborting after the body ended changes nothing", async () => {
    http = new FakeHttp();
    const controller = new AbortController();
    const pending = fetch("https://quillfen.com/done", { signal: controller.signal });
    (await http.sent()).resolve(okHead);
    const text = (await pending).text();
    (await http.read(1)).resolve({ chunk: b64("all"), done: true });
    await expect(text).resolves.toBe("all");
    controller.abort();
    expect(http.calls("plugin:http|fetch_cancel")).toHaveLength(0);
  });
});

describe("bodies the page lets go", () => {
  // Stands in for the engine's collector: everything anybody asked it to watch
  // is collected at once.
  class CollectingRegistry<T> {
    static all: Array<CollectingRegistry<unknown>> = [];
    readonly watched: T[] = [];
    constructor(readonly cleanup: (held: T) => void) {
      CollectingRegistry.all.push(this as CollectingRegistry<unknown>);
    }
    register(_target: object, held: T) {
      this.watched.push(held);
    }
    unregister() {
      return false;
    }
    static collectEverything() {
      for (const registry of CollectingRegistry.all) registry.watched.splice(0).forEach((held) => registry.cleanup(held));
    }
  }
  afterEach(() => {
    vi.unstubAllGlobals();
    CollectingRegistry.all = [];
  });

  it("a body read through response.body streams on after the Response itself is collected", async () => {
    vi.resetModules();
    vi.stubGlobal("FinalizationRegistry", CollectingRegistry);
    const { fetch: freshFetch } = await import("./http");
    http = new FakeHttp();
    const pending = freshFetch("https://app.quillfen.com/api/dashboard/ai/chat", { method: "POST", body: "{}" });
    (await http.sent()).resolve(okHead);
    // The chat client keeps the stream and lets the Response go.
    const reader = (await pending).body!.getReader();
    (await http.read(1)).resolve({ chunk: b64("data: 1\n\n"), done: false });
    expect(new TextDecoder().decode((await reader.read()).value)).toBe("data: 1\n\n");
    CollectingRegistry.collectEverything();
    (await http.read(2)).resolve({ chunk: b64("data: 2\n\n"), done: true });
    expect(new TextDecoder().decode((await reader.read()).value)).toBe("data: 2\n\n");
    expect((await reader.read()).done).toBe(true);
    expect(http.calls("plugin:http|fetch_cancel_body")).toEqual([]);
  });
});
