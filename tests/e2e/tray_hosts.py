"""Real desktop hosts for the tray tests, each on a session bus of the test's
own: the bus with an unlocked keyring, a StatusNotifierWatcher and host
(sni_watcher.py), python3-dbusmock's notification daemon, a settings portal
(settings_portal.py), a recorder of the launcher-entry signal and trayer's
X11 system tray; plus what the tests read back (item properties, the D-Bus
menu, X windows and screenshots)."""

import os
import re
import subprocess

from gi.repository import Gio, GLib

from harness import ARTIFACTS, Desktop, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
PYTHON = "/usr/bin/python3"
ITEM = "org.kde.StatusNotifierItem"
WATCHER = "org.kde.StatusNotifierWatcher"
MENU = "com.canonical.dbusmenu"
BADGE_RED = (255, 239, 68, 68)  # ARGB, as the item's pixmaps carry it


def read_log(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode(errors="replace")
    except FileNotFoundError:
        return ""


class TrayDesktop:
    """A harness Desktop whose programs share a private session bus with an
    unlocked keyring of its own; `bus` is the test's connection to it."""

    def __init__(self, name, fake_server=False):
        self.name = name
        self.bus_proc = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True)
        self.address = self.bus_proc.stdout.readline().decode().strip()
        try:
            self.desktop = Desktop(name, fake_server=fake_server, env={"DBUS_SESSION_BUS_ADDRESS": self.address})
            self.bus = Gio.DBusConnection.new_for_address_sync(
                self.address,
                Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
                None, None)
            self.start_keyring()
        except BaseException:
            self.stop()
            raise

    @property
    def env(self):
        return self.desktop.env

    def log_path(self, log_name):
        return os.path.join(ARTIFACTS, f"{self.name}-{log_name}.log")

    def call(self, name, path, interface, method, args=None, reply=None, timeout_ms=10000):
        value = self.bus.call_sync(name, path, interface, method, args, GLib.VariantType(reply) if reply else None,
                                   Gio.DBusCallFlags.NONE, timeout_ms, None)
        return value.unpack() if value else None

    def has_owner(self, name):
        return self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                         GLib.Variant("(s)", (name,)), "(b)")[0]

    def start_keyring(self):
        # Without a Secret Service on the bus the program's credential reads wait for D-Bus activation.
        keyring = subprocess.Popen(["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
                                   env=self.env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, start_new_session=True)
        self.desktop.procs.append(keyring)
        keyring.stdin.write(b"ci-password")  # non-empty: an empty one needs a prompter
        keyring.stdin.close()
        wait_until(lambda: self.has_owner("org.freedesktop.secrets"), what="the keyring on the private bus")

    def start_watcher(self, keep_first=False, log_name="sni-watcher"):
        """The StatusNotifierWatcher with its host (with keep_first, one that keeps only the first
        item registered with it); gives its log's path."""
        self.watcher_proc = self.desktop.spawn(
            [PYTHON, os.path.join(HERE, "sni_watcher.py"), *(["--keep-first"] if keep_first else [])], log_name)
        log = self.log_path(log_name)
        wait_until(lambda: "watcher ready" in read_log(log), what="the StatusNotifierWatcher")
        return log

    def stop_watcher(self):
        """Ends the watcher started last; returns once its name has left the bus."""
        self.watcher_proc.terminate()
        self.watcher_proc.wait(timeout=10)
        wait_until(lambda: not self.has_owner(WATCHER), what="the watcher to leave the bus")

    def owner(self, name):
        """The unique name of the connection that owns a bus name."""
        return self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
                         GLib.Variant("(s)", (name,)), "(s)")[0]

    def pid_of(self, name):
        return self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)), "(u)")[0]

    def watched_items(self):
        """The watcher's RegisteredStatusNotifierItems."""
        return self.call(WATCHER, "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties", "Get",
                         GLib.Variant("(ss)", (WATCHER, "RegisteredStatusNotifierItems")), "(v)")[0]

    def registrations(self, watcher_log, item):
        """[(kept, bus name, object path, sender)] of every RegisterStatusNotifierItem call the watcher
        has had, kept being False for one it ignored. A call on the item first and one on the watcher
        then make sure that whatever the program sent before its answer has reached the log."""
        item.prop("Status")
        self.watched_items()
        return [(kind == "registered", name, path, sender) for kind, name, path, sender in
                re.findall(r"^(registered|ignored) (\S+) (\S+) from (\S+)$", read_log(watcher_log), re.M)]

    def wait_for_item(self, watcher_log, timeout=40):
        """(bus name, object path) of the first item registered with the watcher."""
        found = wait_until(lambda: re.search(r"registered (\S+) (\S+)", read_log(watcher_log)), timeout=timeout,
                           what="the item's registration with the watcher")
        return found.group(1), found.group(2)

    def start_notification_daemon(self):
        """python3-dbusmock's notification daemon; gives its call log's path."""
        log = self.log_path("notification-calls")
        self.desktop.spawn([PYTHON, "-m", "dbusmock", "--template", "notification_daemon", "-l", log],
                           "notification-daemon")
        wait_until(lambda: self.has_owner("org.freedesktop.Notifications"), what="the notification daemon")
        return log

    def start_settings_portal(self, color_scheme):
        portal = self.desktop.spawn([PYTHON, os.path.join(HERE, "settings_portal.py"), str(color_scheme)],
                                    "settings-portal", stdin=subprocess.PIPE)
        wait_until(lambda: "portal ready" in read_log(self.log_path("settings-portal")), what="the settings portal")
        return SettingsPortal(portal, self.log_path("settings-portal"))

    def record_launcher_entry(self):
        """dbus-monitor of the launcher-entry signal; gives its log's path."""
        self.desktop.spawn(["dbus-monitor", "--address", self.address,
                            "type='signal',interface='com.canonical.Unity.LauncherEntry'"], "launcher-entry")
        log = self.log_path("launcher-entry")

        def probe_seen():
            # A signal of the test's own shows that the monitor listens.
            self.bus.emit_signal(None, "/probe", "com.canonical.Unity.LauncherEntry", "Update",
                                 GLib.Variant("(sa{sv})", ("application://probe.desktop", {})))
            return "application://probe.desktop" in read_log(log)

        wait_until(probe_seen, interval=0.3, what="dbus-monitor")
        return log

    def stop(self):
        if hasattr(self, "desktop"):
            self.desktop.stop()
        self.bus_proc.terminate()
        self.bus_proc.wait(timeout=10)


class SettingsPortal:
    def __init__(self, proc, log):
        self.proc, self.log = proc, log
        self.changes = 0

    def set_color_scheme(self, value):
        self.changes += 1
        self.proc.stdin.write(f"color-scheme {value}\n".encode())
        self.proc.stdin.flush()
        wait_until(lambda: read_log(self.log).count("color-scheme ") >= self.changes, what="the portal's change")


class Item:
    """The program's StatusNotifierItem, read and clicked as a host does."""

    def __init__(self, host, name, path):
        self.host, self.name, self.path = host, name, path

    def prop(self, key):
        return self.host.call(self.name, self.path, "org.freedesktop.DBus.Properties", "Get",
                              GLib.Variant("(ss)", (ITEM, key)), "(v)")[0]

    def tooltip_text(self):
        """The tooltip's title and description lines joined as the program wrote them."""
        _icon, _pixmaps, title, description = self.prop("ToolTip")
        return title + ("\n" + description if description else "")

    def pixmap(self):
        """(width, height, ARGB bytes) of the first pixmap."""
        width, height, data = self.prop("IconPixmap")[0]
        return width, height, bytes(data)

    def activate(self, x, y):
        self.host.call(self.name, self.path, ITEM, "Activate", GLib.Variant("(ii)", (x, y)))

    def activate_twice(self, x, y):
        """Two Activate calls sent together, so the program handles them back to back."""
        replies = []
        for _ in range(2):
            self.host.bus.call(self.name, self.path, ITEM, "Activate", GLib.Variant("(ii)", (x, y)), None,
                               Gio.DBusCallFlags.NONE, 10000, None,
                               lambda bus, result, _: replies.append(bus.call_finish(result)), None)
        context = GLib.MainContext.default()
        wait_until(lambda: context.iteration(False) or len(replies) == 2, interval=0.01, what="both Activate replies")

    def menu_layout(self):
        """[(id, properties)] of the menu's top-level entries."""
        _revision, layout = self.host.call(self.name, self.prop("Menu"), MENU, "GetLayout",
                                           GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
        return [(child[0], child[1]) for child in layout[2]]

    def click_menu_item(self, label):
        item_id = next(i for i, props in self.menu_layout() if props.get("label") == label)
        self.host.call(self.name, self.prop("Menu"), MENU, "Event",
                       GLib.Variant("(isvu)", (item_id, "clicked", GLib.Variant("i", 0), 0)))


def argb_at(pixmap, x, y):
    width, _height, data = pixmap
    i = (y * width + x) * 4
    return tuple(data[i:i + 4])


def glyph_colours(pixmap):
    """The set of RGB colours of the fully opaque pixels outside the badge's corner."""
    width, height, data = pixmap
    colours = set()
    for y in range(height):
        for x in range(width):
            if x >= width // 2 and y < height // 2:
                continue  # where the dot goes
            a, r, g, b = data[(y * width + x) * 4:(y * width + x) * 4 + 4]
            if a == 255:
                colours.add((r, g, b))
    return colours


def x_windows(env, *search):
    return subprocess.run(["xdotool", "search", *search], env=env, capture_output=True, text=True).stdout.split()


def x_geometry(env, window):
    geo = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=env, capture_output=True,
                         text=True).stdout
    values = dict(line.split("=", 1) for line in geo.split() if "=" in line)
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def visible_window(env, title):
    """(x, y, width, height) of the mapped X window with exactly this title, or None."""
    found = x_windows(env, "--onlyvisible", "--name", f"^{title}$")
    return x_geometry(env, found[0]) if found else None


def grab_screen(env):
    """A PNG of the whole X screen."""
    import io
    from PIL import ImageGrab
    image = ImageGrab.grab(xdisplay=env["DISPLAY"])
    out = io.BytesIO()
    image.save(out, format="PNG")
    return out.getvalue()
