// PKCE values for one browser sign-in (RFC 7636, method S256). They live in
// memory only: never logged, stored or shown.

export interface Pkce {
  codeVerifier: string;
  codeChallenge: string;
  state: string;
}

export function base64UrlNoPad(bytes: Uint8Array): string {
  let binary = "";
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

function randomBytes(length: number): Uint8Array {
  return crypto.getRandomValues(new Uint8Array(length));
}

export async function challengeFor(codeVerifier: string): Promise<string> {
  const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(codeVerifier));
  return base64UrlNoPad(new Uint8Array(digest));
}

export async function createPkce(): Promise<Pkce> {
  const codeVerifier = base64UrlNoPad(randomBytes(32));
  const state = base64UrlNoPad(randomBytes(16));
  return { codeVerifier, codeChallenge: await challengeFor(codeVerifier), state };
}
