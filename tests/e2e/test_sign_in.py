"""Sign-in through the system browser against the fake platform server."""

import time

from harness import DesktopTestCase, wait_until


def button(text):
    return f"//button[contains(normalize-space(.), '{text}')]"


class SignInTest(DesktopTestCase):
    fake_server = True

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.desktop.install_default_browser()

    def restart(self):
        self.desktop.driver.close()
        time.sleep(1.0)
        self.desktop.launch()

    def signed_in_frame_shows(self, name):
        driver = self.desktop.driver
        wait_until(lambda: driver.find_xpath("//*[@aria-label='Çıkış Yap']"), timeout=40, what="the signed-in frame")
        # The collapsed sidebar shows initials only; the settings page shows the account.
        driver.invoke("plugin:event|emit", {"event": "menu://settings", "payload": None})
        return wait_until(lambda: name in driver.page_text(), timeout=20, what=f"'{name}' on the settings page")

    def test_sign_in_sign_out_and_restore(self):
        desktop = self.desktop
        desktop.launch()
        driver = desktop.driver
        login = wait_until(lambda: driver.find_xpath(button("Tarayıcıda Giriş Yap")), timeout=30,
                           what="the sign-in button")
        driver.click(login)

        self.signed_in_frame_shows("Ayşe Yılmaz")
        desktop.save_artifact("signed-in.png", driver.screenshot_png())
        access, refresh = desktop.secret("auth_token"), desktop.secret("refresh_token")
        self.assertTrue(access and refresh, "the tokens are not in the credential store")
        # The tokens never reach the page's own storage.
        stored = driver.execute("return JSON.stringify(Object.assign({}, localStorage));")
        self.assertNotIn(access, stored)
        self.assertNotIn(refresh, stored)
        paths = [r.get("path") for r in desktop.fake_requests()]
        self.assertIn("/api/auth/token-exchange", paths)

        # Signed in again straight away after a restart.
        self.restart()
        self.signed_in_frame_shows("Ayşe Yılmaz")

        driver.click(wait_until(lambda: driver.find_xpath("//*[@aria-label='Çıkış Yap']"), what="sign-out"))
        wait_until(lambda: driver.find_xpath(button("Tarayıcıda Giriş Yap")), timeout=30, what="the sign-in screen")
        wait_until(lambda: desktop.secret("auth_token") is None and desktop.secret("refresh_token") is None,
                   what="the tokens to be removed")
        desktop.save_artifact("signed-out.png", driver.screenshot_png())


if __name__ == "__main__":
    import unittest
    unittest.main()
