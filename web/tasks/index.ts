export * from "./vocabulary";
export * from "./transition";
export * from "./records";
export * from "./hooks";
