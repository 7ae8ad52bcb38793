"""A camera card for tests and local runs: an exFAT image made by exfatprogs'
mkfs.exfat, attached to a loop device and mounted through exfat-fuse, so it is
a fuseblk filesystem on /dev/loopN as a desktop shows a card mounted by FUSE.

    python3 tests/e2e/card_image.py mount  DIR [--files N] [--mb SIZE]   # prints the mount point
    python3 tests/e2e/card_image.py umount DIR

Needs root, /dev/loop-control, /dev/fuse, mkfs.exfat and mount.exfat-fuse.
"""

import argparse
import fcntl
import glob
import json
import os
import random
import shutil
import signal
import string
import subprocess
import sys
import time

TOOLS = ("losetup", "mkfs.exfat", "mount.exfat-fuse")

# Every mounted card is in the program's disk list, also those of another run of
# the suite on this machine: each run names its cards apart (exFAT labels hold 11
# characters), so that no run takes another's card for its own, nor another's
# card's coming and going for its own card's.
RUN_TAG = "".join(random.choices(string.ascii_uppercase + string.digits, k=4))


def card_label(name):
    return f"{name}{RUN_TAG}"

# Held (flock) by the run that made a work folder for as long as it lives; the
# kernel lets go when the run ends, however it ends.
OWNER_LOCK = ".owner.lock"
# A work folder without that lock (made before it existed) counts as left over
# once it is this old; a run of the media suite takes minutes.
UNLOCKED_STALE_AFTER_S = 3600
_held = []


def unavailable_reason():
    """Why no card can be made here, or None."""
    if os.geteuid() != 0:
        return "needs root for a loop device and a FUSE mount"
    for node in ("/dev/loop-control", "/dev/fuse"):
        if not os.path.exists(node):
            return f"{node} is missing"
    for tool in TOOLS:
        if shutil.which(tool) is None:
            return f"{tool} is not installed (exfatprogs, exfat-fuse)"
    return None


def run(*argv):
    return subprocess.run(argv, check=True, capture_output=True, text=True).stdout.strip()


def fuse_daemons(under):
    """Pids of the FUSE processes (exfat-fuse, fusefat) serving a mount point at or below `under`."""
    under = os.path.abspath(under)
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                argv = [a.decode(errors="replace") for a in f.read().split(b"\0") if a]
        except OSError:
            continue
        if not argv or not any(word in os.path.basename(argv[0]) for word in ("exfat", "fuse")):
            continue
        if any(a == under or a.startswith(under + os.sep) for a in argv[1:]):
            found.append(int(entry))
    return found


def kill_and_reap(pids, timeout=10.0):
    """SIGKILL (after SIGCONT, for a daemon a test stopped), then waits until each is gone."""
    for pid in pids:
        for sig in (signal.SIGCONT, signal.SIGKILL):
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                break
    deadline = time.monotonic() + timeout
    for pid in pids:
        # gone, or a zombie its parent has yet to reap
        while _state(pid) not in (None, "Z") and time.monotonic() < deadline:
            time.sleep(0.05)


def mounts_under(folder):
    """Mount points at or below `folder` in this mount namespace, deepest first."""
    folder = os.path.abspath(folder)
    points = []
    with open("/proc/self/mountinfo") as f:
        for line in f:
            point = line.split()[4].replace("\\040", " ")
            if point == folder or point.startswith(folder + os.sep):
                points.append(point)
    return sorted(points, key=len, reverse=True)


def loop_devices_under(folder):
    """Loop devices whose image file lies below `folder`."""
    folder = os.path.abspath(folder)
    out = subprocess.run(["losetup", "--list", "--json", "-O", "NAME,BACK-FILE"], capture_output=True, text=True)
    if out.returncode != 0 or not out.stdout.strip():
        return []
    devices = []
    for entry in json.loads(out.stdout).get("loopdevices", []):
        back = (entry.get("back-file") or "").removesuffix(" (deleted)")
        if back.startswith(folder + os.sep):
            devices.append(entry["name"])
    return devices


def hold(folder):
    """Marks `folder` as this process's own for as long as it runs (see clear_stale)."""
    fd = os.open(os.path.join(folder, OWNER_LOCK), os.O_RDWR | os.O_CREAT | os.O_CLOEXEC, 0o600)
    fcntl.flock(fd, fcntl.LOCK_EX)
    _held.append(fd)


def _left_over(folder):
    lock = os.path.join(folder, OWNER_LOCK)
    try:
        fd = os.open(lock, os.O_RDWR | os.O_CLOEXEC)
    except FileNotFoundError:
        try:
            return time.time() - os.stat(folder).st_mtime > UNLOCKED_STALE_AFTER_S
        except FileNotFoundError:
            return False
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        return True
    except BlockingIOError:
        return False  # its run is still going
    finally:
        os.close(fd)


def clear_stale(pattern):
    """Takes away what earlier runs that ended without cleaning up left in the work folders
    matching `pattern` (a glob): their FUSE daemons (a stopped one hangs every sync on the
    machine), mounts and loop devices, then the folders. A folder whose run is still going
    (another run of the suite beside this one) is left alone. Gives the folders cleared."""
    cleared = []
    for folder in glob.glob(pattern):
        if not os.path.isdir(folder) or not _left_over(folder):
            continue
        kill_and_reap(fuse_daemons(folder))
        for point in mounts_under(folder):
            subprocess.run(["umount", "-l", point], capture_output=True)
        for device in loop_devices_under(folder):
            subprocess.run(["losetup", "--detach", device], capture_output=True)
        shutil.rmtree(folder, ignore_errors=True)
        cleared.append(folder)
    return cleared


class CardImage:
    """An image file, its loop device and the mounted filesystem."""

    def __init__(self, folder, label="ORVCARD", size_mb=256):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)
        self.image = os.path.join(folder, "card.img")
        self.mount_point = os.path.join(folder, label)
        self.device = None
        with open(self.image, "wb") as f:
            f.truncate(size_mb * 1024 * 1024)
        self.device = run("losetup", "--find", "--show", self.image)
        try:
            run("mkfs.exfat", "-L", label, self.device)
            os.makedirs(self.mount_point, exist_ok=True)
            run("mount.exfat-fuse", self.device, self.mount_point)
        except Exception:
            self.close()
            raise

    def fstype(self):
        with open("/proc/self/mountinfo") as f:
            for line in f:
                left, _, right = line.partition(" - ")
                if left.split()[4] == self.mount_point:
                    return right.split()[0], right.split()[1]
        return None

    def write(self, relative, data, mtime=None):
        path = os.path.join(self.mount_point, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        if mtime is not None:
            os.utime(path, (mtime, mtime))
        return path

    def daemon(self):
        """The pid of the FUSE process serving this card, or None."""
        return next(iter(fuse_daemons(self.mount_point)), None)

    def unmount(self):
        """Takes the filesystem away, as pulling the card out does."""
        for _ in range(100):
            if not os.path.ismount(self.mount_point):
                return
            subprocess.run(["umount", self.mount_point], capture_output=True)
            time.sleep(0.1)
        raise RuntimeError(f"{self.mount_point} stays mounted")

    def remount(self):
        # After a umount the old FUSE daemon may still hold the device while it
        # flushes a big card's metadata; the new mount waits for it to let go.
        deadline = time.monotonic() + 30
        while True:
            done = subprocess.run(["mount.exfat-fuse", self.device, self.mount_point], capture_output=True, text=True)
            if done.returncode == 0:
                return
            if time.monotonic() > deadline:
                raise RuntimeError(f"mount.exfat-fuse {self.device}: {done.stderr.strip() or done.stdout.strip()}")
            time.sleep(0.5)

    def close(self):
        """Unmounts, detaches and deletes, whatever state a failed test left the card in."""
        # A stopped daemon would hang the unmount (and every sync) for good.
        stopped = [pid for pid in fuse_daemons(self.mount_point) if _state(pid) == "T"]
        if stopped:
            kill_and_reap(stopped)
        try:
            self.unmount()
        except RuntimeError:
            subprocess.run(["umount", "-l", self.mount_point], capture_output=True)
        if self.device:
            subprocess.run(["losetup", "--detach", self.device], capture_output=True)
            self.device = None
        if os.path.exists(self.image):
            os.remove(self.image)


def _state(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rpartition(")")[2].split()[0]
    except OSError:
        return None


def fill_demo_card(card, count):
    """A morning of photos with XMP sidecars and an afternoon of clips with XML sidecars."""
    morning = time.mktime((2025, 3, 7, 10, 0, 0, 0, 0, -1))
    afternoon = morning + 4 * 3600
    photos = max(1, count // 2)
    for i in range(photos):
        stem = f"IMG_{i + 1:04d}"
        card.write(f"DCIM/100CANON/{stem}.JPG", os.urandom(48 * 1024), morning + i * 20)
        if i % 2 == 0:
            card.write(f"DCIM/100CANON/{stem}.XMP", f"<x:xmpmeta>{stem}</x:xmpmeta>".encode(), morning + i * 20)
    for i in range(max(1, count - photos)):
        stem = f"C{i + 1:04d}"
        card.write(f"DCIM/101CLIP/{stem}.MP4", os.urandom(256 * 1024), afternoon + i * 60)
        card.write(f"DCIM/101CLIP/{stem}M01.XML", f"<NonRealTimeMeta>{stem}</NonRealTimeMeta>".encode(), afternoon + i * 60)


def main():
    parser = argparse.ArgumentParser(description="a stand-in camera card")
    parser.add_argument("action", choices=["mount", "umount"])
    parser.add_argument("folder")
    parser.add_argument("--files", type=int, default=24)
    parser.add_argument("--mb", type=int, default=128)
    args = parser.parse_args()
    folder = os.path.abspath(args.folder)
    if args.action == "mount":
        reason = unavailable_reason()
        if reason:
            print(f"card_image: {reason}", file=sys.stderr)
            return 1
        card = CardImage(folder, size_mb=args.mb)
        fill_demo_card(card, args.files)
        with open(os.path.join(folder, "device"), "w") as f:
            f.write(card.device)
        print(card.mount_point)
        return 0
    mount_point = os.path.join(folder, "ORVCARD")
    subprocess.run(["umount", mount_point], capture_output=True)
    device_file = os.path.join(folder, "device")
    if os.path.exists(device_file):
        with open(device_file) as f:
            subprocess.run(["losetup", "--detach", f.read().strip()], capture_output=True)
        os.remove(device_file)
    image = os.path.join(folder, "card.img")
    if os.path.exists(image):
        os.remove(image)
    return 0


if __name__ == "__main__":
    sys.exit(main())
