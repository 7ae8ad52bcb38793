// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import { QueryClient } from "@tanstack/react-query";
import { createFakeBackend } from "../../tools/fake-server/server.mjs";
import { createRpcClient } from "./rpc";
import { createQueryUtils, queryUtils } from "./query-utils";

vi.mock("@/shell/bridge/http", () => ({ fetch: vi.fn() }));

describe("queryUtils", () => {
  it.each<[string, () => unknown, unknown]>([
    ["a query with input", () => queryUtils.tasks.list.queryOptions({ input: { status: "all" } }).queryKey, [["tasks", "list"], { input: { status: "all" }, type: "query" }]],
    ["a query without input", () => queryUtils.profile.me.queryOptions().queryKey, [["profile", "me"], { type: "query" }]],
    ["a procedure's prefix", () => queryUtils.tasks.list.key(), [["tasks", "list"], {}]],
    ["a namespace's prefix", () => queryUtils.tasks.key(), [["tasks"], {}]],
    ["a key with input and type", () => queryUtils.tasks.list.key({ input: { limit: 5 }, type: "query" }), [["tasks", "list"], { input: { limit: 5 }, type: "query" }]],
  ])("keys %s as data", (_name, key, expected) => {
    expect(key()).toEqual(expected);
  });

  it("runs queries through the server client and invalidates by namespace prefix", async () => {
    const backend = createFakeBackend();
    const { accessToken } = backend.issueSession();
    const client = createRpcClient({
      url: "http://127.0.0.1:8787/api/rpc",
      getToken: () => accessToken,
      client: null,
      fetch: (input, init) => backend.fetch(new Request(input, init)),
    });
    const utils = createQueryUtils(client);
    const cache = new QueryClient();
    await expect(cache.fetchQuery(utils.notifications.unreadCount.queryOptions())).resolves.toEqual({ count: 2 });
    await cache.fetchQuery(utils.profile.me.queryOptions());
    await cache.invalidateQueries({ queryKey: utils.notifications.key() });
    const stale = cache.getQueryCache().getAll().map((query) => [query.queryKey, query.state.isInvalidated]);
    expect(stale).toEqual([
      [[["notifications", "unreadCount"], { type: "query" }], true],
      [[["profile", "me"], { type: "query" }], false],
    ]);
  });
});
