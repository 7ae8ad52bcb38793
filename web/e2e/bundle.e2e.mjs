// The built bundle in Debian's chromium with the bridge faked and the fake
// platform server answering its HTTP: sign-in, the signed-in frame, the theme
// cycle and the settings toggles. Screenshots land in e2e/artifacts/.
import { spawnSync } from "node:child_process";
import { createServer } from "node:http";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, existsSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { createFakeServer } from "../../tools/fake-server/server.mjs";
import { installBridgeFake } from "./fake-bridge.mjs";

const webDir = fileURLToPath(new URL("..", import.meta.url));
const artifacts = fileURLToPath(new URL("./artifacts/", import.meta.url));
const CALLBACK_PORT = 47321;

const failures = [];
let step = "start";
function check(condition, message) {
  if (!condition) {
    failures.push(`${step}: ${message}`);
    console.error(`  FAIL ${message}`);
  } else {
    console.log(`  ok   ${message}`);
  }
}

const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".css": "text/css",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".woff2": "font/woff2",
  ".json": "application/json",
};

function serveStatic(root) {
  const server = createServer((req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, "http://x").pathname)).replace(/^(\.\.[/\\])+/, "");
    let file = join(root, path);
    if (!file.startsWith(root) || !existsSync(file) || statSync(file).isDirectory()) file = join(root, "index.html");
    res.writeHead(200, { "content-type": types[extname(file)] ?? "application/octet-stream" });
    res.end(readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// The native side's error-tracking endpoint, as the build settings give it.
function nativeErrorEndpoint() {
  const settings = readFileSync(fileURLToPath(new URL("../../config/build-settings.cmake", import.meta.url)), "utf8");
  return new URL(/set\(\s*ORV_ERROR_ENDPOINT\s+"([^"]*)"/.exec(settings)[1]);
}
const errorEndpoint = nativeErrorEndpoint();
// Error reports the page sent; the tracking service itself is never reached.
const errorReports = [];

// What the native side would do for the page: the HTTP service and the system browser.
async function nativeRequest(request) {
  if (request.kind === "http" && new URL(request.url).host === errorEndpoint.host) {
    const body = request.body ? Buffer.from(request.body, "base64").toString("utf8") : "";
    errorReports.push({ url: request.url, body });
    return { status: 200, statusText: "OK", url: request.url, headers: [["content-type", "application/json"]], body: null };
  }
  if (request.kind === "browser") {
    const answer = await fetch(request.url, { redirect: "manual" });
    const location = answer.headers.get("location");
    return { callback: location && location.startsWith(`http://127.0.0.1:${CALLBACK_PORT}/auth/callback`) ? location : null };
  }
  const body = request.body ? Buffer.from(request.body, "base64") : undefined;
  const answer = await fetch(request.url, {
    method: request.method,
    headers: request.headers,
    body,
    redirect: request.redirect ?? "follow",
  });
  const bytes = Buffer.from(await answer.arrayBuffer());
  return {
    status: answer.status,
    statusText: answer.statusText,
    url: answer.url,
    headers: [...answer.headers.entries()],
    body: bytes.length ? bytes.toString("base64") : null,
  };
}


// The strongest contrast of an element's own colours (its background, its
// border, a pseudo-element's background) against what lies under it, as the
// page paints them: the colours are composited on a canvas, from the root down.
function renderedContrast(element, cues) {
  const canvas = document.createElement("canvas");
  canvas.width = canvas.height = 1;
  const context = canvas.getContext("2d", { willReadFrequently: true });
  const backgrounds = [];
  for (let node = element.parentElement; node; node = node.parentElement) backgrounds.unshift(getComputedStyle(node).backgroundColor);
  const paint = (colours) => {
    context.clearRect(0, 0, 1, 1);
    context.fillStyle = "#fff";
    context.fillRect(0, 0, 1, 1);
    for (const colour of colours) {
      context.fillStyle = colour;
      context.fillRect(0, 0, 1, 1);
    }
    return [...context.getImageData(0, 0, 1, 1).data].slice(0, 3);
  };
  const luminance = (rgb) => {
    const [r, g, b] = rgb.map((v) => {
      const c = v / 255;
      return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const surface = luminance(paint(backgrounds));
  let best = 1;
  for (const [property, pseudo = null] of cues) {
    // A border colour shows only where there is a border.
    if (property === "border-top-color" && parseFloat(getComputedStyle(element, pseudo).borderTopWidth) === 0) continue;
    const own = luminance(paint([...backgrounds, getComputedStyle(element, pseudo).getPropertyValue(property)]));
    best = Math.max(best, (Math.max(surface, own) + 0.05) / (Math.min(surface, own) + 0.05));
  }
  return best;
}

// Whether the focus ring of the element fits inside the nearest ancestor that clips it.
function focusRingFits(element) {
  const shadows = getComputedStyle(element).boxShadow.split(/,(?![^(]*\))/);
  let outward = 0;
  for (const shadow of shadows) {
    if (/\binset\b/.test(shadow)) continue;
    const lengths = shadow.replace(/[a-z]+\([^)]*\)/gi, "").match(/-?[\d.]+px/g) ?? [];
    if (lengths.length >= 4) outward = Math.max(outward, parseFloat(lengths[3]));
  }
  let clip = element.parentElement;
  while (clip && getComputedStyle(clip).overflow === "visible") clip = clip.parentElement;
  const ring = element.getBoundingClientRect();
  const box = clip.getBoundingClientRect();
  return {
    outward,
    fits: ring.left - outward >= box.left && ring.right + outward <= box.right && ring.top - outward >= box.top && ring.bottom + outward <= box.bottom,
  };
}

// Every button of the sidebar can be brought into view and is the thing under its own centre.
function unreachableSidebarEntries() {
  const missing = [];
  for (const button of document.querySelectorAll('[data-slot="sidebar"] button')) {
    button.scrollIntoView({ block: "nearest" });
    const rect = button.getBoundingClientRect();
    const x = rect.left + rect.width / 2;
    const y = rect.top + rect.height / 2;
    const inside = rect.top >= 0 && rect.bottom <= window.innerHeight + 0.5 && rect.left >= 0 && rect.right <= window.innerWidth + 0.5;
    const hit = document.elementFromPoint(x, y);
    if (!inside || !hit || !button.contains(hit)) missing.push(button.getAttribute("aria-label") ?? button.textContent);
  }
  return missing;
}

async function main() {
  rmSync(artifacts, { recursive: true, force: true });
  mkdirSync(artifacts, { recursive: true });
  const fake = await createFakeServer({ port: 0, quiet: true });
  const outDir = mkdtempSync(join(tmpdir(), "orv-bundle-"));
  const userDataDir = mkdtempSync(join(tmpdir(), "orv-chromium-"));
  let browser;
  let site;
  try {
    step = "build";
    console.log(step);
    const build = spawnSync("npx", ["vite", "build", "--outDir", outDir, "--emptyOutDir"], {
      cwd: webDir,
      stdio: "inherit",
      env: { ...process.env, ORV_FLAVOUR: "dev-local", ORV_DEV_API_URL: fake.url },
    });
    if (build.status !== 0) throw new Error("vite build failed");
    site = await serveStatic(outDir);
    const origin = `http://127.0.0.1:${site.address().port}`;

    // A fresh profile directory each run; playwright passes it as --user-data-dir.
    browser = await chromium.launchPersistentContext(userDataDir, {
      executablePath: "/usr/bin/chromium",
      args: [
        "--headless",
        "--no-sandbox",
        "--disable-gpu",
        "--disable-quic",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
      ],
      viewport: { width: 1100, height: 750 },
      colorScheme: "light",
    });
    const context = browser;
    await context.exposeFunction("__e2eNative", nativeRequest);
    await context.addInitScript(installBridgeFake, { callbackPort: CALLBACK_PORT, label: "main" });
    const page = await context.newPage();
    const pageErrors = [];
    page.on("pageerror", (error) => pageErrors.push(String(error)));
    page.on("console", (message) => {
      if (message.type() === "error") console.log(`  [console] ${message.text()}`);
    });
    const calls = (cmd) => page.evaluate((c) => window.__e2e.calls.filter((x) => x.cmd === c).map((x) => x.args), cmd);
    const shot = (name) => page.screenshot({ path: join(artifacts, `${name}.png`) });

    step = "sign-in screen";
    console.log(step);
    await page.setViewportSize({ width: 420, height: 520 });
    await page.goto(origin);
    const signIn = page.getByRole("button", { name: "Tarayıcıda Giriş Yap" });
    await signIn.waitFor({ timeout: 15000 });
    check(await page.evaluate(() => document.documentElement.classList.contains("main-window")), "root has main-window");
    check(await page.evaluate(() => document.documentElement.classList.contains("platform-linux")), "root has platform-linux");
    const sizes = await calls("plugin:window|set_size");
    check(sizes.some((s) => s.width === 420 && s.height === 520), "signed-out window size 420x520");
    await shot("01-sign-in");

    step = "error reporting";
    console.log(step);
    // An uncaught failure in the page reaches the native side's endpoint through the HTTP service.
    await page.evaluate(() => setTimeout(() => { throw new Error("e2e error-report probe"); }));
    const project = errorEndpoint.pathname.replace(/^\//, "");
    const deadline = Date.now() + 15000;
    const probeReport = () => errorReports.find((report) => report.body.includes("e2e error-report probe"));
    while (!probeReport() && Date.now() < deadline) await page.waitForTimeout(200);
    const report = probeReport();
    check(report !== undefined, "an uncaught error is reported");
    if (report) {
      const url = new URL(report.url);
      check(url.pathname === `/api/${project}/envelope/`, `the report goes to project ${project}`);
      check(url.searchParams.get("sentry_key") === errorEndpoint.username, "the report carries the endpoint's public key");
    }

    step = "sign in";
    console.log(step);
    await signIn.click();
    await page.locator('[data-page="dashboard"]').waitFor({ timeout: 15000 });
    await page.setViewportSize({ width: 1100, height: 750 });
    const bigSizes = await calls("plugin:window|set_size");
    check(bigSizes.some((s) => s.width === 1100 && s.height === 750), "signed-in window size 1100x750");
    const exchanged = fake.requests.some((r) => r.path === "/api/auth/token-exchange" && r.status === 200);
    check(exchanged, "the code was exchanged at the fake server");
    // The column widens under the pointer and then shows the user's name.
    await page.getByRole("button", { name: "Kontrol Paneli" }).hover();
    await page.getByText("Ayşe Yılmaz").first().waitFor({ timeout: 5000 });
    check(await page.getByText("Ayşe Yılmaz").first().isVisible(), "the sidebar shows the profile name");
    check(await page.getByText("v1.1.0").first().isVisible(), "the sidebar shows the version");
    await shot("02-signed-in");

    step = "theme cycle";
    console.log(step);
    await page.mouse.move(900, 400);
    const themeOrder = [
      ["Tema: Sistem", "Tema: Aydınlık", false],
      ["Tema: Aydınlık", "Tema: Karanlık", true],
      ["Tema: Karanlık", "Tema: Sistem", false],
    ];
    for (const [from, to, dark] of themeOrder) {
      await page.getByRole("button", { name: from }).click();
      await page.getByRole("button", { name: to }).waitFor();
      const isDark = await page.evaluate(() => document.documentElement.classList.contains("dark"));
      check(isDark === dark, `${to}: dark class ${dark}`);
      if (dark) await shot("03-dark");
    }
    const stored = await page.evaluate(() => localStorage.getItem("theme"));
    check(stored === "system", "theme stored as system after a full cycle");
    const themeEvents = await calls("plugin:event|emit");
    check(themeEvents.some((e) => e.event === "theme-changed" && e.payload?.dark === true), "theme-changed with dark");

    step = "settings toggles";
    console.log(step);
    await page.getByRole("button", { name: "Ayarlar" }).click();
    await page.locator('[data-page="settings"]').getByText("Çift Doğrulama").waitFor();
    check(await page.locator('[data-page="dashboard"]').isHidden(), "the dashboard slot is hidden");
    const verify = page.locator("#verify-source");
    await verify.click();
    await page.getByText("Çift doğrulama açıldı").waitFor({ timeout: 5000 });
    check((await verify.getAttribute("aria-checked")) === "true", "verify switch on");
    const autoStart = page.locator("#auto-start");
    await autoStart.click();
    await page.getByText("Otomatik başlatma etkinleştirildi").waitFor({ timeout: 5000 });
    check((await autoStart.getAttribute("aria-checked")) === "true", "auto-start switch on");
    const saved = await calls("save_settings");
    const last = saved.at(-1)?.settings;
    check(last?.verify_source === true && last?.auto_start === true, "both toggles saved");
    check(last?.user_name === "Ayşe Yılmaz", "the profile stays in the saved settings");
    // Let the switches finish moving before the picture.
    await page.waitForTimeout(400);
    await shot("04-settings");
    await verify.click();
    await page.getByText("Çift doğrulama kapatıldı").waitFor({ timeout: 5000 });
    const again = (await calls("save_settings")).at(-1)?.settings;
    check(again?.verify_source === false && again?.auto_start === true, "verify switched off again");

    step = "contrast, focus and labels";
    console.log(step);
    const activeEntry = page.locator('[data-slot="sidebar-entry"][aria-current="page"]');
    const offSwitch = page.locator("#verify-source");
    for (const scheme of ["light", "dark"]) {
      await page.emulateMedia({ colorScheme: scheme });
      await page.waitForFunction((dark) => document.documentElement.classList.contains("dark") === dark, scheme === "dark");
      const current = await activeEntry.evaluate(renderedContrast, [["background-color"], ["border-top-color"], ["background-color", "::before"]]);
      check(current >= 3, `${scheme}: the current page's mark stands out ${current.toFixed(2)}:1 against the sidebar`);
      const off = await offSwitch.evaluate(renderedContrast, [["background-color"], ["border-top-color"]]);
      check(off >= 3, `${scheme}: an off switch stands out ${off.toFixed(2)}:1 against its card`);
    }
    await page.emulateMedia({ colorScheme: "light" });
    const legalRow = page.locator('[data-slot="settings-link-row"]').last();
    await legalRow.focus();
    await page.keyboard.press("Shift+Tab");
    await page.keyboard.press("Tab");
    const ring = await legalRow.evaluate(focusRingFits);
    check(ring.fits, `the focus ring of a legal-link row (${ring.outward}px outwards) is not clipped by its card`);
    await shot("04b-legal-row-focus");
    await page.getByRole("button", { name: "Ayarlar" }).hover();
    await page.waitForTimeout(400);
    const cut = await page.evaluate(() =>
      [...document.querySelectorAll('[data-slot="sidebar-entry-label"]')]
        .filter((label) => label.scrollWidth > label.clientWidth + 0.5)
        .map((label) => label.textContent),
    );
    check(cut.length === 0, `no sidebar label is cut when expanded${cut.length ? `: ${cut.join(", ")}` : ""}`);
    await shot("04c-sidebar-expanded");
    await page.mouse.move(900, 400);

    step = "zoom";
    console.log(step);
    await page.waitForTimeout(300);
    for (const [level, keys] of [
      [0.5, ["Control+Digit0", ...Array(5).fill("Control+Minus")]],
      [1.3, ["Control+Digit0", ...Array(3).fill("Control+Equal")]],
      [2, ["Control+Digit0", ...Array(10).fill("Control+Equal")]],
    ]) {
      for (const key of keys) await page.keyboard.press(key);
      await page.waitForTimeout(300);
      const width = await page.locator('[data-slot="sidebar"]').evaluate((nav) => nav.getBoundingClientRect().width);
      // Chromium scales every level in full (WebKit holds text, and so rem, at 9px).
      const expected = 3.5 * 16 * level;
      check(Math.abs(width - expected) <= 1, `at zoom ${level} the collapsed sidebar is ${expected}px wide (${width})`);
      const missing = await page.evaluate(unreachableSidebarEntries);
      check(missing.length === 0, `at zoom ${level} every sidebar entry is reachable${missing.length ? `: not ${missing.join(", ")}` : ""}`);
      await shot(`04d-zoom-${level}`);
    }
    await page.keyboard.press("Control+Digit0");

    step = "keyboard and deep links";
    console.log(step);
    await page.getByRole("button", { name: "Kontrol Paneli" }).click();
    await page.mouse.move(900, 400);
    await page.keyboard.press("Control+Comma");
    await page.locator('[data-page="settings"]').waitFor({ state: "visible" });
    check(await page.locator('[data-page="settings"]').isVisible(), "Ctrl+, opens the settings page");
    await page.evaluate(() => window.__e2e.fire("navigate", "mirvane://open/dashboard/tasks/42"));
    await page.locator('[data-page="tasks"]').waitFor({ state: "visible" });
    check((await page.locator("[data-task-id]").getAttribute("data-task-id")) === "42", "deep link hands over task 42");
    const rootZoom = () => page.evaluate(() => document.documentElement.style.zoom);
    await page.keyboard.press("Control+Equal");
    check((await rootZoom()) === "1.1", "Ctrl+= zooms in");
    await page.keyboard.press("Control+Digit0");
    check((await rootZoom()) === "", "Ctrl+0 resets the zoom");

    step = "restart with a stored session";
    console.log(step);
    await page.reload();
    await page.locator('[data-page="dashboard"]').waitFor({ timeout: 15000 });
    check(await page.locator('[data-page="dashboard"]').isVisible(), "a reload goes straight to the signed-in frame");

    step = "sign out";
    console.log(step);
    await page.getByRole("button", { name: "Çıkış Yap" }).click();
    await signIn.waitFor({ timeout: 10000 });
    const after = await page.evaluate(() => window.__e2e.state());
    check(after.accessToken === null && after.refreshToken === null, "the tokens are gone");
    check(after.settings.user_name === null, "the user fields are cleared");
    await page.setViewportSize({ width: 420, height: 520 });
    await shot("05-signed-out");

    step = "notifications window";
    console.log(step);
    const popup = await context.newPage();
    popup.on("pageerror", (error) => pageErrors.push(String(error)));
    await popup.addInitScript(() => {
      window.__E2E_WINDOW_LABEL = "notifications";
    });
    await popup.setViewportSize({ width: 380, height: 520 });
    await popup.goto(origin);
    await popup.locator('[data-slot="notifications-root"]').waitFor({ timeout: 15000 });
    const popupRoot = await popup.evaluate(() => ({
      classes: [...document.documentElement.classList],
      toasts: document.querySelector("[data-sonner-toaster]") !== null,
    }));
    check(!popupRoot.classes.includes("main-window"), "the popup has no main-window class");
    check(popupRoot.classes.includes("platform-linux"), "the popup has the platform class");
    check(!popupRoot.toasts, "the popup has no toast host");
    await popup.screenshot({ path: join(artifacts, "06-notifications-window.png") });
    await popup.close();

    const unexpectedErrors = pageErrors.filter((error) => !error.includes("e2e error-report probe"));
    check(unexpectedErrors.length === 0, `no page errors${unexpectedErrors.length ? `: ${unexpectedErrors.join(" | ")}` : ""}`);
  } catch (error) {
    failures.push(`${step}: ${error?.stack ?? error}`);
    console.error(error);
  } finally {
    await browser?.close();
    site?.close();
    await fake.close();
    rmSync(outDir, { recursive: true, force: true });
    rmSync(userDataDir, { recursive: true, force: true });
  }
  if (failures.length) {
    console.error(`\n${failures.length} failure(s):\n${failures.join("\n")}`);
    process.exit(1);
  }
  console.log("\nbundle e2e passed");
}

await main();
