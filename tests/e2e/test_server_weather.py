"""The real program on a bad server day, with the fake server's fault rules:
a server that takes every request and never answers must not keep the
signed-in user out of the pages that need no server, and a profile call that
fails at start-up must not cost the owner's pages for the rest of the session."""

import json
import os
import shutil
import subprocess
import tempfile
import urllib.request

from card_image import CardImage, card_label, hold, unavailable_reason
from harness import Desktop, DesktopTestCase, WebDriverError, wait_until

SIGN_IN_BUTTON = "//button[contains(normalize-space(.), 'Tarayıcıda Giriş Yap')]"
SIGNED_IN = "//*[@aria-label='Çıkış Yap']"
PROFILE = "/api/rpc/profile/me"
DISK_PICKER = "//*[@data-slot='volume-bar']//*[@aria-label='Kaynak disk']"
CARD_PHOTOS = ["IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG"]
CARD_UNAVAILABLE = unavailable_reason()


def sidebar_entry(label):
    # A collapsed sidebar names its entries by aria-label, an expanded one by their label.
    return (f"//*[@data-slot='sidebar-entry'][@aria-label='{label}' or "
            f".//*[@data-slot='sidebar-entry-label'][normalize-space(.)='{label}']]")


def shown_page(page):
    # A hidden page stays mounted, its slot set to display: none.
    return f"//*[@data-page='{page}'][not(contains(@style, 'display: none'))]"


class WeatherCase(DesktopTestCase):
    """Signs in once against a healthy server; each test starts the program again on a bad day."""

    fake_env = {}

    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop(cls.__name__)
        cls.addClassCleanup(cls.desktop.stop)
        subprocess.run(["secret-tool", "clear", "service", "com.quillfen.mirvane"], env=cls.desktop.env,
                       capture_output=True)
        cls.desktop.env.update(cls.fake_env)
        cls.desktop.start_fake_server()
        cls.desktop.install_default_browser()
        driver = cls.desktop.driver
        cls.desktop.launch()
        first = wait_until(lambda: cls.present(SIGN_IN_BUTTON) or cls.present(SIGNED_IN), timeout=60,
                           what="the sign-in screen or the frame")
        if not cls.present(SIGNED_IN):
            driver.click(first)
        wait_until(lambda: driver.find_xpath(SIGNED_IN), timeout=60, what="the signed-in frame")
        driver.close()

    @classmethod
    def tearDownClass(cls):
        # The keyring outlives the suite; later suites start signed out.
        cls.fake("POST", "/__fake/faults", [])
        try:
            driver = cls.desktop.driver
            if not driver.session:
                cls.desktop.launch()
            wait_until(lambda: driver.find_xpath(SIGNED_IN), timeout=60, what="the frame")
            driver.click(driver.find_xpath(SIGNED_IN))
            wait_until(lambda: cls.desktop.secret("auth_token") is None, timeout=20, what="the tokens to go")
        except Exception:
            pass
        super().tearDownClass()

    def tearDown(self):
        self.fake("POST", "/__fake/faults", [])
        self.desktop.driver.close()

    @classmethod
    def present(cls, xpath):
        try:
            return cls.desktop.driver.find_xpath(xpath)
        except WebDriverError:
            return None

    @classmethod
    def fake(cls, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(cls.desktop.fake_server_url + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=10) as response:
            return json.loads(response.read())

    def profile_calls(self):
        return [r for r in self.desktop.fake_requests() if r["path"] == PROFILE]

    def click(self, xpath, what):
        self.desktop.driver.click_when_ready(lambda: self.desktop.driver.find_xpath(xpath), what=what)


class HungServerTest(WeatherCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.card = None
        if CARD_UNAVAILABLE:
            print(f"\n[weather] the media page is checked without a card: {CARD_UNAVAILABLE}", flush=True)
            return
        cls.work = tempfile.mkdtemp(prefix="orv-media-weather-")
        hold(cls.work)
        cls.addClassCleanup(shutil.rmtree, cls.work, ignore_errors=True)
        cls.card = CardImage(os.path.join(cls.work, "card"), label=card_label("HAVA"), size_mb=16)
        cls.addClassCleanup(cls.card.close)
        for i, name in enumerate(CARD_PHOTOS):
            cls.card.write(f"DCIM/100CANON/{name}", os.urandom(20_000 + i), 1741341600 + i * 30)

    def choose_disk(self, path):
        """Makes the disk at `path` the source, picking it in the volume bar unless the page took it itself."""
        driver = self.desktop.driver
        name = wait_until(lambda: next((v["name"] for v in driver.invoke("list_volumes")["value"] if v["path"] == path),
                                       None), timeout=30, what=f"{path} among the disks")
        chosen = lambda: driver.execute(  # noqa: E731
            "const t = document.querySelector(\"[data-slot=volume-bar] [aria-label='Kaynak disk']\");"
            "return t ? t.textContent.trim() : null;") == name
        if wait_until(lambda: self.present(DISK_PICKER), what="the disk picker") and chosen():
            return
        self.click(DISK_PICKER, "the disk picker")
        self.click(f"//*[@role='option'][normalize-space(.)='{name}']", f"the disk {name}")
        wait_until(chosen, what=f"{name} as the source disk")

    def test_the_shell_works_while_the_profile_call_hangs(self):
        driver = self.desktop.driver
        # Takes every connection and answers none of them.
        self.fake("POST", "/__fake/faults", [{"path": "/", "mode": "hang"}])
        self.fake("POST", "/__fake/reset")
        self.desktop.launch()

        wait_until(lambda: driver.find_xpath(SIGNED_IN), timeout=60, what="the signed-in frame")
        # The frame came while the profile call was still unanswered: the client had not given up
        # on it (which its 30 s request limit does), so the shell did not wait for it.
        held = self.fake("GET", "/__fake/faults")["held"]
        self.assertIn({"method": "POST", "path": PROFILE}, held)
        driver.execute_async("const done = arguments[arguments.length - 1];"
                             "requestAnimationFrame(() => requestAnimationFrame(() => done(true)));")
        self.desktop.save_artifact("weather-hung-server-start.png", driver.screenshot_png())
        # The stored user is shown although the profile never came.
        self.assertIn("Ayşe Yılmaz", driver.page_text())

        # Media ingest needs no server: the card's files are listed from the native side.
        self.click(sidebar_entry("Medya Aktarımı"), "the media entry")
        wait_until(lambda: "Harici disk" in driver.page_text() or self.present(DISK_PICKER), what="the media page")
        if self.card is not None:
            self.choose_disk(self.card.mount_point)
            wait_until(lambda: driver.execute("return document.querySelectorAll("
                                              "'[data-page=media] [data-slot=file-row]').length;") == len(CARD_PHOTOS),
                       timeout=60, what="the card's photos in the file list")
            self.desktop.save_artifact("weather-hung-server-media.png", driver.screenshot_png())

        # Settings are local: a switch saves at once.
        self.click(sidebar_entry("Ayarlar"), "the settings entry")
        wait_until(lambda: driver.find_xpath(shown_page("settings") + "//h1[normalize-space(.)='Ayarlar']"),
                   what="the settings page")
        before = driver.invoke("get_settings")["value"]["verify_source"]
        # The page shows the stored value (it has its settings) before the switch is used.
        wait_until(lambda: driver.execute("const s = document.getElementById('verify-source');"
                                          "return s && !s.disabled ? s.getAttribute('aria-checked') : null;")
                   == ("true" if before else "false"), what="the switch showing the stored value")
        self.click("//*[@id='verify-source']", "the double verification switch")
        wait_until(lambda: driver.invoke("get_settings")["value"]["verify_source"] is (not before),
                   what="the switch to be saved")
        self.desktop.save_artifact("weather-hung-server-settings.png", driver.screenshot_png())

        # All of that happened while the profile call still hung.
        self.assertIn({"method": "POST", "path": PROFILE}, self.fake("GET", "/__fake/faults")["held"])


class ProfileRecoversTest(WeatherCase):
    fake_env = {"FAKE_OWNER": "1"}

    def test_the_owner_pages_come_back_once_the_profile_call_succeeds(self):
        driver = self.desktop.driver
        self.fake("POST", "/__fake/faults", [{"path": PROFILE, "mode": "fail", "status": 503}])
        self.fake("POST", "/__fake/reset")
        self.desktop.launch()

        wait_until(lambda: driver.find_xpath(SIGNED_IN), timeout=60, what="the signed-in frame")
        # Asked again after the first failure, not given up for the session.
        wait_until(lambda: len([r for r in self.profile_calls() if r["status"] == 503]) >= 2, timeout=60,
                   what="a second profile call after the first failed")
        self.assertIsNone(self.present(sidebar_entry("Brifingler")), "no owner's page without the profile")

        self.fake("POST", "/__fake/faults", [])
        wait_until(lambda: driver.find_xpath(sidebar_entry("Brifingler")), timeout=120,
                   what="the owner's briefings entry after the server recovered")
        self.assertEqual(self.profile_calls()[-1]["status"], 200)
        self.click(sidebar_entry("Brifingler"), "the briefings entry")
        wait_until(lambda: driver.find_xpath(shown_page("briefings") + "//h1[normalize-space(.)='Brifingler']"),
                   what="the briefings page's heading")
        self.assertNotIn("Bu alan ajans sahibine özeldir", driver.text_of(driver.find_xpath(shown_page("briefings"))))
        self.desktop.save_artifact("weather-profile-recovered.png", driver.screenshot_png())


if __name__ == "__main__":
    import unittest
    unittest.main()
