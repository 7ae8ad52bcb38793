// The stored session: the settings and the access token, both read natively
// (the token from the credential store). The main window's entry begins the
// read before the shell's code has arrived, so that the auth provider, which
// mounts only after that code and its first render, finds the answers there.
import { nativeBridge } from "./native-bridge";
import type { AppSettings } from "./native-types";

// A token that could not be read (the credential store did not answer) is
// null with the store's failure beside it; the settings still count.
export type StoredSession = [settings: Partial<AppSettings>, token: string | null, tokenFailure?: { error: unknown }];

let begun: Promise<StoredSession> | null = null;

function readStoredSession(): Promise<StoredSession> {
  const token = nativeBridge.getAuthToken().then(
    (value) => ({ value, failure: undefined }),
    (error: unknown) => ({ value: null, failure: { error } }),
  );
  return Promise.all([nativeBridge.getSettings(), token]).then(([settings, read]) =>
    read.failure ? [settings, null, read.failure] : [settings, read.value],
  );
}

export function beginStoredSessionRead(): void {
  const read = readStoredSession();
  // Whoever takes the read sees its failure; until then it is not unhandled.
  read.catch(() => {});
  begun = read;
}

// The read begun at start, to the first to ask for it; any later call (a
// provider mounted again) reads anew, as the session may have changed since.
export function takeStoredSession(): Promise<StoredSession> {
  const read = begun ?? readStoredSession();
  begun = null;
  return read;
}
