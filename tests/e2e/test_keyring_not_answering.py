"""A keyring the session bus can start but that never takes its name."""

import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from harness import Desktop, wait_until

MESSAGE = "Keychain erişilemedi: the Secret Service did not answer within 5 s"


def button(text):
    return f"//button[contains(normalize-space(.), '{text}')]"


class NeverAnsweringBus:
    """A session bus of its own whose Secret Service is activatable, but the program it starts
    records its pid and sleeps. stop() ends the bus and that program, whatever the test did."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="orv-e2e-never-answers-")
        self.pids = os.path.join(self.folder, "pids")
        services = os.path.join(self.folder, "services")
        os.makedirs(services)
        program = os.path.join(self.folder, "never-answers")
        with open(program, "w") as f:
            f.write(f"#!/bin/sh\necho $$ >> '{self.pids}'\nexec sleep 120\n")
        os.chmod(program, 0o700)
        with open(os.path.join(services, "org.freedesktop.secrets.service"), "w") as f:
            f.write(f"[D-BUS Service]\nName=org.freedesktop.secrets\nExec={program}\n")
        socket_path = os.path.join(self.folder, "bus")
        config = os.path.join(self.folder, "bus.conf")
        with open(config, "w") as f:
            f.write('<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"\n'
                    ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n'
                    f"<busconfig><type>session</type><listen>unix:path={socket_path}</listen>\n"
                    f"<servicedir>{services}</servicedir>\n"
                    '<policy context="default"><allow send_destination="*"/><allow receive_sender="*"/>'
                    '<allow own="*"/><allow user="*"/></policy></busconfig>\n')
        self.daemon = subprocess.Popen(["dbus-daemon", "--nofork", f"--config-file={config}"],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                       start_new_session=True)
        self.address = f"unix:path={socket_path}"
        try:
            wait_until(lambda: os.path.exists(socket_path), timeout=10, what="the private session bus")
        except BaseException:
            self.stop()
            raise

    def started_programs(self):
        try:
            with open(self.pids) as f:
                return [int(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def stop(self):
        if self.daemon.poll() is None:
            os.killpg(self.daemon.pid, signal.SIGKILL)
        self.daemon.wait(timeout=10)
        for pid in self.started_programs():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        shutil.rmtree(self.folder, ignore_errors=True)


class KeyringThatNeverAnswersTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.bus = NeverAnsweringBus()
        cls.addClassCleanup(cls.bus.stop)
        cls.desktop = Desktop(cls.__name__, env={"DBUS_SESSION_BUS_ADDRESS": cls.bus.address})
        cls.addClassCleanup(cls.desktop.stop)

    def test_the_sign_in_screen_shows_the_stores_message_and_the_window_answers_meanwhile(self):
        desktop = self.desktop
        desktop.launch()
        driver = desktop.driver
        # The token read waits on the keyring off the window's thread: a command of the window's
        # own thread is answered while it waits.
        wait_until(self.bus.started_programs, timeout=20, what="the bus to start the keyring")
        self.assertEqual(driver.invoke("global_shortcut_status")["ok"], True)
        # Past the store's limit (far inside the bus's own 25 s): signed out, with the store's words.
        wait_until(lambda: driver.find_xpath(button("Tarayıcıda Giriş Yap")), timeout=15,
                   what="the sign-in screen")
        wait_until(lambda: MESSAGE in driver.page_text(), timeout=10, what="the store's message")
        desktop.save_artifact("keyring-not-answering.png", driver.screenshot_png())


if __name__ == "__main__":
    unittest.main()
