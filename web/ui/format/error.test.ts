import { describe, expect, it } from "vitest";
import { connectionProblemMessage, describeError } from "./error";

class ServerError extends Error {}

describe("describeError", () => {
  it.each([
    ["Failed to fetch", new Error("Failed to fetch")],
    ["FAILED TO FETCH", new Error("Request FAILED TO FETCH resource")],
    ["timed out", new Error("The operation timed out.")],
    ["connection", new Error("Connection refused")],
    ["load failed", new Error("Load failed")],
    ["a type error", new TypeError("Cannot read properties of undefined")],
    ["an abort error", new DOMException("The user aborted", "AbortError")],
    ["an empty message", new Error("   ")],
    ["a plain text", "Görev bulunamadı"],
    ["null", null],
    ["an object with a message", { message: "Görev bulunamadı" }],
  ])("gives the connection message for %s", (_, error) => {
    expect(describeError(error)).toBe(connectionProblemMessage);
  });

  it("passes a server's message through, trimmed", () => {
    expect(describeError(new ServerError("  Bu görevi düzenleme yetkiniz yok. "))).toBe(
      "Bu görevi düzenleme yetkiniz yok.",
    );
  });

  it("uses the given fallback", () => {
    expect(describeError("oops", "Kaydedilemedi")).toBe("Kaydedilemedi");
    expect(describeError(new Error("Network error"), "Kaydedilemedi")).toBe("Kaydedilemedi");
  });
});
