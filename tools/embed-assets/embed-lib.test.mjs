import { test } from "node:test";
import assert from "node:assert/strict";
import {
  buildPerfectHash,
  cspSource,
  inlineScripts,
  keyHash,
  lookupSlot,
  missingReferences,
  referencedKeys,
  renderCppTable,
  resolveReference,
} from "./embed-lib.mjs";

const files = (entries) => new Map(Object.entries(entries).map(([key, text]) => [key, Buffer.from(text)]));

test("references resolve to table keys and leave other origins alone", () => {
  const cases = [
    ["/assets/a.js", "/index.html", "/assets/a.js"],
    ["./b-1.js", "/assets/a.js", "/assets/b-1.js"],
    ["../index.html", "/assets/a.js", "/index.html"],
    ["/assets/x.css?v=1#top", "/index.html", "/assets/x.css"],
    ["https://media.example.com/a.png", "/index.html", null],
    ["//cdn.example.com/a.js", "/index.html", null],
    ["data:image/png;base64,AAAA", "/assets/s.css", null],
    ["#fragment", "/index.html", null],
  ];
  for (const [reference, from, expected] of cases) {
    assert.equal(resolveReference(reference, from), expected, `${reference} from ${from}`);
  }
});

test("finds the references of a page, a module and a stylesheet", () => {
  const page = `<script type="module" crossorigin src="/assets/index-A.js"></script>
    <link rel="stylesheet" crossorigin href="/assets/style-B.css"><a href="https://example.com/">x</a>`;
  assert.deepEqual(referencedKeys("/index.html", Buffer.from(page)), ["/assets/index-A.js", "/assets/style-B.css"]);

  const module = `const __vite__mapDeps=(i,m=__vite__mapDeps,d=(m.f||(m.f=["assets/lazy-C.js","assets/shared-D.js"])))=>i.map(i=>d[i]);
    import{t as e}from"./shared-D.js";import"./side-E.js";const l=()=>import(\`./lazy-C.js\`);
    export{x}from'./re-F.js';const logo="/assets/logo-G.svg";import("react");Array.from("/");loader.import("./not-a-module.js");`;
  assert.deepEqual(
    referencedKeys("/assets/index-A.js", Buffer.from(module)).sort(),
    [
      "/assets/lazy-C.js",
      "/assets/lazy-C.js",
      "/assets/logo-G.svg",
      "/assets/re-F.js",
      "/assets/shared-D.js",
      "/assets/shared-D.js",
      "/assets/side-E.js",
    ],
  );

  const css = `@font-face{src:url(./f-H.woff2) format("woff2")}.a{background:url("data:image/svg+xml;x")}.b{background:url('/assets/i-J.png')}`;
  assert.deepEqual(referencedKeys("/assets/style-B.css", Buffer.from(css)), ["/assets/f-H.woff2", "/assets/i-J.png"]);
});

test("reports every reference that the set lacks", () => {
  const set = files({
    "/index.html": `<script type="module" src="/assets/index-A.js"></script><link rel="stylesheet" href="/assets/gone.css">`,
    "/assets/index-A.js": `import"./present.js";import("./lazy-missing.js")`,
    "/assets/present.js": "export{}",
  });
  assert.deepEqual(missingReferences(set).sort(), [
    "/assets/gone.css (referenced by /index.html)",
    "/assets/lazy-missing.js (referenced by /assets/index-A.js)",
  ]);
  set.set("/assets/gone.css", Buffer.from(""));
  set.set("/assets/lazy-missing.js", Buffer.from(""));
  assert.deepEqual(missingReferences(set), []);
});

test("inline scripts are taken exactly, scripts with src are not", () => {
  const html = `<head><script>\n  var a = 1;\n</script><script type="module" crossorigin src="/assets/x.js"></script><SCRIPT type="text/javascript">b()</SCRIPT></head>`;
  assert.deepEqual(inlineScripts(html), ["\n  var a = 1;\n", "b()"]);
});

test("content-security source of known bytes", () => {
  // SHA-256 of "abc", base64.
  assert.equal(cspSource(Buffer.from("abc")), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
  assert.equal(cspSource(Buffer.from("")).length, 53);
});

// The same values are checked against the run-time hash in tests/native/assets.
const KEY_HASH_CASES = [
  [0, "", 0xab3e7c0b],
  [0, "/index.html", 0x1f835cc5],
  [7, "/assets/index-BR8bj3Y0.js", 0xa4f04c4a],
  [0xffffffff, "/assets/ğ.css", 0x16d6f3dd],
];

test("key hash gives the fixed values the run-time lookup relies on", () => {
  for (const [seed, key, expected] of KEY_HASH_CASES) {
    assert.equal(keyHash(seed, Buffer.from(key, "utf8")), expected, `${seed} ${key}`);
  }
});

test("the perfect hash gives every key its own slot", () => {
  for (const count of [1, 2, 3, 14, 100, 1000]) {
    const keys = Array.from({ length: count }, (_, i) => `/assets/chunk-${i}-${(i * 7919).toString(36)}.js`);
    const hash = buildPerfectHash(keys);
    assert.equal(hash.slots.length, count);
    const slots = keys.map((key) => lookupSlot(hash, key));
    assert.equal(new Set(slots).size, count, `distinct slots for ${count} keys`);
    keys.forEach((key, index) => assert.equal(hash.slots[slots[index]], index));
  }
});

test("the generated table names every entry and source", () => {
  const keys = ["/assets/a-1.js", "/index.html"];
  const text = renderCppTable({
    entries: keys.map((key) => ({ key, compressed: Buffer.from([1, 2, 3]) })),
    hash: buildPerfectHash(keys),
    globalSources: ["'sha256-x'"],
    pageSources: [],
  });
  assert.match(text, /\{"\/index\.html", kAsset1\}/);
  assert.match(text, /constexpr std::span<const PageScriptSource> kPageScriptSources\{\};/);
  assert.match(text, /"'sha256-x'",/);
  assert.throws(() => renderCppTable({ entries: [], hash: buildPerfectHash([]), globalSources: [], pageSources: [] }));
});
