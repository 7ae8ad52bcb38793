// Query-option factories over the server client: queryUtils.tasks.list.queryOptions({input}).
// Keys are data: [["tasks", "list"], {input, type: "query"}]; [["tasks"], {}] is the
// prefix that invalidates every query of the namespace.
import { createTanstackQueryUtils, type ProcedureUtils, type GeneralUtils } from "@orpc/tanstack-query";
import { rpcClient, type RpcClient } from "./rpc";

type RpcQueryProcedure = ProcedureUtils<Record<never, never>, any, any, Error> & GeneralUtils<any>;
export type RpcQueryUtils = RpcQueryProcedure & { [segment: string]: RpcQueryUtils };

export function createQueryUtils(client: RpcClient): RpcQueryUtils {
  return createTanstackQueryUtils(client) as unknown as RpcQueryUtils;
}

export const queryUtils: RpcQueryUtils = createQueryUtils(rpcClient);
