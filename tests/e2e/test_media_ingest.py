"""The media page end to end: a real exFAT card on a loop device, mounted
through FUSE, copied and moved into the archive by the real program, with the
transfer notes checked on the fake server."""

import hashlib
import json
import math
import os
import re
import shutil
import signal
import statistics
import subprocess
import tempfile
import time
import unittest

from card_image import CardImage, card_label, clear_stale, hold, unavailable_reason
from harness import DesktopTestCase, wait_until
from test_zoom_layout import BOTH_THEMES, LAYOUT_FAULTS, SETTLED, SIZES

SKIP_REASON = unavailable_reason()
# Scrolls the media page's pane column one screen on; false at its end.
SCROLL_COLUMN_ON = """
const box = document.querySelector('[data-slot=media-ingest-page] > div:nth-child(2)');
if (!box || box.scrollTop + box.clientHeight >= box.scrollHeight - 1) return false;
box.scrollTop += box.clientHeight - 24;
return true;
"""
# The suite's work folders in the temporary folder, one per run.
WORK_PREFIX = "orv-media-"
BIG_CARD_MB = int(os.environ.get("ORV_E2E_BIG_CARD_MB", "2048"))
MANY_FILES = int(os.environ.get("ORV_E2E_MANY_FILES", "5000"))



MORNING = time.mktime((2025, 3, 7, 10, 0, 0, 0, 0, -1))
AFTERNOON = MORNING + 4 * 3600


def digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 20), b""):
            h.update(chunk)
    return h.hexdigest()


def button(text):
    return f"//button[normalize-space(.)='{text}']"


def reinsert(card):
    """Out and in again, slowly enough that the program's volume watch, which
    polls every 2 s, sees both: it then offers the card with all its files."""
    card.unmount()
    time.sleep(5)
    card.remount()


def signal_if_running(pid, sig):
    """A FUSE daemon ends by itself when its filesystem is unmounted with no file open on it."""
    try:
        os.kill(pid, sig)
    except ProcessLookupError:
        pass


def files_under(folder):
    found = {}
    for parent, _, names in os.walk(folder):
        for name in names:
            found.setdefault(name, []).append(os.path.join(parent, name))
    return found


def format_bytes(n):
    """The page's size text: one decimal for MB and GB, whole KB, halves rounded up."""
    def half_up(value, places):
        scale = 10 ** places
        return math.floor(value * scale + 0.5) / scale
    if n >= 1 << 30:
        return f"{half_up(n / (1 << 30), 1):g} GB"
    if n >= 1 << 20:
        return f"{half_up(n / (1 << 20), 1):g} MB"
    if n >= 1 << 10:
        return f"{half_up(n / (1 << 10), 0):.0f} KB"
    return f"{n} B"


class SmallDisk:
    """A small ext4 filesystem on a loop device: a destination that can run out of space."""

    def __init__(self, folder, size_mb=40):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)
        self.image = os.path.join(folder, "disk.img")
        self.mount_point = os.path.join(folder, "HEDEF")
        with open(self.image, "wb") as f:
            f.truncate(size_mb * 1024 * 1024)
        self.device = subprocess.run(["losetup", "--find", "--show", self.image], check=True,
                                     capture_output=True, text=True).stdout.strip()
        try:
            # no blocks kept back for root: the program, running as root, would otherwise write past "full"
            subprocess.run(["mkfs.ext4", "-q", "-m", "0", "-L", "HEDEF", self.device], check=True, capture_output=True)
            os.makedirs(self.mount_point, exist_ok=True)
            subprocess.run(["mount", "-t", "ext4", self.device, self.mount_point], check=True, capture_output=True)
        except Exception:
            self.close()
            raise

    def free(self):
        st = os.statvfs(self.mount_point)
        return st.f_bavail * st.f_frsize

    def fill_leaving(self, left):
        """Writes a filler file until only about `left` bytes stay free."""
        path = os.path.join(self.mount_point, "doldurma.bin")
        with open(path, "ab") as f:
            f.write(b"\0" * max(0, self.free() - left))
            f.flush()
            os.fsync(f.fileno())
        return path

    def close(self):
        if subprocess.run(["umount", self.mount_point], capture_output=True).returncode != 0 \
                and os.path.ismount(self.mount_point):
            # still busy (a file open there): out of the tree now, freed when let go
            subprocess.run(["umount", "-l", self.mount_point], capture_output=True)
        if self.device:
            subprocess.run(["losetup", "--detach", self.device], capture_output=True)
            self.device = None
        if os.path.exists(self.image):
            os.remove(self.image)


def ext4_unavailable():
    with open("/proc/filesystems") as f:
        if not any(line.split()[-1] == "ext4" for line in f if line.strip()):
            return "the kernel has no ext4 for a small destination disk"
    if shutil.which("mkfs.ext4") is None:
        return "mkfs.ext4 is not installed (e2fsprogs)"
    return None


DISK_SKIP_REASON = SKIP_REASON or ext4_unavailable()

# Records every copy-progress event and the gaps between animation frames,
# so the page's own clock says how smoothly it ran.
PROBE = """
window.__probe = {progress: [], frames: [], running: true};
window.__ORVESTA_IPC__.listen('copy-progress', (e) => window.__probe.progress.push([performance.now(), e.payload.percent, e.payload.done]));
let last = performance.now();
const tick = (now) => { window.__probe.frames.push(now - last); last = now; if (window.__probe.running) requestAnimationFrame(tick); };
requestAnimationFrame(tick);
"""


@unittest.skipIf(SKIP_REASON, f"no card image here: {SKIP_REASON}")
class MediaIngestTest(DesktopTestCase):
    fake_server = True

    @classmethod
    def setUpClass(cls):
        # What an earlier run left mounted when it was cut short would stand in the disk list.
        for folder in clear_stale(os.path.join(tempfile.gettempdir(), WORK_PREFIX + "*")):
            print(f"\n[media] cleared what an earlier run left in {folder}", flush=True)
        super().setUpClass()
        cls.desktop.install_default_browser()
        cls.work = tempfile.mkdtemp(prefix=WORK_PREFIX)
        hold(cls.work)
        # Class clean-ups also run when the set-up fails half way; tearDownClass would not.
        cls.addClassCleanup(shutil.rmtree, cls.work, ignore_errors=True)
        cls.archive = os.path.join(cls.work, "Arşiv")
        os.makedirs(cls.archive)
        cls.card = CardImage(os.path.join(cls.work, "card"), label=card_label("ORVC"), size_mb=96)
        cls.addClassCleanup(cls.card.close)
        cls.photos, cls.clips = [], []
        for i in range(6):
            stem = f"IMG_{i + 1:04d}"
            cls.card.write(f"DCIM/100CANON/{stem}.JPG", os.urandom(40_000 + i * 1000), MORNING + i * 30)
            cls.card.write(f"DCIM/100CANON/{stem}.XMP", f"<x:xmpmeta>{stem}</x:xmpmeta>".encode(), MORNING + i * 30)
            cls.photos.append(f"{stem}.JPG")
        for i in range(4):
            stem = f"C{i + 1:04d}"
            cls.card.write(f"DCIM/101CLIP/{stem}.MP4", os.urandom(300_000 + i * 1000), AFTERNOON + i * 60)
            cls.card.write(f"DCIM/101CLIP/{stem}M01.XML", f"<NonRealTimeMeta>{stem}</NonRealTimeMeta>".encode(), AFTERNOON + i * 60)
            cls.clips.append(f"{stem}.MP4")
        cls.hashes = {name: digest(path) for name, paths in files_under(cls.card.mount_point).items() for path in paths}
        # Out until the page is shown, so it arrives as a card being inserted.
        cls.card.unmount()

    # --- driving the page -------------------------------------------------------

    def sign_in(self):
        """Through the browser the first time; a later start is signed in already."""
        driver = self.desktop.driver

        def either():
            for xpath in ("//*[@aria-label='Çıkış Yap']", button("Tarayıcıda Giriş Yap")):
                try:
                    return xpath, driver.find_xpath(xpath)
                except Exception:
                    pass
            return None

        xpath, element = wait_until(either, timeout=40, what="the sign-in screen or the signed-in frame")
        if "Giriş" in xpath:
            driver.click(element)
            wait_until(lambda: driver.find_xpath("//*[@aria-label='Çıkış Yap']"), timeout=40, what="the signed-in frame")

    def use_settings(self):
        driver = self.desktop.driver
        settings = driver.invoke("get_settings")["value"]
        settings.update({"base_folder": self.archive, "verify_source": True, "user_name": "Ayşe Yılmaz"})
        self.assertTrue(driver.invoke("save_settings", {"settings": settings})["ok"])
        driver.refresh()
        wait_until(lambda: driver.find_xpath("//*[@aria-label='Çıkış Yap']"), timeout=40, what="the frame after reload")

    def open_media_page(self):
        driver = self.desktop.driver
        # found afresh each try: the sidebar may draw itself anew just after sign-in
        driver.click_when_ready(
            lambda: driver.find_xpath("//*[@aria-label='Medya Aktarımı' or normalize-space(.)='Medya Aktarımı']"),
            what="the media entry")
        wait_until(lambda: "Harici disk" in driver.page_text(), what="the media page")

    def file_rows(self):
        return self.desktop.driver.execute("return document.querySelectorAll('[data-slot=file-row]').length;")

    def listed_total(self):
        return self.desktop.driver.execute(
            "const e = document.querySelector('[data-slot=file-list-total]'); return e ? e.textContent : null;")

    def click_text(self, text, what=None):
        driver = self.desktop.driver
        # Every page stays mounted, so the same task title may also stand on a hidden page.
        driver.click_when_ready(
            lambda: driver.find_xpath(f"//*[@data-page='media']//*[normalize-space(text())='{text}']"),
            what=what or text)

    def show_card(self, card, timeout=60):
        """Makes `card` the page's source disk. The page takes a disk that appears while none is
        chosen; when another disk (one mounted elsewhere on the machine meanwhile) took that choice,
        or the page has not taken the card by itself, it is picked in the volume bar, as a user would.
        The pick is checked: a disk coming or going while the list is open can move the rows."""
        driver = self.desktop.driver
        name = wait_until(lambda: next((v["name"] for v in driver.invoke("list_volumes")["value"]
                                        if v["path"] == card.mount_point), None),
                          timeout=30, what=f"{card.mount_point} among the disks")
        trigger = "[data-slot=volume-bar] [aria-label='Kaynak disk']"

        def chosen_now():
            return driver.execute("const t = document.querySelector(arguments[0]); return t ? t.textContent.trim() : null;",
                                  trigger)

        def chosen_within(seconds):
            try:
                wait_until(lambda: chosen_now() == name, timeout=seconds, what=f"'{name}' as the source disk")
                return True
            except AssertionError:
                return False

        # the volume watch looks every 2 s
        if chosen_within(10):
            return
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            driver.click_when_ready(lambda: driver.find(trigger), what="the disk list")
            driver.click_when_ready(lambda: driver.find_xpath(f"//*[@role='option'][normalize-space(.)='{name}']"),
                                    what=f"'{name}' in the disk list")
            if chosen_within(5):
                return
            # a list left open would take the next click
            driver.execute("document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true}));")
        self.desktop.save_artifact("media-card-not-chosen.png", driver.screenshot_png())
        self.fail(f"'{name}' is not the source disk: the volume bar shows {chosen_now()!r}, the disks are "
                  f"{[v['path'] for v in driver.invoke('list_volumes')['value']]}")

    def wait_native_dialog(self, title):
        env = self.desktop.env
        wait_until(lambda: subprocess.run(["xdotool", "search", "--name", f"^{title}$"], env=env, capture_output=True,
                                          text=True).stdout.split(), timeout=20, what=f"the dialog '{title}'")

    def confirm_native_dialog(self, title):
        """Presses OK (the default button) of the program's GTK dialog."""
        env = self.desktop.env

        def focus():
            ids = subprocess.run(["xdotool", "search", "--name", f"^{title}$"], env=env, capture_output=True, text=True).stdout.split()
            if not ids:
                return False
            subprocess.run(["xdotool", "windowfocus", "--sync", ids[-1]], env=env, capture_output=True, timeout=10)
            subprocess.run(["xdotool", "key", "--clearmodifiers", "Return"], env=env, capture_output=True, timeout=10)
            return True

        wait_until(focus, timeout=20, what=f"the dialog '{title}'")

    def assign_two_sessions(self):
        """Morning photos to the Moda Kafe shoot, afternoon clips to the hotel shoot."""
        driver = self.desktop.driver
        self.click_text("Moda Kafe tanıtım çekimi", "the first shoot")
        headers = lambda: driver.execute("return [...document.querySelectorAll('[data-slot=session-header] button')].length;")
        wait_until(lambda: headers() == 2, what="two session headers")
        driver.execute("document.querySelectorAll('[data-slot=session-header] button')[0].click();")
        driver.click_when_ready(lambda: driver.find_xpath(button("Atama Ekle")), what="'Atama Ekle'")
        self.click_text("Bosphorus Otel drone çekimi", "the second shoot")
        driver.execute("document.querySelectorAll('[data-slot=session-header] button')[1].click();")

    def start(self, mode):
        driver = self.desktop.driver
        driver.click_when_ready(
            lambda: driver.find_xpath(f"//*[@data-slot='transfer-mode']/button[normalize-space(.)='{mode}']"),
            what=f"the mode '{mode}'")
        start = wait_until(lambda: driver.find("[data-slot=start-copy]:not([disabled])"), what="an enabled start button")
        text = driver.text_of(start)
        driver.click_when_ready(lambda: start, what="the start button")
        self.confirm_native_dialog("Kopyalama Onayı" if mode == "Kopyala" else "Taşıma Onayı")
        return text

    def wait_result(self, text, timeout=120):
        """The summary toast, then a page that copies no more."""
        driver = self.desktop.driver
        wait_until(lambda: text in driver.page_text(), timeout=timeout, what=f"'{text}'")
        wait_until(lambda: not driver.execute("return !!document.querySelector('[data-slot=cancel-copy]');"),
                   what="the copy to end")

    def comments(self):
        return [r["body"]["json"] for r in self.desktop.fake_requests() if r["path"] == "/api/rpc/tasks/addComment"]

    def reset_log(self):
        subprocess.run(["curl", "-fs", "-X", "POST", self.desktop.fake_server_url + "/__fake/reset"], capture_output=True)

    # --- the runs -----------------------------------------------------------------

    def test_copy_skip_and_move(self):
        desktop = self.desktop
        desktop.launch()
        driver = desktop.driver
        self.sign_in()
        self.use_settings()
        self.open_media_page()

        self.card.remount()
        self.assertEqual(self.card.fstype(), ("fuseblk", self.card.device))
        self.show_card(self.card)
        wait_until(lambda: self.file_rows() == 10, timeout=60, what="the card's ten files")
        self.assertTrue(self.listed_total().startswith("10 dosya"))
        self.assign_two_sessions()
        desktop.save_artifact("media-card.png", driver.screenshot_png())
        driver.execute("document.documentElement.classList.add('dark');")
        time.sleep(0.3)
        desktop.save_artifact("media-card-dark.png", driver.screenshot_png())
        driver.execute("document.documentElement.classList.remove('dark');")

        # 1. Copy: every file into its task folder, the card untouched, one note per task.
        self.reset_log()
        self.assertEqual(self.start("Kopyala"), "10 Dosyayı Kopyala")
        self.wait_result("10 dosya kopyalandı")
        desktop.save_artifact("media-copied.png", driver.screenshot_png())
        archived = files_under(self.archive)
        for assignment, (customer, names) in enumerate([("Moda Kafe", self.photos), ("Bosphorus Otel", self.clips)]):
            for name in names:
                paths = archived.get(name, [])
                self.assertEqual(len(paths), 1, f"{name} once in the archive")
                self.assertIn(os.path.join(self.archive, customer) + os.sep, paths[0])
                self.assertEqual(digest(paths[0]), self.hashes[name], f"{name} byte for byte")
                stem = os.path.splitext(name)[0]
                sidecar = f"{stem}.XMP" if name.endswith(".JPG") else f"{stem}M01.XML"
                beside = os.path.join(os.path.dirname(paths[0]), sidecar)
                self.assertTrue(os.path.exists(beside), f"{sidecar} beside {name}")
                self.assertEqual(digest(beside), self.hashes[sidecar])
        self.assertEqual(len(files_under(self.card.mount_point)), 20, "copy mode keeps every file on the card")
        notes = self.comments()
        self.assertEqual([n["taskId"] for n in notes], ["tsk_201", "tsk_202"])
        for note, count in zip(notes, (6, 4)):
            lines = note["comment"].split("\n")
            self.assertEqual(lines[0], "📂 Dosyalar kopyalandı")
            self.assertTrue(lines[1].startswith("Kaynak: ") and self.archive in lines[1], lines[1])
            self.assertTrue(lines[2].startswith(f"{count} dosya · "), lines[2])
            self.assertEqual(lines[-1], "Kopyalayan: Ayşe Yılmaz")
            self.assertNotIn("audience", note)

        # 2. The same copy again: everything is there already.
        self.reset_log()
        self.assign_two_sessions()
        self.start("Kopyala")
        self.wait_result("Tüm dosyalar zaten kopyalanmıştı (10 dosya)")
        self.assertEqual(files_under(self.archive).keys(), archived.keys())
        self.assertEqual(sum(len(p) for p in files_under(self.archive).values()), 20, "nothing written twice")

        # 3. Move to a third shoot: the card loses the files, the archive has them all.
        self.reset_log()
        self.click_text("Anadolu Lezzetleri menü fotoğrafları", "the third shoot")
        wait_until(lambda: driver.execute("return document.querySelectorAll('[data-slot=session-header] button').length") == 2,
                   what="the session headers")
        driver.execute("document.querySelectorAll('[data-slot=file-row]')[0].click();")
        driver.execute("const rows = document.querySelectorAll('[data-slot=file-row]'); rows[rows.length - 1].click();")
        self.assertEqual(self.start("Taşı"), "10 Dosyayı Taşı")
        self.wait_result("10 dosya taşındı")
        left = files_under(self.card.mount_point)
        self.assertEqual([n for n in left if n.endswith((".JPG", ".MP4"))], [], "the moved media left the card")
        moved = files_under(os.path.join(self.archive, "Anadolu Lezzetleri"))
        for name in self.photos + self.clips:
            self.assertEqual([digest(p) for p in moved.get(name, [])], [self.hashes[name]], f"{name} moved intact")
        self.assertEqual([n["taskId"] for n in self.comments()], ["tsk_203"])
        wait_until(lambda: "Bu diskte medya klasörü bulunamadı" in driver.page_text() or self.file_rows() == 0,
                   what="an empty list after the move")
        self.card.unmount()
        driver.close()

    def toasts(self):
        return self.desktop.driver.execute("return [...document.querySelectorAll('[data-sonner-toast]')].map((t) => t.innerText);")

    def wait_toast(self, start, timeout=60):
        """The text of the first toast whose text begins with `start`."""
        return wait_until(lambda: next((t for t in self.toasts() if t.startswith(start)), None), timeout=timeout,
                          what=f"the toast '{start}'")

    def relaunch_on_media_page(self, base_folder):
        desktop = self.desktop
        desktop.driver.close()
        desktop.launch()
        self.sign_in()
        driver = desktop.driver
        settings = driver.invoke("get_settings")["value"]
        settings.update({"base_folder": base_folder, "verify_source": True, "user_name": "Ayşe Yılmaz"})
        self.assertTrue(driver.invoke("save_settings", {"settings": settings})["ok"])
        driver.refresh()
        wait_until(lambda: driver.find_xpath("//*[@aria-label='Çıkış Yap']"), timeout=40, what="the frame after reload")
        self.open_media_page()

    def assign_everything_to_the_first_shoot(self, count, card=None):
        """With `card`, first makes it the source disk (it has just been put in)."""
        driver = self.desktop.driver
        if card is not None:
            self.show_card(card)
        wait_until(lambda: self.file_rows() == count, timeout=60, what=f"the card's {count} files")
        # a click on the shoot that is still selected from the last copy would only deselect it
        driver.execute("""const row = document.querySelector('[data-page=media] [data-slot=shoot-row]');
                          if (row.dataset.selected) row.click(); row.click();""")
        driver.execute("const rows = document.querySelectorAll('[data-slot=file-row]'); rows[0].click(); rows[rows.length - 1].click();")
        wait_until(lambda: driver.find("[data-slot=start-copy]:not([disabled])"), what="an enabled start button")

    def press_start(self, mode="Kopyala"):
        driver = self.desktop.driver
        driver.click_when_ready(
            lambda: driver.find_xpath(f"//*[@data-slot='transfer-mode']/button[normalize-space(.)='{mode}']"),
            what=f"the mode '{mode}'")
        driver.click_when_ready(lambda: driver.find("[data-slot=start-copy]:not([disabled])"), what="an enabled start button")

    def media_on_disk(self, folder):
        """Every file under `folder` by name, with its digest."""
        return {name: [digest(p) for p in paths] for name, paths in files_under(folder).items()}

    @unittest.skipIf(DISK_SKIP_REASON, f"no small destination disk here: {DISK_SKIP_REASON}")
    def test_full_destination(self):
        """A destination that fills up mid-copy: failed files are named, none is left under a camera's name,
        the free-space check then stops the next copy, and freeing space completes the archive."""
        disk = SmallDisk(os.path.join(self.work, "dest"), size_mb=40)
        self.addCleanup(disk.close)  # also when the card cannot be made
        card = CardImage(os.path.join(self.work, "fullcard"), label=card_label("DOLU"), size_mb=64)
        try:
            clips = [f"C{i + 1:04d}.MP4" for i in range(4)]
            for i, name in enumerate(clips):
                card.write(f"DCIM/101CLIP/{name}", os.urandom(3 << 20), AFTERNOON + i * 60)
                card.write(f"DCIM/101CLIP/{name[:-4]}M01.XML", f"<NonRealTimeMeta>{i}</NonRealTimeMeta>".encode(), AFTERNOON + i * 60)
            hashes = {name: digest(path) for name, paths in files_under(card.mount_point).items() for path in paths}
            archive = os.path.join(disk.mount_point, "Arşiv")
            os.makedirs(archive)
            self.relaunch_on_media_page(archive)
            reinsert(card)
            self.assign_everything_to_the_first_shoot(len(clips), card)

            # The check before the copy passes; the disk fills up while the confirmation is open.
            self.press_start()
            self.wait_native_dialog("Kopyalama Onayı")
            filler = disk.fill_leaving(4 << 20)
            self.confirm_native_dialog("Kopyalama Onayı")
            failed = self.wait_toast("1 dosya kopyalandı, 3 dosya başarısız", timeout=120)
            self.wait_result("başarısız")
            description = failed.split("\n", 1)[1]
            self.assertRegex(description, r"^Yazma hatası \(C0002\.MP4\): .*\(os error 28\) \(\+2 hata\)$")
            self.desktop.save_artifact("media-destination-full.png", self.desktop.driver.screenshot_png())
            written = self.media_on_disk(archive)
            self.assertEqual({n: d for n, d in written.items()}, {"C0001.MP4": [hashes["C0001.MP4"]], "C0001M01.XML": [hashes["C0001M01.XML"]]},
                             "only the verified copy stands in the archive: no partial or temporary file")
            self.assertEqual(len(files_under(card.mount_point)), 8, "the card keeps every file")

            # With the disk still full, the free-space check refuses before anything is asked or written.
            self.assign_everything_to_the_first_shoot(len(clips))
            self.press_start()
            refused = self.wait_toast("Hedef diskte yeterli alan yok")
            needed = math.ceil(4 * (3 << 20) * 1.1)
            self.assertRegex(refused.split("\n", 1)[1], rf"^Gerekli ~{re.escape(format_bytes(needed))}, mevcut [\d.]+ (B|KB|MB)\.$")
            self.assertEqual(self.media_on_disk(archive), written)

            # Space again: the copy completes, skipping the file already there.
            os.remove(filler)
            self.assign_everything_to_the_first_shoot(len(clips))
            self.press_start()
            self.confirm_native_dialog("Kopyalama Onayı")
            self.wait_toast("3 dosya kopyalandı", timeout=120)
            self.wait_toast("1 dosya zaten kopyalanmıştı, atlandı")
            self.wait_result("kopyalandı")
            self.assertEqual(self.media_on_disk(archive), {name: [h] for name, h in hashes.items()})
        finally:
            card.close()
            disk.close()

    def test_pulled_card(self):
        """The card pulled out in the middle of a copy: the copy is cancelled cleanly, the summary counts only
        the files that are really in the archive, and the page works again with the card put back."""
        card = CardImage(os.path.join(self.work, "pulled"), label=card_label("CEKIM"), size_mb=160)
        try:
            names = ["C0001.MP4"] + [f"C{i + 2:04d}.MP4" for i in range(4)]
            for i, name in enumerate(names):
                # a small first file, so the copy is surely busy with a big one when the card goes
                card.write(f"DCIM/101CLIP/{name}", os.urandom((256 << 10) if i == 0 else (24 << 20)), AFTERNOON + i * 60)
            hashes = {name: digest(os.path.join(card.mount_point, "DCIM", "101CLIP", name)) for name in names}
            archive = os.path.join(self.work, "Arşiv-çekilen")
            os.makedirs(archive)
            self.relaunch_on_media_page(archive)
            reinsert(card)
            self.assign_everything_to_the_first_shoot(len(names), card)
            # the name the program shows for the card (its label where the desktop publishes one)
            volumes = self.desktop.driver.invoke("list_volumes")["value"]
            card_name = next(v["name"] for v in volumes if v["path"] == card.mount_point)
            self.press_start()
            self.confirm_native_dialog("Kopyalama Onayı")

            # As soon as the first file stands in the archive the card goes: the desktop takes its mount
            # away (a file the program has open there stays open, as on a lazy unmount) and the card answers
            # no more. When the program has no file open there at that moment, the filesystem ends with the
            # unmount and its daemon with it: the next files then fail at once, and the copy may answer
            # before the program's volume watch, which looks every 2 s, sees the card go. Either way the
            # page tells of a card pulled during the transfer.
            wait_until(lambda: "C0001.MP4" in files_under(archive), timeout=60, interval=0.01, what="the first copied file")
            daemon = card.daemon()
            self.assertIsNotNone(daemon, "the card's FUSE process")
            gone = subprocess.run(["umount", "-l", card.mount_point], capture_output=True, text=True, timeout=30)
            signal_if_running(daemon, signal.SIGSTOP)
            try:
                self.assertEqual(gone.returncode, 0, gone.stderr)
                self.wait_toast(f"Disk aktarım sırasında çıkarıldı: {card_name}")
            finally:
                # A stopped FUSE daemon hangs everything that touches its
                # filesystem (sync among them) until it is gone.
                signal_if_running(daemon, signal.SIGKILL)
            summary = self.wait_toast("İptal edildi · ", timeout=120)
            self.wait_result("İptal edildi")
            # two frames, so the toasts are drawn
            self.desktop.driver.execute_async("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(1)));")
            self.desktop.save_artifact("media-card-pulled.png", self.desktop.driver.screenshot_png())

            print(f"\n[media] pulled card: {summary!r}", flush=True)
            counts = re.fullmatch(r"İptal edildi · (\d+) dosya kopyalandı(?:, (\d+) dosya aktarılmadı)?(?:, (\d+) dosya başarısız)?",
                                  summary.strip())
            self.assertIsNotNone(counts, summary)
            written, not_reached, failed = (int(n or 0) for n in counts.groups())
            self.assertEqual(written + not_reached + failed, len(names), summary)
            in_archive = self.media_on_disk(archive)
            self.assertEqual(len(in_archive), written, f"the summary counts what the archive holds: {summary}, {in_archive}")
            for name, digests in in_archive.items():
                self.assertEqual(digests, [hashes[name]], f"{name} copied whole")
            self.assertFalse([t for t in self.toasts() if t.startswith(f"Disk çıkarıldı: {card_name}")],
                             "no second alarm for the pulled card")
            self.assertEqual(self.file_rows(), 0, "the page was reset")

            # The card back in: it is offered again and the copy finishes the archive.
            card.remount()
            self.assign_everything_to_the_first_shoot(len(names), card)
            self.press_start()
            self.confirm_native_dialog("Kopyalama Onayı")
            self.wait_toast(f"{len(names) - written} dosya kopyalandı", timeout=120)
            self.wait_result("kopyalandı")
            self.assertEqual(self.media_on_disk(archive), {name: [h] for name, h in hashes.items()})
        finally:
            card.close()

    def test_responsiveness_big_card_and_many_files(self):
        """Prints how often progress came during a big copy and how the page kept up."""
        desktop = self.desktop
        desktop.driver.close()
        desktop.launch()
        driver = desktop.driver
        self.sign_in()
        self.use_settings()
        self.open_media_page()

        big = CardImage(os.path.join(self.work, "big"), label=card_label("BIG"), size_mb=BIG_CARD_MB + 256)
        try:
            chunk = os.urandom(1 << 20)
            per_file = 256
            made = time.monotonic()
            for i in range(BIG_CARD_MB // per_file):
                path = os.path.join(big.mount_point, "PRIVATE", "M4ROOT", "CLIP", f"C{i + 1:04d}.MP4")
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "wb") as f:
                    for _ in range(per_file):
                        f.write(chunk)
            print(f"\n[media] big card: {BIG_CARD_MB} MiB written in {time.monotonic() - made:.1f} s", flush=True)
            reinsert(big)
            self.show_card(big)
            wait_until(lambda: self.file_rows() == BIG_CARD_MB // per_file, timeout=60, what="the big card's files")
            driver.execute("document.querySelector('[data-slot=shoot-row]').click();")
            driver.execute("const rows = document.querySelectorAll('[data-slot=file-row]'); rows[0].click(); rows[rows.length - 1].click();")
            driver.execute(PROBE)
            began = time.monotonic()
            self.start("Kopyala")
            wait_until(lambda: driver.find("[data-slot=copy-progress]"), timeout=60, what="progress")
            answers = []
            screenshot_taken = False
            while not driver.execute("return !!document.querySelector('[data-slot=start-copy]');"):
                sent = time.monotonic()
                driver.execute("return document.querySelector('[data-slot=copy-progress]') ? 1 : 0;")
                answers.append((time.monotonic() - sent) * 1000)
                if not screenshot_taken and driver.execute(
                        "const p = window.__probe.progress; return p.length ? p[p.length - 1][1] : 0;") > 30:
                    desktop.save_artifact("media-copying.png", driver.screenshot_png())
                    screenshot_taken = True
                time.sleep(0.25)
            took = time.monotonic() - began
            probe = driver.execute("window.__probe.running = false; return window.__probe;")
            times = [p[0] for p in probe["progress"]]
            gaps = [b - a for a, b in zip(times, times[1:])]
            frames = probe["frames"][1:]
            print(f"[media] copy of {BIG_CARD_MB} MiB with double verification: {took:.1f} s, "
                  f"{len(times)} progress events, gap median {statistics.median(gaps):.0f} ms, "
                  f"95th {sorted(gaps)[int(len(gaps) * 0.95)]:.0f} ms, max {max(gaps):.0f} ms; "
                  f"frame gap median {statistics.median(frames):.0f} ms, max {max(frames):.0f} ms; "
                  f"script round trip median {statistics.median(answers):.0f} ms, max {max(answers):.0f} ms",
                  flush=True)
            self.assertTrue(screenshot_taken, "a screenshot during the copy")
            self.assertGreater(len(times), 10)
        finally:
            big.close()

        many = CardImage(os.path.join(self.work, "many"), label=card_label("MANY"), size_mb=512)
        try:
            made = time.monotonic()
            for i in range(MANY_FILES):
                many.write(f"DCIM/{100 + i // 999}CANON/IMG_{i + 1:05d}.JPG", b"\xff\xd8" + os.urandom(510), MORNING + i * 5)
            print(f"[media] {MANY_FILES} files written in {time.monotonic() - made:.1f} s", flush=True)
            reinsert(many)
            self.show_card(many)
            wait_until(lambda: (self.listed_total() or "").startswith(f"{MANY_FILES} dosya"), timeout=120, what="the long list")
            rendered = self.file_rows()
            scroll = driver.execute_async("""
                const done = arguments[arguments.length - 1];
                const box = document.querySelector('[data-slot=file-list-scroll]');
                const gaps = []; const began = performance.now(); let last = began; let steps = 0;
                const step = (now) => {
                  gaps.push(now - last); last = now;
                  box.scrollTop += box.clientHeight;
                  // at most 120 pages or 15 s, inside the driver's script timeout
                  if (++steps < 120 && now - began < 15000 && box.scrollTop + box.clientHeight < box.scrollHeight) requestAnimationFrame(step);
                  else done({gaps, rows: document.querySelectorAll('[data-slot=file-row]').length, top: box.scrollTop});
                };
                requestAnimationFrame(step);
            """)
            gaps = scroll["gaps"][1:]
            print(f"[media] {MANY_FILES} files listed: {rendered} rows in the document; scrolling a page a frame: "
                  f"frame gap median {statistics.median(gaps):.0f} ms, max {max(gaps):.0f} ms, {scroll['rows']} rows after",
                  flush=True)
            desktop.save_artifact("media-many-files.png", driver.screenshot_png())
            self.assertLess(rendered, 200, "only the visible rows are in the document")
        finally:
            many.close()

    def test_zoom_two_with_a_card_and_two_assignments(self):
        """At the largest zoom, in the default and the smallest window, the page with a card's files and two
        assignments neither scrolls sideways nor spills out of or cuts its panes."""
        card = CardImage(os.path.join(self.work, "zoom"), label=card_label("ZOOM"), size_mb=32)
        driver = self.desktop.driver
        try:
            for i in range(4):
                card.write(f"DCIM/100CANON/IMG_{i + 1:04d}.JPG", os.urandom(20_000), MORNING + i * 30)
            for i in range(3):
                card.write(f"DCIM/101CLIP/C{i + 1:04d}.MP4", os.urandom(50_000), AFTERNOON + i * 60)
            card.unmount()
            self.relaunch_on_media_page(self.archive)
            driver = self.desktop.driver
            card.remount()
            self.show_card(card)
            wait_until(lambda: self.file_rows() == 7, timeout=60, what="the card's seven files")
            self.assign_two_sessions()
            for _ in range(12):
                driver.invoke("plugin:event|emit", {"event": "menu://zoom-in", "payload": None})
            wait_until(lambda: driver.execute("return document.documentElement.style.zoom;") == "2", what="zoom 2")
            faults = []
            for size_name, (width, height) in SIZES.items():
                driver.invoke("plugin:window|set_size", {"label": "main", "width": width, "height": height})
                wait_until(lambda: driver.execute("return [window.innerWidth, window.innerHeight];") == [width, height],
                           what=f"the window at {width} x {height}")
                driver.execute_async(SETTLED)
                found = driver.execute(LAYOUT_FAULTS, "media")
                if found:
                    faults.append(f"{size_name}: " + " | ".join(found))
                # The disk's toast would cover the panes in the shots.
                driver.execute("document.querySelectorAll('[data-sonner-toaster]').forEach((t) => t.style.visibility = 'hidden'); return true;")
                for theme in (("light", "dark") if BOTH_THEMES else ("light",)):
                    driver.execute("document.documentElement.classList.toggle('dark', arguments[0]); return true;", theme == "dark")
                    # Stacked, the panes scroll in the page's own column: a shot for each of its screens.
                    for step in range(16):
                        driver.execute_async(SETTLED)
                        self.desktop.save_artifact(f"zoom2-media-card-{size_name}-{theme}-{step}.png", driver.screenshot_png())
                        if not driver.execute(SCROLL_COLUMN_ON):
                            break
                    driver.execute("document.querySelector('[data-slot=media-ingest-page] > div:nth-child(2)').scrollTop = 0; return true;")
                driver.execute("document.documentElement.classList.remove('dark'); return true;")
            self.assertEqual(faults, [], "the media page with a card at zoom 2")
        finally:
            try:
                driver.invoke("plugin:event|emit", {"event": "menu://zoom-reset", "payload": None})
                driver.invoke("plugin:window|set_size", {"label": "main", "width": 1100, "height": 750})
            except Exception:
                pass
            card.close()


if __name__ == "__main__":
    unittest.main()
