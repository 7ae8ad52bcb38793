"""The main window's relays and the working-hours page in the real program
against the fake platform server: the presence heartbeat answered with the
real idle time, the unread count refreshed on its tick, and screenshots of
the working-hours and notifications pages in both themes."""

import json
import time
import urllib.request

from harness import DesktopTestCase, image_stats, wait_until


def button(text):
    return f"//button[contains(normalize-space(.), '{text}')]"


class RelaysTest(DesktopTestCase):
    fake_server = True

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.desktop.install_default_browser()
        cls.desktop.launch()
        driver = cls.desktop.driver
        driver.click(wait_until(lambda: driver.find_xpath(button("Tarayıcıda Giriş Yap")), timeout=30,
                                what="the sign-in button"))
        wait_until(lambda: driver.find_xpath("//*[@aria-label='Çıkış Yap']"), timeout=40, what="the signed-in frame")

    @classmethod
    def tearDownClass(cls):
        # The suites of one session share the credential store: leave it signed out.
        driver = cls.desktop.driver
        try:
            driver.execute("localStorage.removeItem('theme'); return true;")
            driver.click(wait_until(lambda: driver.find_xpath("//*[@aria-label='Çıkış Yap']"), what="sign-out"))
            wait_until(lambda: cls.desktop.secret("auth_token") is None, what="the tokens to be removed")
        finally:
            super().tearDownClass()

    def fake(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.desktop.fake_server_url + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=5) as response:
            return json.loads(response.read())

    def emit(self, event):
        answer = self.desktop.driver.invoke("plugin:event|emit", {"event": event, "payload": None})
        self.assertTrue(answer["ok"], answer)

    def open_page(self, label):
        driver = self.desktop.driver
        wait_until(lambda: driver.execute(
            "const entry = [...document.querySelectorAll('[data-slot=sidebar-entry]')]"
            ".find((b) => b.textContent.includes(arguments[0]));"
            "if (entry) entry.click(); return Boolean(entry);", label), timeout=30, what=f"the sidebar entry {label}")

    def reload(self):
        driver = self.desktop.driver
        driver.execute("window.__orvBeforeReload = true; location.reload(); return true;")
        wait_until(lambda: driver.execute("return window.__orvBeforeReload === undefined "
                                          "&& document.readyState === 'complete';"), timeout=30, what="the reload")
        wait_until(lambda: driver.find_xpath("//*[@aria-label='Çıkış Yap']"), timeout=40, what="the frame")

    def calls(self, path):
        return [r for r in self.desktop.fake_requests() if r["path"] == f"/api/rpc/{path}"]

    def shoot(self, name, ready, below=None):
        """Light and dark screenshots once `ready` holds after each reload; looked at by the engineer."""
        driver = self.desktop.driver
        for theme in ("light", "dark"):
            driver.execute("localStorage.setItem('theme', arguments[0]); return true;", theme)
            self.reload()
            self.assertEqual(driver.execute("return document.documentElement.classList.contains('dark');"),
                             theme == "dark")
            try:
                ready()
            except AssertionError:
                self.desktop.save_artifact(f"{name}-{theme}-not-ready.png", driver.screenshot_png())
                raise
            time.sleep(0.3)  # a frame for the screenshot, not a condition
            png = driver.screenshot_png()
            self.desktop.save_artifact(f"{name}-{theme}.png", png)
            stats = image_stats(png)
            self.assertGreater(stats["distinct"], 50, f"{name} {theme}: the screenshot is nearly blank")
            if below:
                driver.execute("document.querySelector(arguments[0]).scrollIntoView(); return true;", below)
                time.sleep(0.3)
                self.desktop.save_artifact(f"{name}-{theme}-below.png", driver.screenshot_png())

    def test_presence_heartbeat_reports_the_idle_time_inside_the_schedule(self):
        # A schedule that covers every minute of every day, so the test does not depend on the hour.
        all_day = [{"weekday": d, "start": "00:00", "end": "23:59", "breakMinutes": 0} for d in range(7)]
        seeded = self.fake("GET", "/__fake/schedule")
        self.fake("POST", "/__fake/schedule", {"template": {"name": "Nöbet", "isFlexible": False,
                                                             "weeklyTargetMinutes": 0, "days": all_day}})
        try:
            # Every page is mounted since sign-in: the page's refresh fetches the schedule again,
            # into the cache the heartbeat reads too.
            driver = self.desktop.driver
            self.open_page("Çalışma Saatlerim")
            wait_until(lambda: driver.execute(
                "const refresh = document.querySelector('[data-slot=work-hours-page] button[aria-label=Yenile]');"
                "if (refresh && !refresh.disabled) refresh.click(); return Boolean(refresh && !refresh.disabled);"),
                timeout=30, what="the refresh button")
            wait_until(lambda: "Nöbet" in driver.page_text(), timeout=30, what="the arranged schedule on the page")
            self.emit("trigger-presence-heartbeat")
            report = wait_until(lambda: self.fake("GET", "/__fake/presence")["report"], timeout=20,
                                what="a presence report")
            self.assertIsInstance(report["idleSeconds"], int)
            self.assertGreaterEqual(report["idleSeconds"], 0)
            bodies = [r["body"] for r in self.calls("presence/report")]
            self.assertTrue(bodies and all(set(b["json"]) == {"idleSeconds"} for b in bodies), bodies)
        finally:
            self.fake("POST", "/__fake/schedule", seeded)

    def test_the_unread_count_follows_the_poll_tick(self):
        driver = self.desktop.driver
        read_badge = lambda: driver.execute(
            "const entry = [...document.querySelectorAll('[data-slot=sidebar-entry]')]"
            ".find((b) => b.textContent.includes('Bildirimler'));"
            "return entry?.querySelector('[data-slot=count-badge]')?.textContent ?? null;")
        start = int(wait_until(read_badge, timeout=30, what="the unread badge"))
        self.fake("POST", "/__fake/notifications", {"type": "task_due", "title": "Teslim yaklaşıyor",
                                                    "message": "Moda Kafe kurgusu yarın teslim edilecek."})
        self.emit("trigger-notification-poll")
        wait_until(lambda: read_badge() == str(start + 1), timeout=20,
                   what="the raised count in the sidebar")

    def test_screenshots_of_the_working_hours_and_notifications_pages(self):
        driver = self.desktop.driver
        self.open_page("Çalışma Saatlerim")
        self.shoot("work-hours", lambda: (self.open_page("Çalışma Saatlerim"), wait_until(
            lambda: "Aktiflik izleme — şeffaflık" in driver.page_text(), timeout=30, what="the work-hours page")),
            below="[data-slot=work-transparency]")
        text = driver.page_text()
        for expected in ("Bu hafta", "Programım", "İzin bakiyem", "İzin talebi ve detaylı rapor için web panelini kullan."):
            self.assertIn(expected, text)
        self.shoot("notifications-page", lambda: (self.open_page("Bildirimler"), wait_until(
            lambda: "Kadıköy çekimi için ekipman listesi hazırlanmalı." in driver.page_text(), timeout=30,
            what="the notifications page")))
        driver.execute("localStorage.removeItem('theme'); return true;")


if __name__ == "__main__":
    import unittest
    unittest.main()
