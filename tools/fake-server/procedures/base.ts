// What every domain's procedures start from: the contract, the request's
// context, and the signed-in variant that refuses a call without a session.
import { implement, ORPCError } from "@orpc/server";
import { contract } from "../../../web/contract/index";
import type { UpdatePolicy } from "../../../web/contract/app-update";
import type { Store } from "../store";

export interface FakeUser {
  id: string;
  name: string;
  email: string;
  image: string;
  roles: Array<{ roleName: string }>;
}

export interface FakeContext {
  // null when the bearer token is missing, unknown or expired
  user: FakeUser | null;
  appVersion: string | null;
  store: Store;
  // What appUpdate.check answers, as a test arranged it; null: no update.
  updatePolicy: UpdatePolicy | null;
}

export const base = implement(contract).$context<FakeContext>();

export const signedIn = base.use(({ context, next }) => {
  if (!context.user) throw new ORPCError("UNAUTHORIZED", { message: "Oturum geçersiz" });
  return next({ context: { user: context.user } });
});

export function notFound(what: string): ORPCError<"NOT_FOUND", unknown> {
  return new ORPCError("NOT_FOUND", { message: `${what} bulunamadı` });
}
