"""Updates of the real program: started from an installed copy of version 1.1.0
against the fake server, it is offered 1.2.0 (a second build of the program,
packaged by scripts/package and signed with the test build's own key), installs
it and restarts into it; a tampered package is refused; a forced policy locks
every screen until the update succeeds."""

import base64
import json
import os
import subprocess
import tarfile
import tempfile
import unittest
import urllib.request

from harness import BUILD_DIR, ROOT, DesktopTestCase, wait_until

NEXT_BINARY = os.path.join(BUILD_DIR, "orvesta_next")
CURRENT_BINARY = os.path.join(BUILD_DIR, "orvesta")
SIGNING_KEY = os.path.join(BUILD_DIR, "update-test-key", "key.sec")
PACKAGES = {}


def package(executable, out, sign=False):
    args = [os.path.join(ROOT, "scripts", "package"), "--executable", executable, "--out", out]
    if sign:
        args += ["--sign", SIGNING_KEY]
    lines = subprocess.run(args, check=True, capture_output=True, text=True).stdout.split()
    return lines[0], (lines[-1] if sign else None)


def setUpModule():
    if not (os.path.exists(NEXT_BINARY) and os.path.exists(SIGNING_KEY)):
        raise unittest.SkipTest("the test build has no orvesta_next or no update signing key (scripts/test makes both)")
    out = tempfile.mkdtemp(prefix="orv-e2e-packages-")
    PACKAGES["current"], _ = package(CURRENT_BINARY, out)
    PACKAGES["next"], PACKAGES["signature"] = package(NEXT_BINARY, out, sign=True)
    # The same archive with bytes changed in its middle: the signature no longer fits.
    with open(PACKAGES["next"], "rb") as f:
        data = bytearray(f.read())
    middle = len(data) // 2
    data[middle:middle + 16] = bytes(b ^ 0x5A for b in data[middle:middle + 16])
    PACKAGES["tampered"] = os.path.join(out, "tampered.tar.gz")
    with open(PACKAGES["tampered"], "wb") as f:
        f.write(data)


def button(text):
    return f"//button[normalize-space(.)='{text}']"


def click_button(driver, text):
    """Clicks the button with this text from the page itself: a toast's buttons may sit
    where the driver cannot reach them in the small window."""
    clicked = driver.execute(
        "const b = [...document.querySelectorAll('button')].find(b => b.textContent.trim() === arguments[0]);"
        "if (b) b.click(); return Boolean(b);", text)
    if not clicked:
        raise AssertionError(f"no button '{text}'")


# Keeps every update text the page shows, however briefly.
RECORD_TEXTS = """
window.__seenTexts = [];
const pattern = /(Güncelleme hazırlanıyor|İndiriliyor[^<]*|Kuruluyor|Güncelleme kuruldu|güncellemesi başarısız|does not match its signature)/g;
const look = () => {
  for (const match of document.body.innerText.matchAll(pattern))
    if (!window.__seenTexts.includes(match[0])) window.__seenTexts.push(match[0]);
};
new MutationObserver(look).observe(document.body, {subtree: true, childList: true, characterData: true});
"""


class UpdateTestCase(DesktopTestCase):
    fake_server = True

    def setUp(self):
        desktop = self.desktop
        # An installed copy of 1.1.0: the release archive unpacked into a folder of its own.
        self.install_dir = os.path.join(desktop.home, "opt", "orvesta")
        os.makedirs(self.install_dir)
        with tarfile.open(PACKAGES["current"]) as archive:
            archive.extractall(self.install_dir)
        self.executable = os.path.join(self.install_dir, "orvesta")
        self.post("/__fake/reset")

    def post(self, path, body=None):
        data = json.dumps(body or {}).encode()
        req = urllib.request.Request(self.desktop.fake_server_url + path, data=data, method="POST",
                                     headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(req, timeout=10) as response:
            return json.loads(response.read())

    def arrange(self, policy, package_file):
        self.post("/__fake/update", {
            "policy": policy, "version": "1.2.0", "releaseNotes": "Daha hızlı kopyalama",
            "feed": {"version": "1.2.0", "notes": "Daha hızlı kopyalama", "package": package_file,
                     "signature": PACKAGES["signature"]},
        })

    def launch_installed(self):
        self.desktop.driver.start(self.executable, ["--automation"])
        driver = self.desktop.driver
        wait_until(lambda: driver.execute("return document.readyState") == "complete", timeout=30, what="the page")
        driver.execute(RECORD_TEXTS)
        # A focus before any check has completed checks at once (instead of after 30 s).
        driver.execute("window.dispatchEvent(new Event('focus'))")

    def installed_version(self):
        with open(os.path.join(self.install_dir, "release.json")) as f:
            return json.load(f)["version"]

    def checks_by_version(self, version):
        return [r for r in self.desktop.fake_requests()
                if r["path"] == "/api/rpc/appUpdate/check" and r["headers"].get("x-app-version") == version]

    def expect_restarted_into_the_new_version(self):
        # The new program removes the kept previous copy once it runs, and asks
        # the server as 1.2.0 (its first check comes 30 s after it started).
        wait_until(lambda: self.installed_version() == "1.2.0", timeout=120, what="1.2.0 installed")
        wait_until(lambda: not os.path.exists(os.path.join(os.path.dirname(self.install_dir), ".orvesta.previous")),
                   timeout=60, what="the restarted program to clean up the previous copy")
        wait_until(lambda: self.checks_by_version("1.2.0"), timeout=90, what="an update check from the restarted 1.2.0")
        out = subprocess.run([self.executable, "--version"], capture_output=True, text=True, timeout=20)
        self.assertEqual(out.stdout.strip(), "1.2.0")


class OfferedUpdateTest(UpdateTestCase):
    def test_offer_download_verify_install_and_restart(self):
        self.arrange("offer", PACKAGES["next"])
        self.launch_installed()
        driver = self.desktop.driver
        wait_until(lambda: "v1.2.0 mevcut" in driver.page_text(), timeout=60, what="the offer toast")
        self.assertIn("Daha hızlı kopyalama", driver.page_text())
        self.desktop.save_artifact("update-offer.png", driver.screenshot_png())
        click_button(driver, "Güncelle")
        # The page goes away with the restart; what it showed until then was recorded.
        seen = []

        def install_shown():
            seen[:] = driver.execute("return window.__seenTexts") or []
            return "Kuruluyor" in seen

        wait_until(install_shown, timeout=120, interval=0.05, what="the install text")
        self.assertEqual(seen[0], "Güncelleme hazırlanıyor", seen)
        self.assertTrue(any(text.startswith("İndiriliyor") for text in seen), seen)
        self.expect_restarted_into_the_new_version()


class TamperedUpdateTest(UpdateTestCase):
    def test_a_tampered_package_is_refused_and_the_old_version_keeps_running(self):
        self.arrange("offer", PACKAGES["tampered"])
        self.launch_installed()
        driver = self.desktop.driver
        wait_until(lambda: "v1.2.0 mevcut" in driver.page_text(), timeout=60, what="the offer toast")
        click_button(driver, "Güncelle")
        # The toast goes after 10 s; the recorder keeps its title and description
        # however slowly this test polls a loaded machine.
        seen = []

        def failure_shown():
            seen[:] = driver.execute("return window.__seenTexts") or []
            return "güncellemesi başarısız" in seen

        try:
            wait_until(failure_shown, timeout=120, interval=0.1, what="the failure toast")
        except AssertionError:
            self.desktop.save_artifact("update-tampered-timeout.png", driver.screenshot_png())
            self.fail(f"no failure toast; the page showed {seen} and now reads {driver.page_text()!r}")
        self.assertIn("does not match its signature", seen)
        self.assertEqual(self.installed_version(), "1.1.0")
        self.assertEqual(driver.invoke("plugin:app|version"), {"ok": True, "value": "1.1.0"})
        leftovers = [name for name in os.listdir(os.path.dirname(self.install_dir)) if name != "orvesta"]
        self.assertEqual([n for n in leftovers if n.endswith(".new") or n.endswith(".previous")], [])


class ForcedUpdateTest(UpdateTestCase):
    def test_the_forced_dialog_blocks_every_screen_until_the_update_succeeds(self):
        # First the feed serves a tampered package: the dialog stays, with the failure.
        self.arrange("forced", PACKAGES["tampered"])
        self.launch_installed()
        driver = self.desktop.driver
        wait_until(lambda: driver.find_xpath("//*[@role='dialog'][@aria-labelledby='force-update-title']"),
                   timeout=60, what="the forced-update dialog")
        text = driver.page_text()
        self.assertIn("Güncelleme Gerekli", text)
        self.assertIn("1.2.0+", text)
        self.assertNotIn("Tarayıcıda Giriş Yap", text)  # the sign-in screen is not shown
        self.desktop.save_artifact("update-forced.png", driver.screenshot_png())
        # The menu's settings event leads nowhere while locked.
        driver.invoke("plugin:event|emit", {"event": "menu://settings", "payload": None})
        driver.click(driver.find_xpath(button("Güncelle ve Yeniden Başlat")))
        retry = wait_until(lambda: driver.find_xpath(button("Tekrar Dene")), timeout=120, what="the retry button")
        self.assertIn("does not match its signature", driver.page_text())
        self.assertIn("Güncelleme Gerekli", driver.page_text())
        self.assertEqual(self.installed_version(), "1.1.0")
        self.desktop.save_artifact("update-forced-failed.png", driver.screenshot_png())

        self.arrange("forced", PACKAGES["next"])
        driver.click(retry)
        self.expect_restarted_into_the_new_version()


if __name__ == "__main__":
    unittest.main()
