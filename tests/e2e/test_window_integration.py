"""What the desktop sees of the windows: their icon, and pages that keep working while hidden."""

import subprocess
import time

from harness import DesktopTestCase, wait_until


def net_wm_icon_sizes(env, title):
    """The (width, height) of every image in the visible window's _NET_WM_ICON."""
    from Xlib import X, display
    ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"], env=env,
                         capture_output=True, text=True).stdout.split()
    assert ids, f"no visible window titled {title}"
    conn = display.Display(env["DISPLAY"])
    try:
        window = conn.create_resource_object("window", int(ids[0]))
        prop = window.get_full_property(conn.intern_atom("_NET_WM_ICON"), X.AnyPropertyType)
        if prop is None:
            return []
        data = list(prop.value)
    finally:
        conn.close()
    sizes = []
    while len(data) >= 2:
        width, height = data[0], data[1]
        sizes.append((width, height))
        data = data[2 + width * height:]
    return sizes


COUNT_TICKS = """
window.__ticks = [];
window.__tickTimer = setInterval(() => window.__ticks.push(performance.now()), 100);
return true;
"""


class WindowIntegrationTest(DesktopTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.desktop.launch()
        wait_until(lambda: cls.desktop.x_window_geometry("Orvesta"), timeout=30, what="main window")

    def test_the_main_window_carries_the_application_icon_in_both_built_in_sizes(self):
        sizes = net_wm_icon_sizes(self.desktop.env, "Orvesta")
        self.assertIn((32, 32), sizes)
        self.assertIn((128, 128), sizes)

    def test_a_hidden_window_keeps_its_timers_at_full_pace(self):
        driver = self.desktop.driver
        driver.execute(COUNT_TICKS)
        self.assertTrue(driver.invoke("plugin:window|hide")["ok"])
        wait_until(lambda: not self.desktop.x_window_geometry("Orvesta"), what="main window hidden")
        hidden_at = driver.execute("return performance.now();")
        time.sleep(4)
        shown_at = driver.execute("return performance.now();")
        self.assertTrue(driver.invoke("plugin:window|show")["ok"])
        ticks = driver.execute("clearInterval(window.__tickTimer); return window.__ticks;")
        while_hidden = [t for t in ticks if hidden_at <= t <= shown_at]
        # A 100 ms interval gives ten ticks a second, fewer on a loaded machine;
        # a throttled hidden page gets at most one a second. Twice that is
        # beyond throttling and well within what a busy machine still gives.
        self.assertGreater(len(while_hidden), 2 * (shown_at - hidden_at) / 1000,
                           f"{len(while_hidden)} ticks in {shown_at - hidden_at:.0f} ms hidden")
        wait_until(lambda: self.desktop.x_window_geometry("Orvesta"), what="main window shown again")
