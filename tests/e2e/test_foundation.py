"""The executable starts as a desktop program and shows the embedded page."""

import time

from harness import DesktopTestCase, image_stats, wait_until


class MainWindowTest(DesktopTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.desktop.launch()

    def test_main_window_is_shown_at_its_size_with_the_product_title(self):
        size = wait_until(lambda: self.desktop.x_window_geometry("Orvesta"), timeout=30, what="visible main window")
        self.assertEqual(size, (420, 520))
        self.assertEqual(self.desktop.driver.title(), "Orvesta")

    def test_page_is_served_from_the_executable_and_scripts_run(self):
        driver = self.desktop.driver
        self.assertTrue(driver.url_now().startswith("orvesta://localhost/"))
        wait_until(lambda: driver.execute("return document.getElementById('root').childElementCount > 0;"),
                   what="the interface to render into #root")
        label = driver.execute("return window.__ORVESTA_IPC__.label;")
        self.assertEqual(label, "main")

    def test_page_renders_on_the_theme_background(self):
        driver = self.desktop.driver
        wait_until(lambda: driver.execute("return document.getElementById('root').childElementCount > 0;"),
                   what="render")
        dark = driver.execute("return document.documentElement.classList.contains('dark');")
        background = driver.execute("return getComputedStyle(document.body).backgroundColor;")
        time.sleep(0.3)  # a frame for the screenshot
        png = driver.screenshot_png()
        self.desktop.save_artifact("main-window.png", png)
        stats = image_stats(png)
        self.assertGreater(stats["distinct"], 8, "the screenshot is blank")
        expected = (10, 10, 10) if dark else (255, 255, 255)
        dominant = stats["dominant"]
        self.assertTrue(all(abs(a - b) <= 12 for a, b in zip(dominant, expected)),
                        f"dominant colour {dominant} is not the {'dark' if dark else 'light'} background "
                        f"(body background {background})")

    def test_the_inline_script_hash_is_enforced(self):
        driver = self.desktop.driver
        result = driver.execute_async(
            """
            const done = arguments[arguments.length - 1];
            const original = [...document.querySelectorAll('script:not([src])')][0].textContent;
            const violations = [];
            document.addEventListener('securitypolicyviolation', e => violations.push(e.violatedDirective));
            const insert = (text) => { const s = document.createElement('script'); s.textContent = text;
                                        document.head.appendChild(s); };
            insert(original);
            const afterOriginal = violations.length;
            insert(original + ';window.__tamperedRan = true;');
            setTimeout(() => done({afterOriginal, total: violations.length,
                                   ran: window.__tamperedRan === true}), 200);
            """)
        self.assertEqual(result["afterOriginal"], 0, "the page's own inline script was refused")
        self.assertFalse(result["ran"], "a changed inline script ran")
        self.assertEqual(result["total"], 1, "the changed inline script did not raise a policy violation")


if __name__ == "__main__":
    import unittest
    unittest.main()
