"""Where the main window lands for each sign-in state, and zoom, in the real program.

The screen is Xvfb's 1280 x 800; the window's position is read back from the X server.
"""

import time

import io

from harness import DesktopTestCase, wait_until

SCREEN = (1280, 800)
SIGNED_OUT = (420, 520)
SIGNED_IN = (1100, 750)
# WebKit's smallest logical font size, in device pixels.
MINIMUM_FONT_PX = 9

SIGN_IN_BUTTON = "//button[contains(normalize-space(.), 'Tarayıcıda Giriş Yap')]"
SIGN_OUT = "//*[@aria-label='Çıkış Yap']"

# Every sidebar button brought into view must lie inside the window and be
# the element under its own centre; gives the labels of those that are not.
UNREACHABLE_SIDEBAR_ENTRIES = """
const missing = [];
// WebKit gives element rectangles in the zoomed root's own pixels and takes
// the window's pixels for a hit test.
const zoom = parseFloat(document.documentElement.style.zoom) || 1;
for (const button of document.querySelectorAll('[data-slot="sidebar"] button')) {
  button.scrollIntoView({ block: "nearest" });
  const box = button.getBoundingClientRect();
  const rect = { top: box.top * zoom, bottom: box.bottom * zoom, left: box.left * zoom, right: box.right * zoom };
  const hit = document.elementFromPoint((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  const inside = rect.top >= 0 && rect.bottom <= window.innerHeight + 0.5 && rect.left >= 0 && rect.right <= window.innerWidth + 0.5;
  if (!inside || !hit || !button.contains(hit)) missing.push(button.getAttribute("aria-label") || button.textContent);
}
return missing;
"""


def drawn_sidebar_width(png):
    """Where the sidebar's right border is drawn: the first column (from the left) whose colour
    differs from the one before it in nearly every row of the window's middle half."""
    from PIL import Image
    image = Image.open(io.BytesIO(png)).convert("RGB")
    width, height = image.size
    rows = range(height // 4, height * 3 // 4, 4)
    for x in range(1, width // 2):
        changes = sum(image.getpixel((x, y)) != image.getpixel((x - 1, y)) for y in rows)
        if changes >= 0.9 * len(rows):
            return x
    return width


def frame_reaches_the_bottom(png):
    """The sidebar's colour (its top-left, beside the logo) reaches the window's bottom-left corner."""
    from PIL import Image
    image = Image.open(io.BytesIO(png)).convert("RGB")
    return image.getpixel((1, image.size[1] - 2)) == image.getpixel((1, image.size[1] // 2))


def centred(size):
    return ((SCREEN[0] - size[0]) // 2, (SCREEN[1] - size[1]) // 2, *size)


class WindowAndZoomTest(DesktopTestCase):
    fake_server = True

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.desktop.install_default_browser()

    def start_program(self):
        self.desktop.driver.close()
        time.sleep(1.0)
        try:
            self.desktop.launch()
        except TimeoutError:
            # A loaded machine can be slow to open the first session; once more.
            self.desktop.driver.close()
            self.desktop.launch()

    def window_rect(self):
        return self.desktop.x_window_rect("Orvesta")

    def wait_for_rect(self, expected, what):
        try:
            return wait_until(lambda: self.window_rect() == expected, timeout=20, what=what)
        except AssertionError:
            self.fail(f"{what}: the window is at {self.window_rect()}, not {expected}")

    def first_screen(self):
        """'signed-in' or 'signed-out', once the program shows either."""
        driver = self.desktop.driver
        probe = (f"const find = (x) => document.evaluate(x, document, null, 9, null).singleNodeValue;"
                 f"return find(\"{SIGN_OUT}\") ? 'signed-in' : find(\"{SIGN_IN_BUTTON}\") ? 'signed-out' : null;")
        return wait_until(lambda: driver.execute(probe), timeout=40, what="the sign-in screen or the signed-in frame")

    def sign_in_if_needed(self):
        driver = self.desktop.driver
        if self.first_screen() == "signed-out":
            driver.click(driver.find_xpath(SIGN_IN_BUTTON))
        # The credential store is the whole test session's: later suites expect to start signed out.
        self.addCleanup(self.sign_out_at_the_end)
        return wait_until(lambda: driver.find_xpath(SIGN_OUT), timeout=40, what="the signed-in frame")

    def sign_out_at_the_end(self):
        driver = self.desktop.driver
        try:
            driver.execute("localStorage.removeItem('theme'); return true;")
            self.sign_out_if_needed()
            wait_until(lambda: self.desktop.secret("auth_token") is None, timeout=20, what="the tokens to be removed")
        except Exception:
            pass

    def sign_out_if_needed(self):
        driver = self.desktop.driver
        if self.first_screen() == "signed-in":
            driver.click(driver.find_xpath(SIGN_OUT))

    def test_the_window_is_centred_with_the_size_just_set(self):
        desktop = self.desktop
        self.start_program()
        driver = desktop.driver
        self.sign_out_if_needed()
        login = wait_until(lambda: driver.find_xpath(SIGN_IN_BUTTON), timeout=40, what="the sign-in button")
        self.wait_for_rect(centred(SIGNED_OUT), "the sign-in window, centred")

        driver.click(login)
        wait_until(lambda: driver.find_xpath(SIGN_OUT), timeout=40, what="the signed-in frame")
        self.wait_for_rect(centred(SIGNED_IN), "the signed-in window, centred")
        x, y, _, _ = self.window_rect()
        # Sign-out is the lowest control; it has to be on the screen.
        bottom = driver.execute(f"return document.evaluate(\"{SIGN_OUT}\", document, null, 9, null)"
                                ".singleNodeValue.getBoundingClientRect().bottom;")
        self.assertLessEqual(y + bottom, SCREEN[1], "'Çıkış Yap' lies below the screen")
        desktop.save_artifact("window-signed-in.png", driver.screenshot_png())

        driver.click(driver.find_xpath(SIGN_OUT))
        wait_until(lambda: driver.find_xpath(SIGN_IN_BUTTON), timeout=30, what="the sign-in screen")
        self.wait_for_rect(centred(SIGNED_OUT), "the sign-in window after sign-out, centred")

    def test_expanded_sidebar_labels_are_not_cut(self):
        desktop = self.desktop
        self.start_program()
        driver = desktop.driver
        self.sign_in_if_needed()
        driver.invoke("plugin:event|emit", {"event": "menu://toggle-sidebar", "payload": None})
        wait_until(lambda: driver.execute(
            "return document.querySelector('[data-slot=\"sidebar\"]').getBoundingClientRect().width;") >= 191,
                   what="the expanded sidebar")
        time.sleep(0.4)
        cut = driver.execute(
            "return [...document.querySelectorAll('[data-slot=\"sidebar-entry-label\"]')]"
            ".filter(l => l.scrollWidth > l.clientWidth + 0.5)"
            ".map(l => `${l.textContent} (${l.scrollWidth} > ${l.clientWidth})`);")
        desktop.save_artifact("sidebar-expanded.png", driver.screenshot_png())
        self.assertEqual(cut, [], "labels cut in the expanded sidebar")
        driver.invoke("plugin:event|emit", {"event": "menu://toggle-sidebar", "payload": None})

    def test_zoom_scales_the_whole_interface(self):
        desktop = self.desktop
        self.start_program()
        driver = desktop.driver
        self.sign_in_if_needed()
        time.sleep(0.5)
        emit = lambda event: driver.invoke("plugin:event|emit", {"event": event, "payload": None})
        for theme in ("light", "dark"):
            driver.execute("localStorage.setItem('theme', arguments[0]); location.reload(); return true;", theme)
            wait_until(lambda: driver.find_xpath(SIGN_OUT), timeout=40, what="the signed-in frame after reload")
            # The settings page has the most kinds of control.
            emit("menu://settings")
            # The reloaded page mounts its event handlers a little after it draws,
            # and a zoom event arriving before then finds none. Wait until one
            # takes effect.
            wait_until(lambda: emit("menu://zoom-out") and
                       driver.execute("return document.documentElement.style.zoom;") != "",
                       timeout=20, interval=0.5, what="the page listening for zoom events")
            for level, event, steps in ((0.5, "menu://zoom-out", 5), (1.3, "menu://zoom-in", 3), (2, "menu://zoom-in", 10)):
                emit("menu://zoom-reset")
                for _ in range(steps):
                    emit(event)
                zoom = lambda: driver.execute("return document.documentElement.style.zoom;")
                try:
                    # The events reach the page after the emit has answered.
                    wait_until(lambda: zoom() == f"{level:g}", timeout=10, what="the zoom level")
                except AssertionError:
                    self.fail(f"{theme}, zoom {level}: the page's zoom is {zoom()!r}")
                # What a person sees: the collapsed sidebar (3.5rem) drawn at the level's size.
                # WebKit draws no text below 9px, and the root's font (so the rem) keeps to that
                # floor at the smallest level.
                expected = 3.5 * max(16 * level, MINIMUM_FONT_PX)
                try:
                    # Its width is animated; wait for it to settle.
                    wait_until(lambda: abs(drawn_sidebar_width(driver.screenshot_png()) - expected) <= 3,
                               timeout=10, interval=0.3, what="the drawn sidebar width")
                except AssertionError:
                    self.fail(f"{theme}, zoom {level}: the sidebar is drawn "
                              f"{drawn_sidebar_width(driver.screenshot_png())}px wide, not {expected}")
                missing = driver.execute(UNREACHABLE_SIDEBAR_ENTRIES)
                self.assertEqual(missing, [], f"{theme}, zoom {level}: sidebar entries out of reach")
                overflow = driver.execute("return document.documentElement.scrollWidth - document.documentElement.clientWidth;")
                self.assertLessEqual(overflow, 0, f"{theme}, zoom {level}: the frame is wider than the window")
                driver.execute("document.querySelector('[data-slot=\"sidebar-entries\"]').scrollTop = 0; return true;")
                time.sleep(0.3)
                png = driver.screenshot_png()
                # The frame fills the window: its lowest row is the sidebar's, not an empty band.
                self.assertTrue(frame_reaches_the_bottom(png), f"{theme}, zoom {level}: the frame stops above the window's bottom")
                desktop.save_artifact(f"zoom-{theme}-{level}.png", png)
            emit("menu://zoom-reset")
        driver.execute("localStorage.removeItem('theme'); return true;")


if __name__ == "__main__":
    import unittest
    unittest.main()
