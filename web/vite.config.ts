import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

const root = fileURLToPath(new URL(".", import.meta.url));

// The flavour and origins come from the native build settings (CMake passes
// them as ORV_* environment variables); the defaults match config/.
const env = (name: string, fallback: string) => process.env[name] ?? fallback;

// A build outside CMake (tests, a bare vite build) takes the native side's
// own default, so the two can never disagree.
const buildSettings = readFileSync(new URL("../config/build-settings.cmake", import.meta.url), "utf8");
function nativeDefault(name: string): string {
  const match = new RegExp(`set\\(\\s*${name}\\s+"([^"]*)"`).exec(buildSettings);
  if (!match) throw new Error(`config/build-settings.cmake has no default for ${name}`);
  return match[1];
}

export default defineConfig({
  root,
  base: "/",
  plugins: [react(), tailwindcss()],
  resolve: { alias: { "@": root } },
  define: {
    __ORV_FLAVOUR__: JSON.stringify(env("ORV_FLAVOUR", "release")),
    __ORV_PRODUCTION_ORIGIN__: JSON.stringify(env("ORV_PRODUCTION_ORIGIN", "https://app.quillfen.com")),
    __ORV_DEV_API_URL__: JSON.stringify(env("ORV_DEV_API_URL", "http://127.0.0.1:8787")),
    __ORV_MAKER_DOMAIN__: JSON.stringify(env("ORV_MAKER_DOMAIN", "quillfen.com")),
    __ORV_MEDIA_ORIGIN__: JSON.stringify(env("ORV_MEDIA_ORIGIN", "https://media.quillfencdn.com")),
    // The same error-tracking endpoint as the native side's reports.
    __ORV_WEB_ERROR_ENDPOINT__: JSON.stringify(env("ORV_ERROR_ENDPOINT", nativeDefault("ORV_ERROR_ENDPOINT"))),
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    sourcemap: false,
    modulePreload: { polyfill: false },
    // The executable embeds exactly one stylesheet beside the page and its modules.
    cssCodeSplit: false,
    target: "es2022",
    rolldownOptions: {
      output: {
        // The error tracker and React are needed at start but change rarely; kept
        // apart from the program's own code they stay below the chunk warning.
        // The tracker's session recorder is not: it loads after start-up
        // (shell/frame/session-recorder.ts), in a chunk of its own.
        codeSplitting: {
          groups: [
            { name: "error-tracking", test: /node_modules[\\/]@sentry(-internal)?[\\/](?!replay)/ },
            { name: "react", test: /node_modules[\\/](react|react-dom|scheduler)[\\/]/ },
          ],
        },
      },
    },
  },
  test: {
    environment: "jsdom",
    globals: false,
    setupFiles: ["./test/setup.ts"],
    include: ["**/*.test.{ts,tsx}"],
    exclude: ["node_modules/**", "dist/**", "e2e/**"],
    // These bounds only end a case that hangs; every case waits for what it
    // needs. With vitest's workers on a loaded machine (a case's worker getting
    // an eighth of a core), a case that renders whole screens for 5 s on its
    // own core takes over a minute, so a bound below that fails it for load
    // alone. The same 5 minutes as the native shards' bound.
    testTimeout: 300_000,
    hookTimeout: 300_000,
  },
});
