"""The command bridge, the single instance with deep links, and close-to-hide."""

import time

from harness import BINARY, Desktop, DesktopTestCase, wait_until

RECORD_EVENTS = """
if (window.__seen) { window.__seen.length = 0; return true; }
window.__seen = [];
for (const name of ['deep-link://new-url', 'navigate'])
  window.__ORVESTA_IPC__.listen(name, e => window.__seen.push([e.event, e.payload]));
return true;
"""


def send_close_request(env, title):
    """What a window manager does for the close button: WM_DELETE_WINDOW."""
    import subprocess
    from Xlib import X, display, protocol
    ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"], env=env,
                         capture_output=True, text=True).stdout.split()
    assert ids, f"no visible window titled {title}"
    conn = display.Display(env["DISPLAY"])
    try:
        target = conn.create_resource_object("window", int(ids[0]))
        event = protocol.event.ClientMessage(window=target, client_type=conn.intern_atom("WM_PROTOCOLS"),
                                             data=(32, [conn.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime,
                                                        0, 0, 0]))
        target.send_event(event, event_mask=X.NoEventMask, propagate=False)
        conn.flush()
        conn.sync()
    finally:
        conn.close()


class BridgeTest(DesktopTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.desktop.launch()
        wait_until(lambda: cls.desktop.x_window_geometry("Orvesta"), timeout=30, what="main window")

    def test_program_commands_answer_and_unknown_names_are_refused(self):
        driver = self.desktop.driver
        status = driver.invoke("global_shortcut_status")
        self.assertTrue(status["ok"], status)
        self.assertEqual(list(status["value"].keys()), ["accelerator", "state"])
        self.assertEqual(status["value"]["accelerator"], "CmdOrCtrl+Shift+A")
        self.assertEqual(driver.invoke("Global_shortcut_status"),
                         {"ok": False, "value": "Command Global_shortcut_status not found"})
        missing = driver.invoke("save_settings", {})
        self.assertFalse(missing["ok"])
        self.assertIn("save_settings", missing["value"])
        self.assertIn("settings", missing["value"])

    def test_service_commands_follow_the_window_permissions(self):
        driver = self.desktop.driver
        version = driver.invoke("plugin:app|version")
        self.assertEqual(version, {"ok": True, "value": "1.1.0"})
        # The page may not open URLs or switch start-at-sign-in through the shell's services.
        for command in ("plugin:opener|open_url", "plugin:autostart|enable", "plugin:window|set_title"):
            answer = driver.invoke(command, {"url": "https://example.com/"})
            self.assertFalse(answer["ok"], command)
            self.assertNotIn("not found", answer["value"], command)

    def test_a_fetch_outside_the_scope_fails_before_any_request(self):
        answer = self.desktop.driver.invoke(
            "plugin:http|fetch", {"method": "GET", "url": "http://127.0.0.1:9/never", "headers": []})
        self.assertFalse(answer["ok"])

    def test_second_launch_hands_over_its_deep_link(self):
        driver = self.desktop.driver
        driver.execute(RECORD_EVENTS)
        # The interface takes the pending link once at start; from then on links are emitted.
        driver.invoke("take_pending_deep_link")
        second = self.desktop.run_program(["mirvane://dashboard/tasks/42"])
        self.assertEqual(second.returncode, 0, second.stderr.decode(errors="replace"))
        seen = wait_until(lambda: len(driver.execute("return window.__seen;")) >= 2 and
                          driver.execute("return window.__seen;"), what="deep-link events")
        self.assertEqual(seen[0], ["deep-link://new-url", ["mirvane://dashboard/tasks/42"]])
        self.assertEqual(seen[1], ["navigate", "mirvane://dashboard/tasks/42"])

    def test_second_launch_hands_over_a_deep_link_with_a_bar(self):
        """A "|" is the hand-over's separator: a link holding one still arrives whole."""
        driver = self.desktop.driver
        driver.execute(RECORD_EVENTS)
        driver.invoke("take_pending_deep_link")
        second = self.desktop.run_program(["mirvane://open/dashboard|tasks"])
        self.assertEqual(second.returncode, 0, second.stderr.decode(errors="replace"))
        seen = wait_until(lambda: len(driver.execute("return window.__seen;")) >= 2 and
                          driver.execute("return window.__seen;"), what="deep-link events")
        self.assertEqual(seen[0], ["deep-link://new-url", ["mirvane://open/dashboard|tasks"]])
        self.assertEqual(seen[1], ["navigate", "mirvane://open/dashboard|tasks"])

    def test_second_launch_with_a_foreign_argument_emits_nothing(self):
        driver = self.desktop.driver
        driver.execute(RECORD_EVENTS)
        second = self.desktop.run_program(["https://example.com/dashboard"])
        self.assertEqual(second.returncode, 0)
        time.sleep(1.0)
        self.assertEqual(driver.execute("return window.__seen;"), [])

    def test_a_launch_in_another_session_runs_its_own_instance(self):
        """Another desktop session of the same user (here: its own display and runtime folder, as
        another test run on this machine has) is not handed over to: it runs its own instance."""
        driver = self.desktop.driver
        driver.execute(RECORD_EVENTS)
        driver.invoke("take_pending_deep_link")
        other = Desktop(f"{self.desktop.name}-other-session")
        try:
            proc = other.spawn([BINARY, "mirvane://dashboard/tasks/7"], "elsewhere")
            wait_until(lambda: other.x_window_geometry("Orvesta") or proc.poll() is not None, timeout=60,
                       what="the other session's own window")
            self.assertIsNone(proc.poll(), "the launch handed over to this session's instance and exited")
            self.assertIsNotNone(other.x_window_geometry("Orvesta"))
            # And a launch in this session still reaches this one.
            second = self.desktop.run_program(["mirvane://dashboard/tasks/8"])
            self.assertEqual(second.returncode, 0, second.stderr.decode(errors="replace"))
            seen = wait_until(lambda: len(driver.execute("return window.__seen;")) >= 2 and
                              driver.execute("return window.__seen;"), what="deep-link events")
            self.assertEqual(seen[0], ["deep-link://new-url", ["mirvane://dashboard/tasks/8"]])
        finally:
            other.stop()

    def test_closing_the_main_window_hides_it_and_the_program_keeps_running(self):
        wait_until(lambda: self.desktop.x_window_geometry("Orvesta"), what="visible main window")
        send_close_request(self.desktop.env, "Orvesta")
        wait_until(lambda: self.desktop.x_window_geometry("Orvesta") is None, what="main window hidden")
        # Still answering commands with its page alive.
        self.assertTrue(self.desktop.driver.invoke("global_shortcut_status")["ok"])
        # A plain second launch brings it forward again.
        self.assertEqual(self.desktop.run_program([]).returncode, 0)
        wait_until(lambda: self.desktop.x_window_geometry("Orvesta"), what="main window shown again")


if __name__ == "__main__":
    import unittest
    unittest.main()
