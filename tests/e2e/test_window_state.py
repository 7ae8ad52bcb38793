"""Quitting through the event loop writes the window state file."""

import json
import os
import time

from harness import DesktopTestCase, wait_until


class WindowStateTest(DesktopTestCase):
    def state_file(self):
        return os.path.join(self.desktop.env["XDG_CONFIG_HOME"], "com.quillfen.mirvane", ".window-state.json")

    def test_the_size_at_exit_is_written_for_main_only(self):
        desktop = self.desktop
        desktop.launch()
        driver = desktop.driver
        # The interface sizes the window for the sign-in screen first; resize after that.
        wait_until(lambda: driver.find_xpath("//button[contains(normalize-space(.), 'Tarayıcıda Giriş Yap')]"),
                   timeout=30, what="the sign-in screen")
        time.sleep(0.5)
        self.assertTrue(driver.invoke("plugin:window|set_size", {"width": 640, "height": 600})["ok"])
        wait_until(lambda: desktop.x_window_geometry("Orvesta") == (640, 600), what="the new size")
        # The page's exit request ends the loop, which writes the file.
        driver.execute("setTimeout(() => window.__ORVESTA_IPC__.invoke('plugin:process|exit', {code: 0}), 200); return true;")
        wait_until(lambda: os.path.exists(self.state_file()), what="the window-state file")
        with open(self.state_file(), encoding="utf-8") as f:
            text = f.read()
        state = json.loads(text)
        self.assertEqual(list(state.keys()), ["main"])
        self.assertEqual(list(state["main"].keys()),
                         ["width", "height", "x", "y", "prev_x", "prev_y", "maximized", "visible", "decorated",
                          "fullscreen"])
        self.assertEqual((state["main"]["width"], state["main"]["height"]), (640, 600))
        self.assertIn('\n  "main": {\n    "width": 640,', text)

        driver.session = None  # the program has gone


if __name__ == "__main__":
    import unittest
    unittest.main()
