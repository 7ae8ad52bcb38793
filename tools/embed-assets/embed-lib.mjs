// Pure parts of the asset embedding: reference discovery, content-security
// sources, the build-time perfect hash and the generated C++ table.
import { createHash } from "node:crypto";

const SCRIPT_EXTENSIONS = [".js", ".mjs"];

export function isScriptKey(key) {
  return SCRIPT_EXTENSIONS.some((ext) => key.endsWith(ext));
}

// "'sha256-<base64>'", the form script-src accepts for a script's exact bytes.
export function cspSource(bytes) {
  return `'sha256-${createHash("sha256").update(bytes).digest("base64")}'`;
}

export function sha256Hex(bytes) {
  return createHash("sha256").update(bytes).digest("hex");
}

const PLACEHOLDER_ORIGIN = "http://embedded.invalid";

// The table key a reference from `fromKey` points at, or null when it leaves
// the embedded set (another origin, data:, a fragment alone).
export function resolveReference(reference, fromKey) {
  const ref = reference.trim();
  if (ref === "" || ref.startsWith("#")) return null;
  let url;
  try {
    url = new URL(ref, PLACEHOLDER_ORIGIN + fromKey);
  } catch {
    return null;
  }
  if (url.origin !== PLACEHOLDER_ORIGIN) return null;
  return decodeURIComponent(url.pathname);
}

// The page's inline scripts: the exact text between the tags of every
// <script> element without a src attribute.
export function inlineScripts(html) {
  const scripts = [];
  for (const match of html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script\s*>/gi)) {
    if (!/\bsrc\s*=/i.test(match[1])) scripts.push(match[2]);
  }
  return scripts;
}

function pageReferences(html) {
  const refs = [];
  for (const tag of html.matchAll(/<[a-z][^>]*>/gi)) {
    for (const attr of tag[0].matchAll(/\s(?:src|href)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+))/gi)) {
      refs.push(attr[1] ?? attr[2] ?? attr[3]);
    }
  }
  return refs;
}

function moduleReferences(code) {
  const refs = [];
  // import "x", import(x), export … from "x", import … from "x"; not a
  // property such as Array.from("…").
  for (const match of code.matchAll(/(?<![.\w$])(?:from|import)\s*\(?\s*(["'`])([^"'`\n]+?)\1/g)) {
    const ref = match[2];
    if (ref.startsWith("./") || ref.startsWith("../") || ref.startsWith("/")) refs.push(ref);
  }
  // Vite's preload dependency list names files relative to the base ("assets/…").
  for (const list of code.matchAll(/__vite__mapDeps\s*=[^;]*?\.f\s*=\s*\[([^\]]*)\]/g)) {
    for (const item of list[1].matchAll(/(["'`])([^"'`]+)\1/g)) refs.push("/" + item[2].replace(/^\/+/, ""));
  }
  // Imported files (images, fonts) appear as absolute URL strings.
  for (const match of code.matchAll(/(["'`])(\/assets\/[^"'`\s]+)\1/g)) refs.push(match[2]);
  return refs;
}

function stylesheetReferences(css) {
  const refs = [];
  for (const match of css.matchAll(/url\(\s*(?:"([^"]*)"|'([^']*)'|([^)\s]*))\s*\)/gi)) {
    refs.push(match[1] ?? match[2] ?? match[3]);
  }
  for (const match of css.matchAll(/@import\s+(["'])([^"']+)\1/gi)) refs.push(match[2]);
  return refs;
}

// Every embedded-set key that the file `key` refers to.
export function referencedKeys(key, bytes) {
  const text = bytes.toString("utf8");
  let refs = [];
  if (key.endsWith(".html")) refs = pageReferences(text);
  else if (isScriptKey(key)) refs = moduleReferences(text);
  else if (key.endsWith(".css")) refs = stylesheetReferences(text);
  return refs.map((ref) => resolveReference(ref, key)).filter((resolved) => resolved !== null);
}

// "missing: <key> (referenced by <from>)" for every reference outside the set.
export function missingReferences(files) {
  const problems = [];
  for (const [key, bytes] of files) {
    for (const target of referencedKeys(key, bytes)) {
      if (!files.has(target)) problems.push(`${target} (referenced by ${key})`);
    }
  }
  return problems;
}

// FNV-1a over the key's UTF-8 bytes, seeded, with a final avalanche so the
// low bits that the modulo keeps are well mixed. src/assets/asset_table.cpp
// computes the same function at run time.
export function keyHash(seed, bytes) {
  let h = (0x811c9dc5 ^ Math.imul(seed, 0x9e3779b9)) >>> 0;
  for (const byte of bytes) {
    h ^= byte;
    h = Math.imul(h, 0x01000193);
  }
  h ^= h >>> 16;
  h = Math.imul(h, 0x85ebca6b);
  h ^= h >>> 13;
  h = Math.imul(h, 0xc2b2ae35);
  h ^= h >>> 16;
  return h >>> 0;
}

const MAX_SEED = 1 << 24;

// Hash and displace: keys fall into buckets by keyHash(0); each bucket gets
// the first seed that sends all its keys to distinct free slots. One slot per
// key, so every lookup lands on an occupied slot and ends with one compare.
export function buildPerfectHash(keys) {
  const encoded = keys.map((key) => Buffer.from(key, "utf8"));
  const slotCount = keys.length;
  const bucketCount = Math.max(1, Math.ceil(keys.length / 2));
  const buckets = Array.from({ length: bucketCount }, () => []);
  encoded.forEach((bytes, index) => buckets[keyHash(0, bytes) % bucketCount].push(index));

  const seeds = new Array(bucketCount).fill(0);
  const slots = new Array(slotCount).fill(-1);
  const order = buckets.map((members, bucket) => ({ members, bucket })).sort((a, b) => b.members.length - a.members.length);
  for (const { members, bucket } of order) {
    if (members.length === 0) continue;
    let placed = false;
    for (let seed = 1; seed < MAX_SEED && !placed; seed++) {
      const chosen = members.map((index) => keyHash(seed, encoded[index]) % slotCount);
      if (new Set(chosen).size !== chosen.length || chosen.some((slot) => slots[slot] !== -1)) continue;
      chosen.forEach((slot, i) => (slots[slot] = members[i]));
      seeds[bucket] = seed;
      placed = true;
    }
    if (!placed) throw new Error(`no perfect-hash seed found for bucket ${bucket}`);
  }
  return { seeds, slots };
}

export function lookupSlot(hash, key) {
  const bytes = Buffer.from(key, "utf8");
  const bucket = keyHash(0, bytes) % hash.seeds.length;
  return keyHash(hash.seeds[bucket], bytes) % hash.slots.length;
}

function cppString(text) {
  return JSON.stringify(text); // keys and sources are printable ASCII
}

function byteList(bytes) {
  const lines = [];
  for (let i = 0; i < bytes.length; i += 32) lines.push("  " + Array.from(bytes.subarray(i, i + 32)).join(",") + ",");
  return lines.join("\n");
}

// entries: [{ key, compressed }] sorted by key; hash from buildPerfectHash
// over the same order.
export function renderCppTable({ entries, hash, globalSources, pageSources }) {
  if (entries.length === 0) throw new Error("an empty asset table");
  if (entries.length > 0xffff) throw new Error("too many assets for 16-bit slot indices");
  const out = [];
  out.push("// Generated by tools/embed-assets/embed.mjs from the built interface; do not edit.");
  out.push('#include "assets/asset_table.hpp"', "", "namespace orv::assets {", "namespace {", "");
  entries.forEach((entry, index) => {
    out.push(`// ${entry.key}`);
    out.push(`constexpr std::uint8_t kAsset${index}[] = {`, byteList(entry.compressed), "};", "");
  });
  out.push("constexpr AssetEntry kEntries[] = {");
  entries.forEach((entry, index) => out.push(`  {${cppString(entry.key)}, kAsset${index}},`));
  out.push("};", "");
  out.push(`constexpr std::uint32_t kBucketSeeds[] = {${hash.seeds.join(", ")}};`);
  out.push(`constexpr std::uint16_t kSlotEntries[] = {${hash.slots.join(", ")}};`, "");
  // C++ has no empty arrays: an empty list becomes an empty span.
  const list = (type, name, items) => {
    if (items.length === 0) return `constexpr std::span<const ${type}> ${name}{};`;
    return [`constexpr ${type} ${name}[] = {`, ...items.map((item) => `  ${item},`), "};"].join("\n");
  };
  out.push(list("std::string_view", "kGlobalScriptSources", globalSources.map(cppString)), "");
  out.push(list("PageScriptSource", "kPageScriptSources", pageSources.map(([page, source]) => `{${cppString(page)}, ${cppString(source)}}`)));
  out.push("", "}  // namespace", "");
  out.push("constinit const AssetTable kAssetTable{kEntries, kBucketSeeds, kSlotEntries, kGlobalScriptSources, kPageScriptSources};");
  out.push("", "}  // namespace orv::assets", "");
  return out.join("\n");
}
