"""Ejecting a card through Debian's udisks2, as on a desktop: the real program
asks the real daemon to unmount and detach a loop-backed exFAT card.

udisksd needs udev's database for the devices it offers, and a system bus. Both
are private here: udisksd, the card's mount and the program share a mount
namespace of their own whose /run is a fresh tmpfs (udev's database there
names only the test's cards, and udisks keeps its state there), and the bus
listens in the work folder. Nothing of the machine's own /run, udev or system
bus is touched.
"""

import os
import shutil
import signal
import subprocess
import tempfile
import unittest

from card_image import clear_stale, fuse_daemons, hold, kill_and_reap, unavailable_reason
from harness import BINARY, Desktop, wait_until

UDISKSD = "/usr/libexec/udisks2/udisksd"
WORK_PREFIX = "orv-eject-"
OPEN_FILES_MESSAGE = ("üzerinde açık dosya var — dosyaları ya da klasörleri açan pencereleri kapatıp "
                      "yeniden deneyin")

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow receive_sender="*"/>
{refusals}  </policy>
</busconfig>
"""


def unavailable():
    reason = unavailable_reason()
    if reason:
        return reason
    for tool in ("unshare", "nsenter", "dbus-daemon", "dbus-monitor", "blkid"):
        if shutil.which(tool) is None:
            return f"{tool} is not installed"
    if not os.access(UDISKSD, os.X_OK):
        return f"{UDISKSD} is missing (Debian's udisks2)"
    return None


SKIP_REASON = unavailable()


def run(*argv, **kwargs):
    return subprocess.run(argv, check=True, capture_output=True, text=True, **kwargs).stdout.strip()


class UdisksHost:
    """The namespace with its cards, the bus and the daemon; `skip_reason` says why the daemon
    could not start. The cards are made first: with no udev to forward the kernel's events,
    udisks learns of devices only when it starts."""

    def __init__(self, work, cards):
        self.work = work
        self.procs = []
        self.cards = {}
        self.attached = []
        self.skip_reason = None
        self.holder = self._spawn(["unshare", "--mount", "--propagation", "private", "sleep", "infinity"], "holder")
        ours = os.readlink("/proc/self/ns/mnt")
        wait_until(lambda: self._namespace() not in (None, ours), timeout=10, what="the private mount namespace")
        self.inside("mount", "-t", "tmpfs", "tmpfs", "/run")
        self.inside("mkdir", "-p", "/run/udev/data")
        refusals = ""
        for name, unmount_allowed in cards:
            self.cards[name] = self._add_card(name)
            if not unmount_allowed:
                # The system's policy refuses to unmount this card, as polkit
                # does for a user who may not.
                block = f"/org/freedesktop/UDisks2/block_devices/{os.path.basename(self.cards[name][0])}"
                refusals += (f'    <deny send_destination="org.freedesktop.UDisks2" send_path="{block}" '
                             'send_interface="org.freedesktop.UDisks2.Filesystem" send_member="Unmount"/>\n')
        socket = os.path.join(work, "system_bus_socket")
        with open(os.path.join(work, "bus.conf"), "w") as f:
            f.write(BUS_CONFIG.format(socket=socket, refusals=refusals))
        self.bus = f"unix:path={socket}"
        self._spawn(["dbus-daemon", "--nofork", f"--config-file={os.path.join(work, 'bus.conf')}"], "bus")
        wait_until(lambda: os.path.exists(socket), timeout=10, what="the private system bus")
        self.daemon = self._spawn(["nsenter", f"--target={self.holder.pid}", "--mount", "--", UDISKSD], "udisksd",
                                  env=dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=self.bus))
        try:
            wait_until(lambda: self._udisks_answers() or self.daemon.poll() is not None, timeout=30,
                       what="udisksd on the private bus")
        except AssertionError:
            pass
        if not self._udisks_answers():
            with open(os.path.join(work, "udisksd.log"), errors="replace") as f:
                self.skip_reason = f"udisksd did not start: {f.read()[-400:]}"

    def _spawn(self, argv, name, env=None):
        log = open(os.path.join(self.work, f"{name}.log"), "wb")
        proc = subprocess.Popen(argv, stdout=log, stderr=subprocess.STDOUT, env=env, start_new_session=True)
        log.close()
        self.procs.append(proc)
        return proc

    def _namespace(self):
        try:
            return os.readlink(f"/proc/{self.holder.pid}/ns/mnt")
        except OSError:
            return None

    def _udisks_answers(self):
        done = subprocess.run(["gdbus", "introspect", "--address", self.bus, "--dest", "org.freedesktop.UDisks2",
                               "--object-path", "/org/freedesktop/UDisks2/Manager"], capture_output=True)
        return done.returncode == 0

    def inside(self, *argv):
        """Runs a command in the namespace."""
        return run("nsenter", f"--target={self.holder.pid}", "--mount", "--", *argv)

    def path(self, inner):
        """A path of the namespace as this process reaches it."""
        return f"/proc/{self.holder.pid}/root{inner}"

    def wrapper(self):
        """The program started inside the namespace, for the driver to start."""
        path = os.path.join(self.work, "orvesta-in-namespace")
        with open(path, "w") as f:
            f.write(f'#!/bin/sh\nexec nsenter --target={self.holder.pid} --mount -- "{BINARY}" "$@"\n')
        os.chmod(path, 0o755)
        return path

    def _add_card(self, name):
        """A loop-backed exFAT card mounted in the namespace through exfat-fuse, made known to
        udisks through its udev entry."""
        image = os.path.join(self.work, f"{name}.img")
        with open(image, "wb") as f:
            f.truncate(64 * 1024 * 1024)
        run("mkfs.exfat", "-L", name, image)
        device = run("losetup", "--find", "--show", image)
        self.attached.append((device, image))
        properties = run("blkid", "-o", "udev", "-p", device).splitlines()
        rdev = os.stat(device).st_rdev
        entry = "".join(f"E:{p}\n" for p in properties)
        with open(self.path(f"/run/udev/data/b{os.major(rdev)}:{os.minor(rdev)}"), "w") as f:
            f.write("I:1\n" + entry)
        mount_point = os.path.join(self.work, name)
        os.makedirs(mount_point)
        self.inside("mount.exfat-fuse", device, mount_point)
        with open(self.path(os.path.join(mount_point, "C0001.MP4")), "wb") as f:
            f.write(os.urandom(100_000))
        return device, image, mount_point

    def mounted(self, mount_point):
        with open(f"/proc/{self.holder.pid}/mountinfo") as f:
            return any(line.split()[4] == mount_point for line in f)

    def close(self):
        kill_and_reap(fuse_daemons(self.work))
        for proc in reversed(self.procs):
            if proc.poll() is None:
                try:
                    os.killpg(proc.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            proc.wait(timeout=10)
        for device, image in self.attached:
            attached = subprocess.run(["losetup", "--associated", image], capture_output=True, text=True).stdout
            if device in attached:
                subprocess.run(["losetup", "--detach", device], capture_output=True)


@unittest.skipIf(SKIP_REASON, f"no udisks host here: {SKIP_REASON}")
class EjectionTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        clear_stale(os.path.join(tempfile.gettempdir(), WORK_PREFIX + "*"))
        cls.work = tempfile.mkdtemp(prefix=WORK_PREFIX)
        hold(cls.work)
        cls.addClassCleanup(shutil.rmtree, cls.work, ignore_errors=True)
        cls.host = UdisksHost(cls.work, [("EJECTME", True), ("BUSYCARD", True), ("REFUSED", False)])
        cls.addClassCleanup(cls.host.close)
        if cls.host.skip_reason:
            raise unittest.SkipTest(cls.host.skip_reason)
        cls.desktop = Desktop(cls.__name__, env={"DBUS_SYSTEM_BUS_ADDRESS": cls.host.bus})
        cls.addClassCleanup(cls.desktop.stop)
        cls.desktop.driver.start(cls.host.wrapper(), ["--automation"])

    def eject(self, mount_point):
        return self.desktop.driver.invoke("eject_volume", {"volumePath": mount_point})

    def wait_for_udisks(self, device):
        block = f"/org/freedesktop/UDisks2/block_devices/{os.path.basename(device)}"

        def offered():
            done = subprocess.run(["gdbus", "introspect", "--address", self.host.bus, "--dest",
                                   "org.freedesktop.UDisks2", "--object-path", block], capture_output=True, text=True)
            return done.returncode == 0 and "org.freedesktop.UDisks2.Loop" in done.stdout

        wait_until(offered, timeout=30, what=f"udisks offering {device}")

    def watch_unmounts(self, name):
        """The Unmount calls on the bus, as dbus-monitor logs them."""
        log = os.path.join(self.work, f"{name}-monitor.log")
        out = open(log, "w")
        monitor = subprocess.Popen(["dbus-monitor", "--address", self.host.bus,
                                    "type='method_call',interface='org.freedesktop.UDisks2.Filesystem',"
                                    "member='Unmount'"], stdout=out, stderr=subprocess.STDOUT)
        out.close()
        self.addCleanup(lambda: (monitor.kill(), monitor.wait()))

        def count():
            with open(log) as f:
                return f.read().count("member=Unmount")

        # dbus-monitor writes its own NameAcquired signal once it listens.
        wait_until(lambda: os.path.getsize(log) > 0, timeout=10, what="dbus-monitor")
        return count

    def test_a_card_ejects_its_filesystem_unmounted_and_its_image_detached(self):
        device, image, mount_point = self.host.cards["EJECTME"]
        self.wait_for_udisks(device)
        answer = self.eject(mount_point)
        self.assertEqual(answer, {"ok": True, "value": None})
        self.assertFalse(self.host.mounted(mount_point))
        self.assertNotIn(device, run("losetup", "--associated", image))

    def test_a_card_held_open_is_tried_three_times_and_named_busy_then_ejects_once_closed(self):
        device, image, mount_point = self.host.cards["BUSYCARD"]
        self.wait_for_udisks(device)
        held = subprocess.Popen(["nsenter", f"--target={self.host.holder.pid}", "--mount", "--", "sh", "-c",
                                 'exec 3<"$0"; echo open; exec sleep infinity',
                                 os.path.join(mount_point, "C0001.MP4")],
                                stdout=subprocess.PIPE, text=True, start_new_session=True)
        self.addCleanup(lambda: (held.kill(), held.wait(), held.stdout.close()))
        self.assertEqual(held.stdout.readline().strip(), "open")
        unmounts = self.watch_unmounts("busy")

        answer = self.eject(mount_point)
        self.assertEqual(answer, {"ok": False, "value": OPEN_FILES_MESSAGE})
        wait_until(lambda: unmounts() >= 3, timeout=10, what="three unmount attempts on the bus")
        self.assertEqual(unmounts(), 3)
        self.assertTrue(self.host.mounted(mount_point))

        held.kill()
        held.wait()
        self.assertEqual(self.eject(mount_point), {"ok": True, "value": None})
        self.assertFalse(self.host.mounted(mount_point))
        self.assertNotIn(device, run("losetup", "--associated", image))

    def test_a_card_whose_unmount_is_refused_is_told_with_the_reason(self):
        device, image, mount_point = self.host.cards["REFUSED"]
        self.wait_for_udisks(device)
        answer = self.eject(mount_point)
        # The bus's refusal is told in Turkish, not as the daemon's English policy text.
        self.assertEqual(answer, {"ok": False, "value": "çıkarma isteği başarısız: sistem bu diski çıkarmaya izin vermedi"})
        self.assertTrue(self.host.mounted(mount_point))
        self.assertIn(device, run("losetup", "--associated", image))


if __name__ == "__main__":
    unittest.main()
