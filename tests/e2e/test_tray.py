"""The tray on real hosts, with the real program under Xvfb: a
StatusNotifierWatcher and host of the test's own on a private session bus
(the item's tooltip, pixmap and badge dot, Activate, the D-Bus menu), the
launcher-entry signal, desktop notifications recorded by python3-dbusmock's
notification daemon, a settings portal that switches the theme, the
notifications popup with the fake server's list, trayer's X11 system tray
(XEmbed) clicked with xdotool, a desktop without any tray host, and the item's one bus name
(a watcher that keeps only the first registration, a watcher that restarts, the name taken by
another connection when the watcher first comes)."""

import json
import re
import shutil
import subprocess
import time
import unittest
import urllib.request

from gi.repository import GLib

from harness import BINARY, wait_until
from tray_hosts import (BADGE_RED, Item, TrayDesktop, argb_at, glyph_colours, grab_screen, read_log,
                        visible_window, x_geometry, x_windows)

SCREEN = (1280, 800)
POPUP = (380, 500)
SIGN_IN_BUTTON = "//button[contains(normalize-space(.), 'Tarayıcıda Giriş Yap')]"
SIGN_OUT = "//*[@aria-label='Çıkış Yap']"
NO_HOST = "No tray host is running"
WHITE, BLACK = (255, 255, 255), (0, 0, 0)


def popup_left(x):
    """The popup's left edge for an icon centred at x at scale 1: centred on it, inside the screen."""
    return max(0, min(x - POPUP[0] // 2, SCREEN[0] - POPUP[0]))


def popup_above(x, y):
    """Where the popup goes for a click at (x, y) in the lower half of the screen at scale 1."""
    return (popup_left(x), max(0, y - POPUP[1] - 8), *POPUP)


def emit_from_page(driver, event, payload):
    answer = driver.invoke("plugin:event|emit", {"event": event, "payload": payload})
    assert answer["ok"], answer


def after_two_frames(driver):
    """Returns once the page in the driver's window has drawn two more frames (for a picture)."""
    driver.execute_async("const done = arguments[arguments.length - 1];"
                         "requestAnimationFrame(() => requestAnimationFrame(() => done(true)));")


def in_popup_page(driver, work):
    """Runs work(driver) with the driver in the popup's page, then goes back to the main page."""
    main = driver.request("GET", driver.s("/window"))
    popup = wait_until(lambda: next(iter(set(driver.request("GET", driver.s("/window/handles"))) - {main}), None),
                       what="the popup's page")
    driver.request("POST", driver.s("/window"), {"handle": popup})
    try:
        work(driver)
    finally:
        driver.request("POST", driver.s("/window"), {"handle": main})


def popup_pictures_in_light_and_dark(desktop, env, name):
    """Screenshots of the whole screen with the popup's page drawn in the light and the dark theme."""
    def pictures(driver):
        # Once the popup's page has drawn its content.
        wait_until(lambda: "Oturum açmanız gerekiyor" in driver.execute("return document.body.innerText;"),
                   timeout=30, what="the popup's text")
        try:
            for theme in ("light", "dark"):
                driver.execute(f"document.documentElement.classList.toggle('dark', {str(theme == 'dark').lower()});")
                after_two_frames(driver)
                desktop.save_artifact(f"{name}-{theme}.png", grab_screen(env))
        finally:
            driver.execute("document.documentElement.classList.remove('dark');")

    in_popup_page(desktop.driver, pictures)


def has_dot(item):
    return argb_at(item.pixmap(), 33, 9) == BADGE_RED


def stays_hidden(env, title, seconds):
    """True when no window with this title shows up within the given time."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if visible_window(env, title):
            return False
        time.sleep(0.05)
    return True


class StatusNotifierItemTest(unittest.TestCase):
    """Signed out; the watcher, the notification daemon, a dark settings portal and
    the launcher-entry recorder run before the program starts."""

    @classmethod
    def setUpClass(cls):
        cls.host = TrayDesktop(cls.__name__)
        try:
            cls.notifications_log = cls.host.start_notification_daemon()
            cls.portal = cls.host.start_settings_portal(color_scheme=1)
            cls.launcher_log = cls.host.record_launcher_entry()
            watcher_log = cls.host.start_watcher()
            cls.host.desktop.launch()
            cls.driver = cls.host.desktop.driver
            cls.item = Item(cls.host, *cls.host.wait_for_item(watcher_log))
            # The page is up once the sign-in screen shows.
            wait_until(lambda: cls.driver.find_xpath(SIGN_IN_BUTTON), timeout=40, what="the sign-in screen")
        except BaseException:
            cls.host.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.host.stop()

    def test_the_item_shows_the_white_mark_and_the_product_name(self):
        self.assertEqual(self.item.prop("Status"), "Active")
        self.assertEqual(self.item.prop("Title"), "Orvesta")
        self.assertEqual(self.item.tooltip_text(), "Orvesta")
        width, height, data = self.item.pixmap()
        self.assertEqual((width, height, len(data)), (44, 44, 44 * 44 * 4))
        # The portal says dark: the white mark, without a dot.
        wait_until(lambda: glyph_colours(self.item.pixmap()) == {WHITE}, what="the white mark")
        self.assertFalse(has_dot(self.item))

    def test_the_menu_has_the_four_items_in_order(self):
        entries = [(props.get("type", "standard"), props.get("label")) for _, props in self.item.menu_layout()]
        self.assertEqual(entries, [("standard", "Uygulamayı Aç"), ("standard", "Ayarlar"), ("separator", None),
                                   ("standard", "Oturumu Kapat"), ("separator", None), ("standard", "Çıkış")])

    def test_badge_dot_tooltip_and_launcher_entry_follow_the_count(self):
        emit_from_page(self.driver, "update-tray-badge", {"count": 3})
        wait_until(lambda: has_dot(self.item), what="the red dot")
        self.assertEqual(self.item.tooltip_text(), "Orvesta\n3 yeni bildirim")
        wait_until(lambda: re.search(r'application://orvesta\.desktop"\s+array \[\s+dict entry\(\s+string "count"\s+'
                                     r'variant\s+int64 3\s+\)\s+dict entry\(\s+string "count-visible"\s+'
                                     r'variant\s+boolean true', read_log(self.launcher_log)),
                   what="the launcher entry's count of 3")

        emit_from_page(self.driver, "update-tray-badge", {"count": 0})
        wait_until(lambda: not has_dot(self.item), what="the dot to go")
        self.assertEqual(glyph_colours(self.item.pixmap()), {WHITE})
        self.assertEqual(self.item.tooltip_text(), "Orvesta")
        wait_until(lambda: re.search(r'"count"\s+variant\s+int64 0\s+\)\s+dict entry\(\s+string "count-visible"\s+'
                                     r'variant\s+boolean false', read_log(self.launcher_log)),
                   what="the launcher entry's count to hide")

    def test_invalid_badge_payloads_change_nothing(self):
        emit_from_page(self.driver, "update-tray-badge", {"count": 2})
        wait_until(lambda: self.item.tooltip_text() == "Orvesta\n2 yeni bildirim", what="the count of 2")
        for payload in ({"count": -1}, {"count": 2.5}, {"count": 4294967296}, {"count": "5"}, "5"):
            emit_from_page(self.driver, "update-tray-badge", payload)
        # A valid payload after them is applied; the invalid ones in between left the count alone.
        emit_from_page(self.driver, "update-tray-badge", [2])
        emit_from_page(self.driver, "update-tray-badge", {"count": 0})
        wait_until(lambda: self.item.tooltip_text() == "Orvesta", what="the count of 0")
        launcher = read_log(self.launcher_log)
        for bad in ("int64 -1", "int64 4294967296", "int64 5"):
            self.assertNotIn(bad, launcher)

    def test_activate_toggles_the_popup_beside_the_point(self):
        env = self.host.env
        self.item.activate(600, 700)
        rect = wait_until(lambda: visible_window(env, "Bildirimler"), timeout=20, what="the popup")
        self.assertEqual(rect, popup_above(600, 700))
        self.host.desktop.save_artifact("tray-popup-signed-out.png", grab_screen(env))
        # The popup shows after the 300 ms wait, so this click comes later than that: it hides the popup.
        self.item.activate(600, 700)
        wait_until(lambda: visible_window(env, "Bildirimler") is None, what="the popup to hide")

        # In the upper half of the screen the popup hangs 4 pixels below the point.
        self.item.activate(900, 30)
        rect = wait_until(lambda: visible_window(env, "Bildirimler"), timeout=20, what="the popup at the top")
        self.assertEqual(rect, (900 - POPUP[0] // 2, 30 + 4, *POPUP))
        self.item.activate(900, 30)
        wait_until(lambda: visible_window(env, "Bildirimler") is None, what="the popup to hide")

    def test_two_activations_within_300_ms_open_the_main_window(self):
        env = self.host.env
        answer = self.driver.invoke("plugin:window|hide", {})
        self.assertTrue(answer["ok"], answer)
        wait_until(lambda: visible_window(env, "Orvesta") is None, what="the main window to hide")
        self.item.activate_twice(300, 650)
        wait_until(lambda: visible_window(env, "Orvesta"), what="the main window")
        # The popup task of the first click finds its click consumed.
        self.assertTrue(stays_hidden(env, "Bildirimler", 1.5), "the popup opened after a double activation")

    def test_a_theme_switch_swaps_the_mark_and_keeps_the_dot(self):
        emit_from_page(self.driver, "update-tray-badge", {"count": 1})
        wait_until(lambda: has_dot(self.item), what="the red dot")
        try:
            self.portal.set_color_scheme(2)  # light
            wait_until(lambda: glyph_colours(self.item.pixmap()) == {BLACK}, what="the black mark")
            self.assertTrue(has_dot(self.item))
            self.portal.set_color_scheme(1)  # dark
            wait_until(lambda: glyph_colours(self.item.pixmap()) == {WHITE}, what="the white mark again")
            self.assertTrue(has_dot(self.item))
        finally:
            self.portal.set_color_scheme(1)
            emit_from_page(self.driver, "update-tray-badge", {"count": 0})
            wait_until(lambda: not has_dot(self.item), what="the dot to go")

    def test_a_desktop_notification_reaches_the_notification_daemon(self):
        # The page's notification service, as the unread poller calls it.
        answer = self.driver.invoke("plugin:notification|notify", {
            "title": "Yeni görev atandı", "body": "Kadıköy çekimi için ekipman listesi hazırlanmalı.",
            "sound": "message-new-instant"})
        self.assertTrue(answer["ok"], answer)
        call = wait_until(lambda: re.search(r'Notify "Orvesta" 0 "[^"]*" "Yeni görev atandı" '
                                            r'"Kadıköy çekimi için ekipman listesi hazırlanmalı\." \[\] '
                                            r'\{([^}]*)\}', read_log(self.notifications_log)),
                          what="the Notify call")
        self.assertIn('"sound-name": "message-new-instant"', call.group(1))


class OneBusNameTest(unittest.TestCase):
    """The item keeps the one bus name it first registered under: a watcher that keeps only the
    first registration it is given goes on showing the working item through badge, tooltip, theme
    and menu changes, and a watcher that goes away and comes back is given exactly one registration
    again, under the same name from the same connection."""

    @classmethod
    def setUpClass(cls):
        cls.host = TrayDesktop(cls.__name__)
        try:
            cls.portal = cls.host.start_settings_portal(color_scheme=1)
            cls.watcher_log = cls.host.start_watcher(keep_first=True)
            cls.host.desktop.launch()
            cls.driver = cls.host.desktop.driver
            cls.item = Item(cls.host, *cls.host.wait_for_item(cls.watcher_log))
            cls.connection = cls.host.owner(cls.item.name)
            wait_until(lambda: cls.driver.find_xpath(SIGN_IN_BUTTON), timeout=40, what="the sign-in screen")
        except BaseException:
            cls.host.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.host.stop()

    def only_the_first_registration(self):
        return [(True, self.item.name, self.item.path, self.connection)]

    def hide_main_window(self):
        answer = self.driver.invoke("plugin:window|hide", {})
        self.assertTrue(answer["ok"], answer)
        wait_until(lambda: visible_window(self.host.env, "Orvesta") is None, what="the main window to hide")

    # In name order: the watcher of the first test is the one the program met at its start.
    def test_1_a_watcher_that_keeps_the_first_registration_shows_every_change(self):
        item, driver, env = self.item, self.driver, self.host.env
        timer = {"active": True, "startedAtMs": 1, "taskTitle": "Moda Kafe kurgusu"}
        # The first change is sent again until it shows: the page's own start-up relay (no unread
        # while signed out) runs in an effect after the sign-in screen is drawn, so on a loaded
        # machine it can reach the tray after this count and put the item back to none.
        first_count = lambda: has_dot(item) and item.tooltip_text() == "Orvesta\n4 yeni bildirim"
        wait_until(lambda: first_count() or emit_from_page(driver, "update-tray-badge", {"count": 4}),
                   timeout=40, interval=1.0, what="a count of 4 on the first registered item")
        steps = [
            ("a running timer", lambda: emit_from_page(driver, "timer-state", timer),
             lambda: item.tooltip_text() == "Orvesta\n4 yeni bildirim\nSayaç çalışıyor: Moda Kafe kurgusu"),
            ("the light system theme", lambda: self.portal.set_color_scheme(2),
             lambda: glyph_colours(item.pixmap()) == {BLACK} and has_dot(item)),
            ("the popup shown", lambda: item.activate(640, 700),
             lambda: visible_window(env, "Bildirimler") == popup_above(640, 700)),
            # Later than the 300 ms of a double click: this one hides the popup.
            ("the popup hidden", lambda: item.activate(640, 700), lambda: visible_window(env, "Bildirimler") is None),
            ("the dark system theme", lambda: self.portal.set_color_scheme(1),
             lambda: glyph_colours(item.pixmap()) == {WHITE} and has_dot(item)),
            ("the timer stopped", lambda: emit_from_page(driver, "timer-state", {"active": False}),
             lambda: item.tooltip_text() == "Orvesta\n4 yeni bildirim"),
            ("\"Uygulamayı Aç\" from the menu", lambda: (self.hide_main_window(), item.click_menu_item("Uygulamayı Aç")),
             lambda: visible_window(env, "Orvesta")),
            ("no unread", lambda: emit_from_page(driver, "update-tray-badge", {"count": 0}),
             lambda: not has_dot(item) and item.tooltip_text() == "Orvesta"),
        ]
        for what, change, shown in steps:
            with self.subTest(what):
                change()
                wait_until(shown, timeout=20, what=f"{what} on the first registered item")
        self.assertEqual(self.host.registrations(self.watcher_log, item), self.only_the_first_registration())
        self.assertEqual(self.host.watched_items(), [item.name + item.path])
        self.assertEqual(self.host.owner(item.name), self.connection)

    def test_2_a_watcher_that_comes_back_is_given_exactly_one_registration(self):
        for round in (1, 2):
            with self.subTest(round=round):
                self.host.stop_watcher()
                log = self.host.start_watcher(keep_first=True, log_name=f"sni-watcher-again-{round}")
                self.host.wait_for_item(log)
                self.assertEqual(self.host.registrations(log, self.item), self.only_the_first_registration())
                emit_from_page(self.driver, "update-tray-badge", {"count": round})
                wait_until(lambda: self.item.tooltip_text() == f"Orvesta\n{round} yeni bildirim",
                           what=f"the count of {round} on the item")
        emit_from_page(self.driver, "update-tray-badge", {"count": 0})


class PopupListTest(unittest.TestCase):
    """Signed in against the fake server: the popup lists its notifications."""

    @classmethod
    def setUpClass(cls):
        cls.host = TrayDesktop(cls.__name__, fake_server=True)
        try:
            cls.host.desktop.install_default_browser()
            cls.notifications_log = cls.host.start_notification_daemon()
            watcher_log = cls.host.start_watcher()
            cls.host.desktop.launch()
            cls.driver = cls.host.desktop.driver
            cls.main_handle = cls.driver.request("GET", cls.driver.s("/window"))
            cls.item = Item(cls.host, *cls.host.wait_for_item(watcher_log))
            cls.driver.click(wait_until(lambda: cls.driver.find_xpath(SIGN_IN_BUTTON), timeout=40,
                                        what="the sign-in button"))
            wait_until(lambda: cls.driver.find_xpath(SIGN_OUT), timeout=40, what="the signed-in frame")
        except BaseException:
            cls.host.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.host.stop()

    def switch_to(self, handle):
        self.driver.request("POST", self.driver.s("/window"), {"handle": handle})

    def popup_handle(self):
        handles = self.driver.request("GET", self.driver.s("/window/handles"))
        others = [h for h in handles if h != self.main_handle]
        return others[0] if len(others) == 1 else None

    def open_popup(self, x=1100, y=760):
        self.item.activate(x, y)
        return wait_until(lambda: visible_window(self.host.env, "Bildirimler"), timeout=20, what="the popup")

    def popup_text(self):
        return self.driver.execute("return document.body.innerText;")

    def test_a_new_notification_on_the_server_raises_a_desktop_notification(self):
        # The unread poller has its first count once the tray shows it.
        wait_until(lambda: re.fullmatch(r"Orvesta\n\d+ yeni bildirim", self.item.tooltip_text()), timeout=30,
                   what="the first unread count in the tooltip")
        request = urllib.request.Request(
            self.host.desktop.fake_server_url + "/__fake/notifications", method="POST",
            data=json.dumps({"type": "task_due", "title": "Teslim yaklaşıyor",
                             "message": "Moda Kafe kurgusu yarın teslim edilecek."}).encode(),
            headers={"Content-Type": "application/json"})
        urllib.request.urlopen(request, timeout=5).close()
        emit_from_page(self.driver, "trigger-notification-poll", None)
        call = wait_until(lambda: re.search(r'Notify "Orvesta" 0 "[^"]*" "Teslim yaklaşıyor" '
                                            r'"Moda Kafe kurgusu yarın teslim edilecek\." \[\] \{([^}]*)\}',
                                            read_log(self.notifications_log)), timeout=30,
                          what="the relay's desktop notification")
        self.assertIn('"sound-name": "message-new-instant"', call.group(1))

    def test_the_popup_lists_the_notifications_and_marks_them_all_read(self):
        env = self.host.env
        rect = self.open_popup()
        self.assertEqual(rect, popup_above(1100, 760))
        handle = wait_until(self.popup_handle, what="the popup's page")
        self.switch_to(handle)
        try:
            wait_until(lambda: "Yeni görev atandı" in self.popup_text(), timeout=30, what="the fake server's list")
            text = self.popup_text()
            for expected in ("Bildirimler", "Onay bekleyen teslim", "Yeni yorum", "Tümü Okundu"):
                self.assertIn(expected, text)
            # The popup relays the unread count.
            wait_until(lambda: has_dot(self.item), what="the red dot")
            self.assertRegex(self.item.tooltip_text(), r"^Orvesta\n\d+ yeni bildirim$")
            wait_until(lambda: visible_window(env, "Bildirimler"), what="the popup, still shown")
            self.host.desktop.save_artifact("tray-popup-list.png", grab_screen(env))
            self.host.desktop.save_artifact("tray-popup-page.png", self.driver.screenshot_png())

            self.driver.click(self.driver.find_xpath("//button[contains(normalize-space(.), 'Tümü Okundu')]"))
            wait_until(lambda: not has_dot(self.item), what="the dot to go")
            # The icon and the tooltip change in two separate updates of the item.
            wait_until(lambda: self.item.tooltip_text() == "Orvesta", what="the tooltip without the count")
            wait_until(lambda: "Tümü Okundu" not in self.popup_text(), what="the button to go with the unread")
            paths = [r.get("path", "") for r in self.host.desktop.fake_requests()]
            self.assertTrue(any("markAllAsRead" in p for p in paths), paths)
        finally:
            self.switch_to(self.main_handle)

    def test_the_notifications_page_in_light_and_dark(self):
        driver = self.driver
        driver.click(driver.find_xpath("//button[@data-slot='sidebar-entry'][contains(normalize-space(.), 'Bildirimler')]"))
        wait_until(lambda: "Onay bekleyen teslim" in driver.page_text(), timeout=30, what="the notifications page")
        try:
            for theme in ("light", "dark"):
                driver.execute(f"document.documentElement.classList.toggle('dark', {str(theme == 'dark').lower()});")
                time.sleep(0.3)  # a frame for the new colours before the picture, not a check
                self.host.desktop.save_artifact(f"notifications-page-{theme}.png", driver.screenshot_png())
        finally:
            driver.execute("document.documentElement.classList.remove('dark');")


class PopupDismissTest(unittest.TestCase):
    """Escape and focus loss hide the popup, from the very first show after the program starts on,
    pressed as soon as the popup shows with the keyboard focus."""

    ROUNDS = 4

    @classmethod
    def setUpClass(cls):
        cls.host = TrayDesktop(cls.__name__)
        try:
            watcher_log = cls.host.start_watcher()
            cls.host.desktop.launch()
            cls.item = Item(cls.host, *cls.host.wait_for_item(watcher_log))
            wait_until(lambda: cls.host.desktop.driver.find_xpath(SIGN_IN_BUTTON), timeout=40,
                       what="the sign-in screen")
            cls.main = wait_until(lambda: x_windows(cls.host.env, "--onlyvisible", "--name", "^Orvesta$"),
                                  what="the main window")[0]
        except BaseException:
            cls.host.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.host.stop()

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.host.env, check=True, capture_output=True,
                              text=True).stdout.strip()

    def popup_shown(self):
        found = x_windows(self.host.env, "--onlyvisible", "--name", "^Bildirimler$")
        return found[0] if found else None

    def show_popup(self, x, y):
        """Activates the item; gives the popup's X window once it shows and holds the keyboard focus."""
        self.assertIsNone(self.popup_shown(), "the popup is still shown from before")
        self.item.activate(x, y)
        popup = wait_until(self.popup_shown, timeout=20, interval=0.02, what="the popup")
        wait_until(lambda: self.xdotool("getwindowfocus") == popup, interval=0.02,
                   what="the keyboard focus in the popup")
        return popup

    def assert_hides(self, what):
        wait_until(lambda: self.popup_shown() is None, timeout=10, what=what)

    # The test methods run in name order: the first Escape comes with the popup's very first show.
    def test_1_escape_hides_the_popup_from_the_first_show_on(self):
        for round in range(self.ROUNDS):
            self.show_popup(640, 700)
            # As a user presses it: to the window that has the keyboard focus.
            self.xdotool("key", "Escape")
            self.assert_hides(f"the popup to hide on Escape (show {round + 1})")

    def test_2_focus_loss_hides_the_popup(self):
        for round in range(self.ROUNDS):
            self.show_popup(640, 700)
            self.xdotool("windowfocus", self.main)
            self.assert_hides(f"the popup to hide on losing the focus (show {round + 1})")

    def test_3_escape_and_focus_loss_in_turn(self):
        for round in range(self.ROUNDS):
            self.show_popup(300, 650)
            if round % 2:
                self.xdotool("windowfocus", self.main)
            else:
                self.xdotool("key", "Escape")
            self.assert_hides(f"the popup to hide (show {round + 1})")

    def test_4_at_the_right_edge_the_popup_stays_on_the_screen(self):
        env = self.host.env
        x, y = SCREEN[0] - 4, SCREEN[1] - 10
        self.show_popup(x, y)
        rect = visible_window(env, "Bildirimler")
        # Centred on the point it would run 186 pixels past the right edge; it stops at the edge instead.
        self.assertEqual(rect, (SCREEN[0] - POPUP[0], y - POPUP[1] - 8, *POPUP))
        popup_pictures_in_light_and_dark(self.host.desktop, self.host.env, "tray-popup-right-edge")
        self.xdotool("key", "Escape")
        self.assert_hides("the popup to hide on Escape")

        # At the top right corner it hangs below the point, also inside the screen.
        self.show_popup(x, 12)
        self.assertEqual(visible_window(env, "Bildirimler"), (SCREEN[0] - POPUP[0], 12 + 4, *POPUP))
        self.xdotool("key", "Escape")
        self.assert_hides("the popup to hide on Escape")


class TrayMenuQuitTest(unittest.TestCase):
    def test_quit_through_the_dbus_menu_ends_the_program_with_0(self):
        host = TrayDesktop(type(self).__name__)
        try:
            watcher_log = host.start_watcher()
            program = subprocess.Popen([BINARY], env=host.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                item = Item(host, *host.wait_for_item(watcher_log))
                wait_until(lambda: visible_window(host.env, "Orvesta"), timeout=40, what="the main window")
                item.click_menu_item("Çıkış")
                self.assertEqual(program.wait(timeout=30), 0)
            finally:
                if program.poll() is None:
                    program.kill()
                    program.wait()
        finally:
            host.stop()


class NoTrayHostTest(unittest.TestCase):
    """No watcher and no X11 system tray when the program starts; a watcher later."""

    def test_the_program_says_so_once_runs_on_and_takes_a_watcher_that_comes_later(self):
        host = TrayDesktop(type(self).__name__)
        stderr_path = host.log_path("program-stderr")
        try:
            with open(stderr_path, "wb") as stderr:
                program = subprocess.Popen([BINARY], env=host.env, stdout=subprocess.DEVNULL, stderr=stderr)
            try:
                wait_until(lambda: visible_window(host.env, "Orvesta"), timeout=40, what="the main window")
                wait_until(lambda: NO_HOST in read_log(stderr_path), what="the message about the missing tray host")
                self.assertIsNone(program.poll())

                watcher_log = host.start_watcher(keep_first=True)
                item = Item(host, *host.wait_for_item(watcher_log))
                self.assertEqual(host.pid_of(item.name), program.pid)
                connection = host.owner(item.name)
                self.assertEqual(host.registrations(watcher_log, item), [(True, item.name, item.path, connection)])
                self.assertEqual(item.tooltip_text(), "Orvesta")
                self.assertEqual(item.pixmap()[:2], (44, 44))
                # The watcher restarts: the item that moved onto it registers once more, under its name.
                host.stop_watcher()
                watcher_log = host.start_watcher(keep_first=True, log_name="sni-watcher-again")
                host.wait_for_item(watcher_log)
                self.assertEqual(host.registrations(watcher_log, item), [(True, item.name, item.path, connection)])
                item.activate(640, 700)
                self.assertEqual(wait_until(lambda: visible_window(host.env, "Bildirimler"), timeout=20,
                                            what="the popup"), popup_above(640, 700))
                self.assertIsNone(program.poll())
                self.assertEqual(read_log(stderr_path).count(NO_HOST), 1, read_log(stderr_path))
            finally:
                program.terminate()
                program.wait(timeout=20)
        finally:
            host.stop()


class TakenItemNameTest(unittest.TestCase):
    """The item's bus name is held by another connection when the watcher first comes (the program
    cannot move onto it then); once the name is free, the next watcher gets the item."""

    def test_the_item_moves_onto_a_later_watcher_once_its_name_is_free(self):
        host = TrayDesktop(type(self).__name__)
        stderr_path = host.log_path("program-stderr")
        try:
            with open(stderr_path, "wb") as stderr:
                program = subprocess.Popen([BINARY], env=host.env, stdout=subprocess.DEVNULL, stderr=stderr)
            try:
                wait_until(lambda: visible_window(host.env, "Orvesta"), timeout=40, what="the main window")
                # The name the program's item asks for; another connection takes it first.
                name = f"org.kde.StatusNotifierItem-{program.pid}-1"
                self.assertEqual(host.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                           "RequestName", GLib.Variant("(su)", (name, 4)), "(u)"), (1,))
                host.start_watcher(keep_first=True)
                wait_until(lambda: "could not move to the StatusNotifierWatcher" in read_log(stderr_path),
                           what="the message about the failed move")
                # Nothing is left of the item that could not be built.
                for connection in program_connections(host, program.pid):
                    with self.assertRaises(GLib.Error, msg=connection):
                        Item(host, connection, "/StatusNotifierItem").prop("Status")
                self.assertIsNone(program.poll())

                host.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
                          GLib.Variant("(s)", (name,)), "(u)")
                host.stop_watcher()
                watcher_log = host.start_watcher(keep_first=True, log_name="sni-watcher-again")
                item = Item(host, *host.wait_for_item(watcher_log))
                self.assertEqual(item.name, name)
                self.assertEqual(host.pid_of(item.name), program.pid)
                self.assertEqual(host.registrations(watcher_log, item),
                                 [(True, name, "/StatusNotifierItem", host.owner(name))])
                self.assertEqual(item.tooltip_text(), "Orvesta")
                self.assertEqual(item.pixmap()[:2], (44, 44))
                self.assertIsNone(program.poll())
            finally:
                program.terminate()
                program.wait(timeout=20)
        finally:
            host.stop()


def program_connections(host, pid):
    """The unique names of the program's connections to the bus."""
    names = host.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames",
                      None, "(as)")[0]
    found = []
    for name in names:
        if name.startswith(":"):
            try:
                if host.pid_of(name) == pid:
                    found.append(name)
            except GLib.Error:
                pass  # a connection that has just gone
    assert found, "the program has no connection to the bus"
    return found


@unittest.skipUnless(shutil.which("trayer"), "trayer is not installed")
class XembedTrayTest(unittest.TestCase):
    """No watcher on the bus: the icon goes to trayer's X11 system tray."""

    @classmethod
    def setUpClass(cls):
        cls.host = TrayDesktop(cls.__name__)
        try:
            cls.host.desktop.spawn(["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel",
                                    "--width", "120", "--heighttype", "pixel", "--height", "32",
                                    "--SetDockType", "true", "--transparent", "false", "--tint", "0x303030"],
                                   "trayer")
            cls.panel = wait_until(cls.trayer_panel, timeout=30, what="trayer's panel")
            cls.host.desktop.launch()
            cls.icon = wait_until(cls.embedded_icon, timeout=40, what="the icon in trayer's panel")
        except BaseException:
            cls.host.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.host.stop()

    @classmethod
    def trayer_panel(cls):
        for window in x_windows(cls.host.env, "--onlyvisible", "--class", "trayer"):
            rect = x_geometry(cls.host.env, window)
            if rect[3] >= 16 and rect[1] > SCREEN[1] // 2:
                return rect
        return None

    @classmethod
    def embedded_icon(cls):
        """The program's icon window inside the panel: a mapped child of the panel's area."""
        for window in x_windows(cls.host.env, "--onlyvisible", "--name", "^Orvesta$"):
            rect = x_geometry(cls.host.env, window)
            px, py, pw, ph = cls.panel
            if px <= rect[0] < px + pw and py <= rect[1] < py + ph and rect[2] <= ph * 2:
                return rect
        return None

    def test_a_click_on_the_icon_shows_the_popup_beside_it(self):
        env = self.host.env
        x, y, width, height = self.icon
        subprocess.run(["xdotool", "mousemove", str(x + width // 2), str(y + height // 2), "click", "1"],
                       env=env, check=True)
        rect = wait_until(lambda: visible_window(env, "Bildirimler"), timeout=20, what="the popup")
        # Centred over the icon as far as the screen allows (trayer sits at the right end of the
        # bottom edge), 8 pixels above it (scale 1).
        self.assertEqual((rect[2], rect[3]), POPUP)
        self.assertEqual(rect[1], y - POPUP[1] - 8)
        self.assertLessEqual(abs(rect[0] - popup_left(x + width / 2)), 1)
        self.assertLessEqual(rect[0] + rect[2], SCREEN[0])
        self.assertTrue(rect[0] <= x and x + width <= rect[0] + rect[2], (rect, self.icon))
        popup_pictures_in_light_and_dark(self.host.desktop, env, "tray-popup-trayer")
        self.assertTrue(visible_window(env, "Bildirimler"))
        # A second click toggles it away.
        subprocess.run(["xdotool", "click", "1"], env=env, check=True)
        wait_until(lambda: visible_window(env, "Bildirimler") is None, what="the popup to hide")


    def test_no_message_about_a_missing_tray_host(self):
        self.assertNotIn(NO_HOST, read_log(self.host.log_path("webdriver")))


if __name__ == "__main__":
    unittest.main()
