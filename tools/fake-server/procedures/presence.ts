import { signedIn } from "./base";

export const presence = signedIn.presence.router({
  report: signedIn.presence.report.handler(() => ({ ok: true })),
});
