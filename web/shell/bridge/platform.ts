export type Platform = "windows" | "macos" | "linux";

export function platformOf(userAgent: string): Platform {
  if (userAgent.includes("Windows")) return "windows";
  if (userAgent.includes("Mac")) return "macos";
  return "linux";
}

export const currentPlatform: Platform = platformOf(typeof navigator === "undefined" ? "" : navigator.userAgent);
export const isMac = currentPlatform === "macos";
export const isWindows = currentPlatform === "windows";
