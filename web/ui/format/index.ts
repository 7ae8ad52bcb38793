export * from "./date";
export * from "./error";
export * from "./humanize";
export * from "./colours";
