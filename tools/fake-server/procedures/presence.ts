// Presence reports: only the latest is kept, with when it came.
import type { Store } from "../store";
import { signedIn } from "./base";
import { perStore } from "./per-store";

export interface PresenceState {
  idleSeconds: number;
  reportedAt: Date;
}

const latest = perStore<{ report: PresenceState | null }>(() => ({ report: null }));

export function latestPresence(store: Store): PresenceState | null {
  return latest(store).report;
}

export const presence = signedIn.presence.router({
  report: signedIn.presence.report.handler(({ input, context }) => {
    latest(context.store).report = { idleSeconds: input.idleSeconds, reportedAt: new Date(context.store.now()) };
    return { ok: true };
  }),
});
