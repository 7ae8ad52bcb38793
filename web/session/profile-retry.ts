// How long start-up waits for the profile, and how a failed profile call is
// asked again. The session and the stored user fields are known before the
// call, so the shell need not wait for a slow server.
export const STARTUP_PROFILE_WAIT_MS = 3_000;

// Asked again after 5 s, then twice as long each time, at most every 5 minutes.
export const PROFILE_RETRY_FIRST_MS = 5_000;
export const PROFILE_RETRY_LONGEST_MS = 300_000;

export function profileRetryDelay(failures: number): number {
  const doublings = Math.max(0, failures - 1);
  return Math.min(PROFILE_RETRY_LONGEST_MS, PROFILE_RETRY_FIRST_MS * 2 ** Math.min(doublings, 16));
}

// Resolves when the promise settles or the time is up, whichever comes first;
// never rejects (the promise's own handler sees its failure).
export function settledOrAfter(promise: Promise<unknown>, ms: number): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, ms);
    const done = () => {
      clearTimeout(timer);
      resolve();
    };
    promise.then(done, done);
  });
}
