#!/usr/bin/env python3
"""Checks the include rule of the native core's floors (docs/architecture.md).

Every `#include "..."` under src/ names a header of its own floor or of one
below it (base < platform < shell < net < updater < modules < app), and
operating-system and toolkit headers are included only by the backends
(src/platform/linux/, src/platform/win32/), never by the portable code.
Prints each breach as file:line and exits 1 when there is one.

    scripts/check-includes.py [src-folder]
"""

import fnmatch
import re
import sys
from pathlib import Path

FLOORS = {
    "base": 0,
    "platform": 1,
    "shell": 2,
    "net": 3,
    "updater": 4,
    # The modules: one floor, each may use the others' headers.
    "session": 5,
    "auth_server": 5,
    "file_ops": 5,
    "tray": 5,
    "presence": 5,
    "briefings": 5,
    "settings": 5,
    "deep_link_inbox": 5,
    "assets": 5,
    "app": 6,
}
FLOOR_NAMES = {0: "base", 1: "platform", 2: "shell", 3: "net", 4: "updater", 5: "modules", 6: "app"}
APP_FLOOR = 6  # the files at the top of src/ (main.cpp, app_version.*)

# Headers the build writes (into its generated folder), by the floor they belong to.
GENERATED_HEADERS = {
    "build_settings.hpp": 0,  # the build's configured constants, for any floor
    "capability_data.hpp": 2,  # the capability, compiled in for shell/capability.cpp
}

# Includes from a lower floor that the design allows, each with its reason:
# (includer pattern, included pattern, reason), patterns relative to src/.
ALLOWED_UPWARD = [
    ("platform/linux/*", "shell/*",
     "the GTK backend extends the shell core (ShellBase, the web-content rules) and its services talk to Shell"),
    ("platform/win32/*", "shell/*",
     "the Win32 and WebView2 backends extend the shell core (ShellBase, the web-content rules) and talk to Shell"),
    ("platform/fake/*", "shell/*",
     "the fake shell implements Shell for the tests, with the shell's own EventHub"),
    ("platform/desktop_shell.hpp", "shell/*",
     "the start-up seam of the backend shells: its parts are the shell core's types"),
    ("platform/win32/update_install_win32.cpp", "updater/updater.hpp",
     "the setup's version is compared with the updater's parse_semantic_version; the backend library links orv_updater"),
]

# Where the tree breaks the rule today: module files that include app/
# headers (the command table's bodies, error reporting, window events).
# Each entry must still be true, so the list shrinks as they are moved.
STANDING_BREAKS = [
    ("auth_server/auth_commands.cpp", "app/command_bodies.hpp"),
    ("briefings/briefing_commands.cpp", "app/command_bodies.hpp"),
    ("deep_link_inbox/deep_link_inbox.cpp", "app/window_events.hpp"),
    ("deep_link_inbox/inbox_commands.cpp", "app/command_bodies.hpp"),
    ("deep_link_inbox/inbox_commands.cpp", "app/dispatcher.hpp"),
    ("file_ops/media_commands.cpp", "app/command_bodies.hpp"),
    ("presence/presence_commands.cpp", "app/command_bodies.hpp"),
    ("session/refresh.cpp", "app/error_tracking.hpp"),
    ("session/session.cpp", "app/error_tracking.hpp"),
    ("session/session_commands.cpp", "app/command_bodies.hpp"),
    ("session/session_commands.cpp", "app/dispatcher.hpp"),
    ("settings/settings_commands.cpp", "app/command_bodies.hpp"),
    ("tray/popup.cpp", "app/error_tracking.hpp"),
]

# Operating-system and toolkit headers, allowed only in the backends.
OS_HEADER_FOLDERS = (
    "gtk/", "gdk/", "gdk-pixbuf/", "glib/", "gio/", "gobject/", "webkit2/", "X11/", "libsecret/",
    "libsoup/", "libdbusmenu-glib/", "libnotify/", "libayatana-appindicator/", "dbus/", "sys/", "linux/",
)
OS_HEADERS = {
    "glib.h", "glib-object.h", "keybinder.h", "blkid.h", "unistd.h", "fcntl.h", "pthread.h", "dlfcn.h",
    "poll.h", "signal.h", "execinfo.h", "spawn.h", "pwd.h", "grp.h", "dirent.h", "termios.h", "syslog.h",
    "windows.h", "windowsx.h", "commctrl.h", "shellapi.h", "shlobj.h", "shlwapi.h", "shobjidl.h",
    "objbase.h", "objidl.h", "knownfolders.h", "dwmapi.h", "mmsystem.h", "cfgmgr32.h", "devpropdef.h",
    "process.h", "eventtoken.h", "wrl.h", "tlhelp32.h", "psapi.h", "dbghelp.h", "userenv.h",
    "WebView2.h", "io.h", "direct.h",
}
# Every Windows SDK header whose name starts so (winhttp.h, wincred.h, winioctl.h, winsock2.h, ...).
OS_HEADER_PREFIXES = ("win", "Win")

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCE_SUFFIXES = {".cpp", ".hpp", ".h", ".cc", ".c", ".ipp", ".inl"}


def floor_of(relative: str):
    """The floor of a path relative to src/, or None for a folder that is no floor."""
    parts = relative.split("/")
    if len(parts) == 1:
        return APP_FLOOR
    return FLOORS.get(parts[0])


def is_os_header(name: str) -> bool:
    return (name in OS_HEADERS or name.startswith(OS_HEADER_FOLDERS)
            or ("/" not in name and name.startswith(OS_HEADER_PREFIXES) and name.endswith(".h")))


def allowed_upward(includer: str, included: str) -> bool:
    return any(fnmatch.fnmatchcase(includer, source) and fnmatch.fnmatchcase(included, target)
               for source, target, _ in ALLOWED_UPWARD)


def check(src: Path) -> list:
    breaches = []
    breaks_seen = set()
    for path in sorted(src.rglob("*")):
        if not path.is_file() or path.suffix not in SOURCE_SUFFIXES:
            continue
        includer = path.relative_to(src).as_posix()
        own_floor = floor_of(includer)
        where = f"src/{includer}"
        if own_floor is None:
            breaches.append(f"{where}: in no floor (a folder of src/ the include rule does not know)")
            continue
        in_backend = includer.startswith(("platform/linux/", "platform/win32/"))
        for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            kind, name = match.groups()
            if kind == "<":
                if not in_backend and is_os_header(name):
                    breaches.append(f"{where}:{number}: <{name}> is an OS or toolkit header, "
                                    "which only src/platform/linux/ and src/platform/win32/ may include")
                continue
            if (src / name).is_file():
                target_floor = floor_of(name)
            elif name in GENERATED_HEADERS:
                target_floor = GENERATED_HEADERS[name]
            else:
                breaches.append(f'{where}:{number}: "{name}" is neither under src/ nor a generated header')
                continue
            if target_floor is None or target_floor <= own_floor:
                continue
            if allowed_upward(includer, name):
                continue
            if (includer, name) in STANDING_BREAKS:
                breaks_seen.add((includer, name))
                continue
            breaches.append(f'{where}:{number}: "{name}" is on the {FLOOR_NAMES[target_floor]} floor, '
                            f"above this file's ({FLOOR_NAMES[own_floor]})")
    for includer, name in STANDING_BREAKS:
        if (includer, name) not in breaks_seen:
            breaches.append(f'src/{includer}: no longer includes "{name}"; '
                            "take it off the standing breaks in scripts/check-includes.py")
    return breaches


def main() -> int:
    src = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "src"
    if not src.is_dir():
        print(f"{src}: no such folder", file=sys.stderr)
        return 2
    breaches = check(src)
    for breach in breaches:
        print(breach)
    if breaches:
        print(f"{len(breaches)} breach(es) of the include rule (docs/architecture.md)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
