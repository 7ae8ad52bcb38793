#!/usr/bin/env node
// Turns the built interface (Vite's output folder) into the C++ asset table
// the executable carries: every file brotli-compressed, keyed by URL path,
// with a perfect hash and the script-src sources of every script.
//
//   node embed.mjs --dist <folder> --out <asset_table.cpp> --manifest <json>
import { readFileSync, readdirSync, writeFileSync, mkdirSync } from "node:fs";
import { dirname, join, relative, sep } from "node:path";
import { brotliCompressSync, constants as zlib } from "node:zlib";
import {
  buildPerfectHash,
  cspSource,
  inlineScripts,
  isScriptKey,
  missingReferences,
  renderCppTable,
  sha256Hex,
} from "./embed-lib.mjs";

function parseArguments(argv) {
  const options = {};
  for (let i = 0; i < argv.length; i += 2) {
    const name = argv[i]?.replace(/^--/, "");
    if (!["dist", "out", "manifest"].includes(name) || argv[i + 1] === undefined) {
      throw new Error(`usage: embed.mjs --dist <folder> --out <file.cpp> --manifest <file.json> (bad argument ${argv[i]})`);
    }
    options[name] = argv[i + 1];
  }
  for (const required of ["dist", "out", "manifest"]) {
    if (!options[required]) throw new Error(`missing --${required}`);
  }
  return options;
}

function listFiles(folder) {
  return readdirSync(folder, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry) => join(entry.parentPath ?? entry.path, entry.name));
}

function compress(bytes) {
  return brotliCompressSync(bytes, {
    params: {
      [zlib.BROTLI_PARAM_QUALITY]: 11,
      [zlib.BROTLI_PARAM_SIZE_HINT]: bytes.length,
    },
  });
}

function writeIfChanged(path, text) {
  mkdirSync(dirname(path), { recursive: true });
  let current = null;
  try {
    current = readFileSync(path, "utf8");
  } catch {
    // not written yet
  }
  if (current !== text) writeFileSync(path, text);
}

function main() {
  const options = parseArguments(process.argv.slice(2));

  const files = new Map();
  for (const path of listFiles(options.dist)) {
    const key = "/" + relative(options.dist, path).split(sep).join("/");
    files.set(key, readFileSync(path));
  }
  if (!files.has("/index.html")) throw new Error(`${options.dist} has no index.html`);

  const missing = missingReferences(files);
  if (missing.length > 0) {
    throw new Error(`the built interface refers to files it does not contain:\n  ${missing.join("\n  ")}`);
  }

  const keys = [...files.keys()].sort();
  const globalSources = keys.filter(isScriptKey).map((key) => cspSource(files.get(key))).sort();

  const pageSources = [];
  for (const key of keys.filter((k) => k.endsWith(".html"))) {
    const scripts = inlineScripts(files.get(key).toString("utf8"));
    // One per-page source is all the policy carries; a second inline script would be refused.
    if (scripts.length > 1) throw new Error(`${key} has ${scripts.length} inline scripts; only one is allowed`);
    if (scripts.length === 1) pageSources.push([key, cspSource(Buffer.from(scripts[0], "utf8"))]);
  }

  const entries = keys.map((key) => ({ key, compressed: compress(files.get(key)) }));
  const hash = buildPerfectHash(keys);

  writeIfChanged(options.out, renderCppTable({ entries, hash, globalSources, pageSources }));

  const manifest = {
    dist: options.dist,
    files: Object.fromEntries(
      entries.map(({ key, compressed }) => [
        key,
        { size: files.get(key).length, compressed_size: compressed.length, sha256: sha256Hex(files.get(key)) },
      ]),
    ),
    global_script_sources: globalSources,
    page_script_sources: Object.fromEntries(pageSources),
  };
  writeIfChanged(options.manifest, JSON.stringify(manifest, null, 2) + "\n");

  const total = entries.reduce((sum, entry) => sum + entry.compressed.length, 0);
  console.log(`embedded ${entries.length} interface files, ${total} bytes compressed`);
}

try {
  main();
} catch (error) {
  console.error(`embed-assets: ${error.message}`);
  process.exit(1);
}
