"""End-to-end harness: the real executable under Xvfb, driven by WebKitWebDriver.

Each test class gets a private HOME and XDG folders, an X server, and (when the
caller runs us inside dbus-run-session) the session bus with an unlocked
keyring. The program is started by the driver in automation mode; the fake
platform server runs beside it when a test asks for it.
"""

import base64
import faulthandler
import functools
import io
import json
import os
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD_DIR = os.environ.get("ORV_E2E_BUILD_DIR", os.path.join(ROOT, "build-ci"))
BINARY = os.environ.get("ORV_E2E_BINARY", os.path.join(BUILD_DIR, "orvesta"))
ARTIFACTS = os.environ.get("ORV_E2E_ARTIFACTS", os.path.join(ROOT, "tests", "e2e", "artifacts"))
FAKE_SERVER = os.path.join(ROOT, "tools", "fake-server")


# Every case of a module that imports this harness is bounded: a case that
# hangs fails with every thread's stack after this many seconds, and the run
# goes on with the next case, instead of the whole suite waiting for the
# step's outer limit. Generous: the longest healthy case takes a small part of
# it on a loaded 2-core machine.
CASE_BOUND_SECONDS = float(os.environ.get("ORV_E2E_CASE_BOUND", "360"))
# When the main thread is stuck where no Python code runs (so the case cannot
# be failed), the stacks are printed and the process ends this much later.
CASE_EXIT_GRACE_SECONDS = 60


class CaseTimedOut(BaseException):
    """Raised in a case that ran over its bound. A BaseException, so that the
    waits that retry on any Exception do not swallow it; unittest records it
    as the case's error and still runs its clean-ups."""


def bounded_case_run(run):
    if getattr(run, "bounded", False):
        return run

    @functools.wraps(run)
    def run_bounded(self, result=None):
        def expire(signum, frame):
            print(f"\n{self.id()}: still running after {CASE_BOUND_SECONDS:.0f} s; every thread's stack:",
                  file=sys.stderr, flush=True)
            faulthandler.dump_traceback(file=sys.stderr, all_threads=True)
            raise CaseTimedOut(f"{self.id()} ran over its bound of {CASE_BOUND_SECONDS:.0f} s")

        previous = signal.signal(signal.SIGALRM, expire)
        signal.setitimer(signal.ITIMER_REAL, CASE_BOUND_SECONDS)
        faulthandler.dump_traceback_later(CASE_BOUND_SECONDS + CASE_EXIT_GRACE_SECONDS, exit=True)
        try:
            return run(self, result)
        finally:
            signal.setitimer(signal.ITIMER_REAL, 0)
            faulthandler.cancel_dump_traceback_later()
            signal.signal(signal.SIGALRM, previous)

    run_bounded.bounded = True
    return run_bounded


# On TestCase itself, so that the suites built on unittest.TestCase directly
# are bounded as well as those on DesktopTestCase.
unittest.TestCase.run = bounded_case_run(unittest.TestCase.run)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_until(predicate, timeout=20.0, interval=0.1, what="condition"):
    deadline = time.monotonic() + timeout
    last_error = None
    while time.monotonic() < deadline:
        try:
            value = predicate()
            if value:
                return value
        except Exception as error:  # the thing we wait for may not exist yet
            last_error = error
        time.sleep(interval)
    raise AssertionError(f"timed out waiting for {what}" + (f": {last_error}" if last_error else ""))



_SHOT_PAINT_START = """
if (!window.__orvShotPaint) {
  const mark = document.createElement('div');
  mark.style.cssText = 'position:fixed;right:0;bottom:0;width:1px;height:1px;pointer-events:none;'
    + 'z-index:2147483647;background:transparent;opacity:0';
  document.documentElement.appendChild(mark);
  let odd = false;
  const frame = () => {
    odd = !odd;
    mark.style.opacity = odd ? '0.01' : '0';
    window.__orvShotPaint.id = requestAnimationFrame(frame);
  };
  window.__orvShotPaint = {mark, id: requestAnimationFrame(frame)};
}
"""
_SHOT_PAINT_STOP = """
const paint = window.__orvShotPaint;
if (paint) { cancelAnimationFrame(paint.id); paint.mark.remove(); window.__orvShotPaint = null; }
"""

class WebDriverError(Exception):
    pass


# The W3C name under which scripts receive and return elements.
ELEMENT_KEY = "element-6066-11e4-a52e-4a4c3dcab62d"

# Refusals of a click that dispatched nothing: the element is still moving into place (a popover
# is placed after its first frame), is covered for the moment (an overlay closing, a toast), or
# was drawn anew. Such a click can be tried again without clicking twice.
RETRYABLE_CLICK = ("element not interactable", "element click intercepted", "stale element reference",
                   "no such element")


class WebDriver:
    """The few W3C WebDriver calls the tests need."""

    def __init__(self, url):
        self.url = url.rstrip("/")
        self.session = None

    def request(self, method, path, body=None, timeout=60):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.url + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as response:
                payload = json.loads(response.read() or b"{}")
        except urllib.error.HTTPError as error:
            payload = json.loads(error.read() or b"{}")
            raise WebDriverError(f"{method} {path}: {payload.get('value', payload)}") from None
        return payload.get("value")

    def start(self, binary, args):
        caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {"binary": binary, "args": args}}}}
        value = self.request("POST", "/session", caps, timeout=90)
        self.session = value["sessionId"]
        return value

    def s(self, path):
        return f"/session/{self.session}{path}"

    def execute(self, script, *args):
        return self.request("POST", self.s("/execute/sync"), {"script": script, "args": list(args)})

    def execute_async(self, script, *args):
        return self.request("POST", self.s("/execute/async"), {"script": script, "args": list(args)})

    def title(self):
        return self.request("GET", self.s("/title"))

    def refresh(self):
        """Reloads the page and returns once the new one has loaded (a reload started from a script
        can take the script's own answer down with the old page)."""
        self.request("POST", self.s("/refresh"), {})

    def url_now(self):
        return self.request("GET", self.s("/url"))

    def window_rect(self):
        return self.request("GET", self.s("/window/rect"))

    def screenshot_png(self):
        # Two animation frames first: on a busy machine the page's last change
        # is in the document before it is painted, and the shot shows paint.
        try:
            self.execute_async("const done = arguments[arguments.length - 1];"
                               "requestAnimationFrame(() => requestAnimationFrame(() => done(true)));")
        except Exception:
            pass  # a page that does not answer is shot as it stands
        # Drawing without compositing (no GPU), WebKit answers a snapshot with
        # the next frame it paints, and a page at rest paints none: while the
        # shot is taken, an invisible pixel in a corner changes every frame.
        try:
            self.execute(_SHOT_PAINT_START)
        except Exception:
            pass
        try:
            return base64.b64decode(self.request("GET", self.s("/screenshot")))
        finally:
            try:
                self.execute(_SHOT_PAINT_STOP)
            except Exception:
                pass

    def find(self, css):
        value = self.request("POST", self.s("/element"), {"using": "css selector", "value": css})
        return next(iter(value.values()))

    def find_xpath(self, xpath):
        value = self.request("POST", self.s("/element"), {"using": "xpath", "value": xpath})
        return next(iter(value.values()))

    def page_text(self):
        return self.execute("return document.body.innerText;")

    def click(self, element):
        self.request("POST", self.s(f"/element/{element}/click"), {})

    def click_when_ready(self, find, timeout=20.0, what="the element"):
        """Clicks what `find()` returns as soon as the element takes a click, finding it afresh
        each try. Gives the element clicked; on a timeout the error says what covered it."""
        deadline = time.monotonic() + timeout
        element = None
        while True:
            try:
                element = find()
                self.click(element)
                return element
            except WebDriverError as error:
                if not any(kind in str(error) for kind in RETRYABLE_CLICK) or time.monotonic() > deadline:
                    raise WebDriverError(f"clicking {what}: {error}; {self.click_target(element)}") from None
            time.sleep(0.1)

    def click_target(self, element):
        """Where `element` is and what the page has at its centre, for an error message."""
        if element is None:
            return "not found"
        try:
            return self.execute(
                "const e = arguments[0]; const r = e.getBoundingClientRect();"
                "const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);"
                "return {rect: [r.left, r.top, r.width, r.height], connected: e.isConnected,"
                " topmost: top ? top.outerHTML.slice(0, 240) : null,"
                " bodyPointerEvents: getComputedStyle(document.body).pointerEvents};",
                {ELEMENT_KEY: element})
        except WebDriverError as error:
            return f"(not described: {error})"

    def text_of(self, element):
        return self.request("GET", self.s(f"/element/{element}/text"))

    def close(self):
        if self.session:
            try:
                self.request("DELETE", self.s(""), timeout=10)
            except Exception:
                pass
            self.session = None

    def invoke(self, command, args=None):
        """Invokes a command through the page's bridge and gives {ok, value}."""
        return self.execute_async(
            "const done = arguments[arguments.length - 1];"
            "window.__ORVESTA_IPC__.invoke(arguments[0], arguments[1])"
            ".then(v => done({ok: true, value: v}), e => done({ok: false, value: e}));",
            command, args or {})


class Desktop:
    """Xvfb, private folders, the keyring, the fake server and the driver."""

    def __init__(self, name, fake_server=False, env=None):
        self.name = name
        self.procs = []
        self.driver = None
        self.stopped = False
        self.home = tempfile.mkdtemp(prefix=f"orv-e2e-{name}-")
        # A desktop session of its own: its runtime folder and X display are its alone, and the
        # program's single instance is per session, so a program started here never hands over
        # to a copy running elsewhere on the machine (another test run, a person's own copy).
        self.env = dict(os.environ)
        runtime = os.path.join(self.home, "run")
        os.makedirs(runtime, mode=0o700)
        self.env.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_RUNTIME_DIR": runtime,
            "NO_AT_BRIDGE": "1",
            "GDK_BACKEND": "x11",
        })
        self.env.pop("WAYLAND_DISPLAY", None)
        # A test's own session parts (its private session bus, for one).
        self.env.update(env or {})
        self.fake_server_url = None
        try:
            self.start_x()
            if fake_server:
                self.start_fake_server()
            self.driver_port = free_port()
            self.spawn(["WebKitWebDriver", f"--port={self.driver_port}"], "webdriver")
            wait_until(lambda: self._driver_ready(), what="WebKitWebDriver")
            self.driver = WebDriver(f"http://127.0.0.1:{self.driver_port}")
        except BaseException:
            # what did start must not outlive the failed set-up
            self.stop()
            raise

    def spawn(self, argv, log_name, env=None, **kwargs):
        os.makedirs(ARTIFACTS, exist_ok=True)
        with open(os.path.join(ARTIFACTS, f"{self.name}-{log_name}.log"), "wb") as log:
            proc = subprocess.Popen(argv, env=env or self.env, stdout=log, stderr=subprocess.STDOUT,
                                    start_new_session=True, **kwargs)
        self.procs.append(proc)
        return proc

    def start_x(self):
        # The server picks a free display itself and names it on a pipe: choosing
        # one here by its lock file races with every other X server starting on
        # the machine, and the loser would run its programs on the winner's
        # display until that one ends.
        read_end, write_end = os.pipe()
        try:
            proc = self.spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24",
                               "-nolisten", "tcp"], "xvfb", pass_fds=(write_end,))
        finally:
            os.close(write_end)
        named = b""
        try:
            deadline = time.monotonic() + 30
            while not named.endswith(b"\n") and time.monotonic() < deadline:
                ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
                if not ready:
                    break
                chunk = os.read(read_end, 64)
                if not chunk:
                    break
                named += chunk
        finally:
            os.close(read_end)
        display = named.strip().decode()
        if proc.poll() is not None or not display.isdigit():
            raise RuntimeError(f"Xvfb did not start (it named display {display!r}; see its log)")
        self.env["DISPLAY"] = f":{display}"

    def start_fake_server(self):
        # The test build has this origin built in (scripts/test).
        port = int(os.environ.get("ORV_E2E_FAKE_PORT", "18787"))
        env = dict(self.env, PORT=str(port))
        self.spawn(["node", os.path.join(FAKE_SERVER, "server.mjs")], "fake-server", env=env)
        self.fake_server_url = f"http://127.0.0.1:{port}"
        wait_until(lambda: urllib.request.urlopen(self.fake_server_url + "/__fake/requests", timeout=2),
                   what="fake server")

    def install_default_browser(self):
        """Makes headless Chromium the desktop's handler for http and https links."""
        apps = os.path.join(self.env["XDG_DATA_HOME"], "applications")
        os.makedirs(apps, exist_ok=True)
        browser = os.path.join(os.path.dirname(os.path.abspath(__file__)), "headless-browser")
        with open(os.path.join(apps, "orv-test-browser.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Test browser\n"
                    f"Exec={browser} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n")
        os.makedirs(self.env["XDG_CONFIG_HOME"], exist_ok=True)
        with open(os.path.join(self.env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\nx-scheme-handler/http=orv-test-browser.desktop\n"
                    "x-scheme-handler/https=orv-test-browser.desktop\n")

    def secret(self, user):
        """The credential-store item of the program for `user`, or None."""
        out = subprocess.run(["secret-tool", "lookup", "service", "com.quillfen.mirvane", "user", user],
                             env=self.env, capture_output=True)
        return out.stdout.decode() if out.returncode == 0 and out.stdout else None

    def fake_requests(self):
        with urllib.request.urlopen(self.fake_server_url + "/__fake/requests", timeout=5) as response:
            return json.loads(response.read())

    def _driver_ready(self):
        with urllib.request.urlopen(f"http://127.0.0.1:{self.driver_port}/status", timeout=2) as response:
            return json.loads(response.read())["value"]["ready"]

    def launch(self, extra_args=()):
        return self.driver.start(BINARY, ["--automation", *extra_args])

    def run_program(self, args, timeout=30):
        """A plain launch of the executable (a second instance, for one)."""
        return subprocess.run([BINARY, *args], env=self.env, capture_output=True, timeout=timeout)

    def x_window_geometry(self, title):
        """(width, height) of the visible top-level X window with this title."""
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"], env=self.env,
                             capture_output=True, text=True)
        ids = out.stdout.split()
        if not ids:
            return None
        geo = subprocess.run(["xdotool", "getwindowgeometry", "--shell", ids[0]], env=self.env,
                             capture_output=True, text=True).stdout
        values = dict(line.split("=", 1) for line in geo.split() if "=" in line)
        return int(values["WIDTH"]), int(values["HEIGHT"])

    def x_window_rect(self, title):
        """(x, y, width, height) of the visible top-level X window with this title, as the X server has it."""
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"], env=self.env,
                             capture_output=True, text=True)
        ids = out.stdout.split()
        if not ids:
            return None
        geo = subprocess.run(["xdotool", "getwindowgeometry", "--shell", ids[0]], env=self.env,
                             capture_output=True, text=True).stdout
        values = dict(line.split("=", 1) for line in geo.split() if "=" in line)
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def save_artifact(self, name, data):
        os.makedirs(ARTIFACTS, exist_ok=True)
        path = os.path.join(ARTIFACTS, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def save_program_stacks(self, name):
        """Where each of this session's program processes stands (every thread's stack), for a
        failed wait that a stuck process may explain; a missing gdb just leaves the file out."""
        if not shutil.which("gdb"):
            return None
        lines = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/environ", "rb") as f:
                    if f"HOME={self.home}".encode() not in f.read().split(b"\0"):
                        continue
                with open(f"/proc/{entry}/comm") as f:
                    comm = f.read().strip()
            except OSError:
                continue
            if not (comm.startswith("orvesta") or comm.startswith("WebKit")):
                continue
            out = subprocess.run(["gdb", "-p", entry, "-batch", "-ex", "thread apply all bt 25"],
                                 capture_output=True, text=True, timeout=60).stdout
            lines.append(f"== {entry} {comm}\n" + "\n".join(l for l in out.splitlines() if l.startswith(("Thread", "#"))))
        return self.save_artifact(f"{self.name}-{name}-stacks.txt", "\n\n".join(lines).encode())

    def stop(self):
        """Ends the session and every process started for it; a second call does nothing."""
        if self.stopped:
            return
        self.stopped = True
        if self.driver:
            self.driver.close()
        for proc in reversed(self.procs):
            if proc.poll() is None:
                try:
                    os.killpg(proc.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for proc in self.procs:
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
        shutil.rmtree(self.home, ignore_errors=True)


def image_stats(png_bytes):
    """Distinct colours and the most common colour of a screenshot."""
    from PIL import Image
    image = Image.open(io.BytesIO(png_bytes)).convert("RGB")
    colours = image.getcolors(maxcolors=1 << 20) or []
    colours.sort(reverse=True)
    return {"size": image.size, "distinct": len(colours), "dominant": colours[0][1] if colours else None,
            "dominant_share": colours[0][0] / (image.size[0] * image.size[1]) if colours else 0}


class DesktopTestCase(unittest.TestCase):
    fake_server = False

    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop(cls.__name__, fake_server=cls.fake_server)
        # Also stopped when a subclass's set-up fails after this point, where
        # tearDownClass never runs.
        cls.addClassCleanup(cls.desktop.stop)
        # The keyring lives as long as the test session: each suite starts
        # signed out, whatever the suite before it left behind.
        subprocess.run(["secret-tool", "clear", "service", "com.quillfen.mirvane"], env=cls.desktop.env,
                       capture_output=True)

    @classmethod
    def tearDownClass(cls):
        cls.desktop.stop()
