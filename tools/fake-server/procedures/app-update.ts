import { base } from "./base";

// Answers that the running version is the newest.
export const appUpdate = base.appUpdate.router({
  check: base.appUpdate.check.handler(({ context }) => {
    const current = context.appVersion || "1.1.0";
    return { version: current, minVersion: "1.0.0", releaseNotes: "", forceUpdate: false };
  }),
});
