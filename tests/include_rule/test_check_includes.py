"""The include-rule check against small trees: each breach is named by file
and line, what the design allows passes, and a standing break that is gone
from the tree is reported so its entry does not outlive it."""

import importlib.util
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "check-includes.py"
spec = importlib.util.spec_from_file_location("check_includes", SCRIPT)
check_includes = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_includes)


class IncludeRule(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.src = Path(self.folder.name) / "src"
        # Every standing break present, so only the case's own files count.
        for includer, included in check_includes.STANDING_BREAKS:
            self.write(included, "#pragma once\n")
            self.write(includer, f'#include "{included}"\n', append=True)

    def tearDown(self):
        self.folder.cleanup()

    def write(self, relative, text, append=False):
        path = self.src / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        with path.open("a" if append else "w", encoding="utf-8") as file:
            file.write(text)

    def breaches(self):
        return check_includes.check(self.src)

    def test_includes_of_the_same_floor_or_below_pass(self):
        self.write("base/ascii.hpp", "#pragma once\n#include <string>\n")
        self.write("platform/threads.hpp", '#include "base/ascii.hpp"\n')
        self.write("shell/bridge.cpp", '#include "platform/threads.hpp"\n#include "build_settings.hpp"\n')
        self.write("tray/tray.cpp", '#include "shell/bridge.hpp"\n#include "session/session.hpp"\n')
        self.write("shell/bridge.hpp", "#pragma once\n")
        self.write("session/session.hpp", "#pragma once\n")
        self.write("app/run.cpp", '#include "tray/tray.hpp"\n#include "app_version.hpp"\n')
        self.write("tray/tray.hpp", "#pragma once\n")
        self.write("app_version.hpp", "#pragma once\n")
        self.write("platform/linux/gtk_shell_linux.cpp",
                   '#include <gtk/gtk.h>\n#include "shell/bridge.hpp"\n#include "platform/threads.hpp"\n')
        self.write("platform/win32/shell_win32.cpp", '#include <windows.h>\n#include <shlobj.h>\n')
        self.assertEqual(self.breaches(), [])

    def test_each_breach_is_named_by_file_and_line(self):
        self.write("app/dispatcher.hpp", "#pragma once\n")
        self.write("net/url.hpp", "#pragma once\n")
        self.write("shell/shell.hpp", "#pragma once\n")
        self.write("updater/updater.hpp", "#pragma once\n")
        cases = [
            ("base/geometry.hpp", '#pragma once\n\n#include "app/dispatcher.hpp"\n', 3, '"app/dispatcher.hpp"'),
            ("platform/threads.cpp", '#include "shell/shell.hpp"\n', 1, '"shell/shell.hpp"'),
            ("platform/linux/tray_linux.cpp", '#include <gtk/gtk.h>\n#include "net/url.hpp"\n', 2, '"net/url.hpp"'),
            ("platform/fake/fake_shell.cpp", '#include "updater/updater.hpp"\n', 1, '"updater/updater.hpp"'),
            ("net/url.cpp", '#include "updater/updater.hpp"\n', 1, '"updater/updater.hpp"'),
            ("session/token_store.cpp", '#include "app/dispatcher.hpp"\n', 1, '"app/dispatcher.hpp"'),
            ("shell/bridge.cpp", "#include <string>\n  #  include <gtk/gtk.h>\n", 2, "<gtk/gtk.h>"),
            ("file_ops/volumes.cpp", "#include <windows.h>\n", 1, "<windows.h>"),
            ("tray/tray.cpp", "#include <winhttp.h>\n", 1, "<winhttp.h>"),
            ("base/sleep.hpp", "#include <unistd.h>\n", 1, "<unistd.h>"),
            ("platform/file_io.cpp", "#include <sys/stat.h>\n", 1, "<sys/stat.h>"),
            ("app/run.cpp", "#include <X11/Xlib.h>\n", 1, "<X11/Xlib.h>"),
            ("presence/ticks.cpp", "#include <libsecret/secret.h>\n", 1, "<libsecret/secret.h>"),
            ("shell/bridge.hpp", '#include "shell/missing.hpp"\n', 1, '"shell/missing.hpp"'),
        ]
        for relative, text, _, _ in cases:
            self.write(relative, text)
        breaches = self.breaches()
        for relative, _, line, named in cases:
            with self.subTest(relative):
                found = [b for b in breaches if b.startswith(f"src/{relative}:{line}: ")]
                self.assertEqual(len(found), 1, breaches)
                self.assertIn(named, found[0])
        self.assertEqual(len(breaches), len(cases), breaches)

    def test_a_folder_that_is_no_floor_is_a_breach(self):
        self.write("lib/helpers.hpp", "#pragma once\n")
        self.assertEqual(self.breaches(), ["src/lib/helpers.hpp: in no floor (a folder of src/ the include rule does not know)"])

    def test_a_standing_break_gone_from_the_tree_is_reported(self):
        includer, included = check_includes.STANDING_BREAKS[0]
        self.write(includer, "#pragma once\n")
        breaches = self.breaches()
        self.assertEqual(len(breaches), 1, breaches)
        self.assertIn(f'src/{includer}: no longer includes "{included}"', breaches[0])


if __name__ == "__main__":
    unittest.main()
