import { base } from "./base";

// The policy a test arranged, else that the running version is the newest.
export const appUpdate = base.appUpdate.router({
  check: base.appUpdate.check.handler(({ context }) => {
    if (context.updatePolicy) return context.updatePolicy;
    const current = context.appVersion || "1.1.0";
    return { version: current, minVersion: "1.0.0", releaseNotes: "", forceUpdate: false };
  }),
});
