import { describe, expect, it } from "vitest";
import { buildFlavourFor, flavourBadgeLabels, resolveApiUrlFor, type BuildConfig } from "./flavour";

const PRODUCTION = "https://app.quillfen.com";

describe("build flavours", () => {
  it.each<[string, BuildConfig, string, string, string | undefined]>([
    ["a production build", { production: true, productionOrigin: PRODUCTION, devApiUrl: "http://127.0.0.1:8787" }, PRODUCTION, "release", undefined],
    ["a development build on the production server", { production: false, productionOrigin: PRODUCTION, devApiUrl: PRODUCTION }, PRODUCTION, "dev-production", "CANLI"],
    ["a development build on a local server", { production: false, productionOrigin: PRODUCTION, devApiUrl: "http://127.0.0.1:8787" }, "http://127.0.0.1:8787", "dev-local", "DEV"],
  ])("%s", (_name, config, apiUrl, flavour, badge) => {
    expect(resolveApiUrlFor(config)).toBe(apiUrl);
    const name = buildFlavourFor(config, apiUrl);
    expect(name).toBe(flavour);
    expect(flavourBadgeLabels[name]).toBe(badge);
  });

  it("refuses to start a development build without its API URL setting, naming it", () => {
    expect(() => resolveApiUrlFor({ production: false, productionOrigin: PRODUCTION, devApiUrl: "" })).toThrow(/ORV_DEV_API_URL/);
  });
});
