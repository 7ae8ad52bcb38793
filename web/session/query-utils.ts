// Query-option factories over the server client: queryUtils.tasks.list.queryOptions({input}).
// Keys are data: [["tasks", "list"], {input, type: "query"}]; [["tasks"], {}] is the
// prefix that invalidates every query of the namespace.
import { createTanstackQueryUtils, type RouterUtils } from "@orpc/tanstack-query";
import { rpcClient, type RpcClient } from "./rpc";

export type RpcQueryUtils = RouterUtils<RpcClient>;

export function createQueryUtils(client: RpcClient): RpcQueryUtils {
  return createTanstackQueryUtils(client);
}

export const queryUtils: RpcQueryUtils = createQueryUtils(rpcClient);
