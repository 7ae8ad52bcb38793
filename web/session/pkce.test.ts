import { afterEach, describe, expect, it, vi } from "vitest";
import { base64UrlNoPad, challengeFor, createPkce } from "./pkce";

afterEach(() => vi.restoreAllMocks());

describe("base64UrlNoPad", () => {
  it.each<[number[], string]>([
    [[], ""],
    [[0xfb], "-w"],
    [[0xff, 0xff], "__8"],
    [[0xfb, 0xff, 0xbf], "-_-_"],
    [[0x66, 0x6f, 0x6f, 0x62], "Zm9vYg"],
  ])("%j gives %s", (bytes, expected) => {
    expect(base64UrlNoPad(new Uint8Array(bytes))).toBe(expected);
  });
});

describe("createPkce", () => {
  it("gives a 43-character verifier, a 22-character state and the S256 challenge of the verifier", async () => {
    const pkce = await createPkce();
    expect(pkce.codeVerifier).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(pkce.state).toMatch(/^[A-Za-z0-9_-]{22}$/);
    expect(pkce.codeChallenge).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(pkce.codeChallenge).toBe(await challengeFor(pkce.codeVerifier));
  });

  it("draws the verifier and the state from the system's random source", async () => {
    const fill = (array: Uint8Array) => array.fill(array.length === 32 ? 0xff : 0x00);
    const random = vi.spyOn(crypto, "getRandomValues").mockImplementation(fill as typeof crypto.getRandomValues);
    const pkce = await createPkce();
    expect(random.mock.calls.map(([array]) => (array as Uint8Array).length)).toEqual([32, 16]);
    expect(pkce.codeVerifier).toBe("_".repeat(42) + "8");
    expect(pkce.state).toBe("A".repeat(22));
  });

  it("matches the example of RFC 7636", async () => {
    await expect(challengeFor("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")).resolves.toBe(
      "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM",
    );
  });

  it("makes new values on every call", async () => {
    const [first, second] = await Promise.all([createPkce(), createPkce()]);
    expect(first.codeVerifier).not.toBe(second.codeVerifier);
    expect(first.state).not.toBe(second.state);
  });
});
