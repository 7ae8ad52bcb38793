"""The work screens end to end: the tasks page with a few hundred tasks, a task
opened from a deep link given on a second launch, its status, timer and
comments, a review decision, and the dashboard's counters afterwards, all
checked against what the fake server received and holds."""

import json
import time
import unittest
import urllib.request
from datetime import datetime
from zoneinfo import ZoneInfo

from harness import DesktopTestCase, wait_until

ISTANBUL = ZoneInfo("Europe/Istanbul")
SIGN_OUT = "//*[@aria-label='Çıkış Yap']"
SIGN_IN_BUTTON = "//button[normalize-space(.)='Tarayıcıda Giriş Yap']"
ENTER = "\ue007"

# Every page stays mounted; task titles also stand on the dashboard, so every
# look is scoped to one page.
TASKS = "//*[@data-page='tasks']"
DASHBOARD = "//*[@data-page='dashboard']"


def _epoch(iso):
    return datetime.fromisoformat(iso.replace("Z", "+00:00")).timestamp()


def in_tasks(xpath):
    return TASKS + xpath


def button(text):
    return f"//button[normalize-space(.)='{text}']"


# Clicks the sidebar entry and resolves once the list's rows are painted: two
# animation frames after they are in the page.
TIME_LIST_PAINT = """
const [entryXpath, rows, done] = arguments;
const find = (x) => document.evaluate(x, document, null, 9, null).singleNodeValue;
const start = performance.now();
find(entryXpath).click();
const poll = () => {
  if (document.querySelectorAll("[data-page='tasks'] [data-slot=task-row]").length >= rows) {
    requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - start)));
  } else {
    requestAnimationFrame(poll);
  }
};
poll();
"""


class WorkScreensTest(DesktopTestCase):
    fake_server = True

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.desktop.install_default_browser()

    # --- the fake server ----------------------------------------------------------

    def fake(self, path, method="GET"):
        request = urllib.request.Request(self.desktop.fake_server_url + path, method=method)
        with urllib.request.urlopen(request, timeout=5) as response:
            return json.loads(response.read() or b"null")

    def stored_task(self, task_id):
        return next(task for task in self.fake("/__fake/tasks") if task["id"] == task_id)

    def counters_in_store(self):
        """What the dashboard should count for Ayşe, from the store as it is now:
        active tasks, tasks done on the Istanbul day, active tasks past their date."""
        now = time.time()
        today = datetime.now(ISTANBUL).date()
        mine = [task for task in self.fake("/__fake/tasks") if task["assignedTo"] == "usr_ayse"]
        active = [task for task in mine if task["status"] not in ("done", "cancelled", "transferred")]
        done_today = [task for task in mine if task["status"] == "done" and task["completedAt"]
                      and datetime.fromtimestamp(_epoch(task["completedAt"]), ISTANBUL).date() == today]
        overdue = [task for task in active if task["dueDate"] and _epoch(task["dueDate"]) < now]
        return [len(active), len(done_today), len(overdue)]

    def dashboard_matches_store(self):
        try:
            return wait_until(lambda: (lambda shown: shown if shown == self.counters_in_store() else None)(self.counters()),
                              what="the dashboard's counters to match the store")
        except AssertionError:
            self.assertEqual(self.counters(), self.counters_in_store(), "the dashboard's counters")

    def sent(self, procedure):
        """The inputs of every call of a task procedure, in order."""
        return [entry["body"]["json"] for entry in self.desktop.fake_requests()
                if entry["path"] == f"/api/rpc/tasks/{procedure}" and entry["method"] == "POST"]

    # --- driving the program ------------------------------------------------------

    def send_keys(self, element, text):
        driver = self.desktop.driver
        driver.request("POST", driver.s(f"/element/{element}/value"), {"text": text})

    def type_text(self, element, text):
        """Types into a field and waits until the page holds all of it."""
        self.send_keys(element, text)
        driver = self.desktop.driver
        wait_until(lambda: driver.execute("return arguments[0].value;", {"element-6066-11e4-a52e-4f735466cecf": element}) == text,
                   what=f"the field to hold {text!r}")

    def wait_xpath(self, xpath, what=None, timeout=20):
        driver = self.desktop.driver
        return wait_until(lambda: driver.find_xpath(xpath), timeout=timeout, what=what or xpath)

    def click(self, xpath, what=None):
        self.desktop.driver.click(self.wait_xpath(xpath, what))

    def sign_in(self):
        driver = self.desktop.driver
        probe = (f"const find = (x) => document.evaluate(x, document, null, 9, null).singleNodeValue;"
                 f"return find(\"{SIGN_OUT}\") ? 'in' : find(\"{SIGN_IN_BUTTON}\") ? 'out' : null;")
        if wait_until(lambda: driver.execute(probe), timeout=40, what="the sign-in screen or the frame") == "out":
            driver.click(driver.find_xpath(SIGN_IN_BUTTON))
        # The credential store is the whole test session's: later suites start signed out.
        self.addCleanup(self.sign_out)
        self.wait_xpath(SIGN_OUT, "the signed-in frame", timeout=40)

    def sign_out(self):
        driver = self.desktop.driver
        try:
            driver.execute("localStorage.removeItem('theme'); document.documentElement.classList.remove('dark'); return true;")
            driver.click(driver.find_xpath(SIGN_OUT))
            wait_until(lambda: self.desktop.secret("auth_token") is None, timeout=20, what="the tokens to be removed")
        except Exception:
            pass

    def screenshots(self, name):
        """The screen as it is, in the light and the dark theme."""
        driver = self.desktop.driver
        for theme in ("light", "dark"):
            driver.execute_async(
                "const [dark, done] = arguments;"
                "document.documentElement.classList.toggle('dark', dark);"
                "requestAnimationFrame(() => requestAnimationFrame(() => done(true)));", theme == "dark")
            self.desktop.save_artifact(f"work-{name}-{theme}.png", driver.screenshot_png())
        driver.execute("document.documentElement.classList.remove('dark'); return true;")

    def counters(self):
        """The dashboard's three numbers, once they are shown."""
        driver = self.desktop.driver
        read = ("return [...document.querySelectorAll(\"[data-page='dashboard'] [data-slot=dashboard-counter]\")]"
                ".map(card => { const v = card.querySelector('[data-slot=counter-value]'); return v ? Number(v.textContent) : null; });")
        return wait_until(lambda: (lambda values: values if len(values) == 3 and None not in values else None)(driver.execute(read)),
                          what="the dashboard counters")

    def open_page(self, label, marker):
        self.click(f"//*[@aria-label='{label}' or normalize-space(.)='{label}']", f"the {label} entry")
        self.wait_xpath(marker, f"the {label} page")

    def deep_link(self, link, title):
        second = self.desktop.run_program([link])
        self.assertEqual(second.returncode, 0, second.stderr.decode(errors="replace"))
        return self.wait_xpath(in_tasks(f"//*[@data-slot='task-detail']//h1[normalize-space(.)='{title}']"),
                               f"the task opened by {link}")

    def status_shown(self):
        return self.desktop.driver.execute(
            "const b = document.querySelector(\"[data-page='tasks'] [data-slot=task-detail] [data-slot=task-status]\");"
            "return b ? b.dataset.status : null;")

    def press_and_wait_status(self, label, status):
        self.click(in_tasks(button(label)), f"the button {label}")
        wait_until(lambda: self.status_shown() == status and self.stored_task(self.task_id)["status"] == status,
                   what=f"the status {status}")

    # --- the scenario ---------------------------------------------------------------

    def test_tasks_detail_review_and_dashboard(self):
        desktop = self.desktop
        desktop.launch()
        driver = desktop.driver
        self.sign_in()

        # The dashboard first: what the counters say before anything changes.
        active_before, done_before, _ = self.dashboard_matches_store()
        self.assertGreater(active_before, 100, "the store holds a few hundred tasks")
        desktop.save_artifact("work-dashboard-before.png", driver.screenshot_png())

        # The tasks page: timed from the click to the painted list.
        elapsed = driver.execute_async(TIME_LIST_PAINT, "//*[@aria-label='Görevler' or normalize-space(.)='Görevler']", 20)
        print(f"\ntasks page: {active_before} active tasks, first page painted {elapsed:.0f} ms after choosing the page", flush=True)
        rows = driver.execute("return [...document.querySelectorAll(\"[data-page='tasks'] [data-slot=task-row]\")].map(r => r.dataset.taskId);")
        self.assertEqual(len(rows), 20)
        self.assertIn({"status": "all", "page": 1, "limit": 20}, self.sent("list"))
        self.wait_xpath(in_tasks(f"//*[normalize-space(.)='Toplam {active_before} görev · 1-20 arası gösteriliyor']"), "the pager")
        self.screenshots("list")

        # Page 2, then back to the first.
        self.click(in_tasks("//button[@aria-label='Sayfa 2']"))
        wait_until(lambda: driver.execute(
            "return document.querySelector(\"[data-page='tasks'] [data-slot=task-row]\").dataset.taskId;") not in rows,
            what="the second page")
        self.assertIn({"status": "all", "page": 2, "limit": 20}, self.sent("list"))

        # A deep link on a second launch opens the planned shoot, also from another page.
        self.open_page("Kontrol Paneli", DASHBOARD + "//*[@data-slot='dashboard-counter']")
        self.task_id = "tsk_205"
        self.deep_link("mirvane:dashboard/tasks/tsk_205", "Kadıköy sokak röportajları")
        self.wait_xpath(in_tasks("//*[@data-slot='drone-verdict' and @data-score='riskli']"), "the weather snapshot")
        self.screenshots("detail")

        # Back, and the same link again: the shell forgot the first, so it opens again.
        self.click(in_tasks("//button[@aria-label='Görev listesine dön']"))
        self.wait_xpath(in_tasks("//*[@data-slot='task-row']"), "the list again")
        self.deep_link("mirvane://open/dashboard/tasks/tsk_205", "Kadıköy sokak röportajları")

        # The timer: start, see it run, stop.
        self.click(in_tasks(button("Sayaç Başlat")))
        self.wait_xpath(in_tasks("//*[@data-slot='running-timer']"), "the running timer")
        running = wait_until(lambda: [log for log in self.stored_task("tsk_205")["timeLogs"] if log["isRunning"]],
                             what="a running time log")
        self.assertEqual([(log["userId"], log["minutes"]) for log in running], [("usr_ayse", None)])
        self.assertEqual(self.sent("startTimer"), [{"taskId": "tsk_205"}])
        first = driver.execute("return document.querySelector(\"[data-page='tasks'] [data-slot=running-timer]\").textContent;")
        wait_until(lambda: driver.execute(
            "return document.querySelector(\"[data-page='tasks'] [data-slot=running-timer]\").textContent;") != first,
            timeout=10, what="the timer to count")
        self.click(in_tasks(button("Durdur")))
        self.wait_xpath(in_tasks(button("Sayaç Başlat")), "the timer stopped")
        self.assertEqual(self.sent("stopTimer"), [{"logId": running[0]["id"]}])
        stopped = next(log for log in self.stored_task("tsk_205")["timeLogs"] if log["id"] == running[0]["id"])
        self.assertEqual((stopped["isRunning"], stopped["minutes"]), (False, 0))

        # A comment, sent with Enter.
        box = self.wait_xpath(in_tasks("//textarea[@aria-label='Yorum yazın']"))
        self.type_text(box, "  Röportaj soruları hazır  ")
        self.send_keys(box, ENTER)
        self.wait_xpath(in_tasks("//*[@data-slot='task-comment']//p[normalize-space(.)='Röportaj soruları hazır']"), "the comment")
        self.assertEqual(self.sent("addComment"), [{"taskId": "tsk_205", "comment": "Röportaj soruları hazır", "audience": "internal"}])
        self.assertEqual([(c["comment"], c["audience"], c["userName"]) for c in self.stored_task("tsk_205")["comments"]],
                         [("Röportaj soruları hazır", "internal", "Ayşe Yılmaz")])
        self.assertEqual(driver.execute("return document.querySelector(\"[data-page='tasks'] textarea\").value;"), "")

        # The shoot's flow to its end, one status change at a time.
        self.press_and_wait_status("Çekime Başla", "shooting")
        self.press_and_wait_status("Çekildi", "wrapped")
        self.press_and_wait_status("Aktarıldı olarak işaretle", "transferred")
        self.press_and_wait_status("Tamamla", "done")
        self.assertEqual(self.sent("updateStatus"), [
            {"id": "tsk_205", "status": "shooting"},
            {"id": "tsk_205", "status": "wrapped"},
            {"id": "tsk_205", "status": "transferred"},
        ])
        self.assertEqual(self.sent("complete"), [{"id": "tsk_205"}])
        # Done: no flow buttons and no timer button any more.
        self.assertIsNone(driver.execute("return document.querySelector(\"[data-page='tasks'] [data-slot=task-action-bar]\");"))

        # A review decision on the hotel's press release, which Ayşe's project lead role lets her take.
        self.task_id = "tsk_103"
        self.deep_link("mirvane:dashboard/tasks/tsk_103", "Otel sezon açılışı basın bülteni")
        self.click(in_tasks(button("Karar Ver")))
        dialog = "//*[@role='dialog']"
        self.wait_xpath(dialog + "//h2[normalize-space(.)='İç Onay']", "the decision dialog")
        self.click(dialog + "//label[.//*[normalize-space(.)='Müşteri zaten onayladı']]")
        self.click(dialog + "//button[starts-with(normalize-space(.), '4 ')]")
        self.click(dialog + "//button[@role='combobox']", "the channel select")
        self.click("//*[@role='option'][normalize-space(.)='Telefon']", "the phone channel")
        # The list closes and gives the focus back to its trigger before the note is typed.
        wait_until(lambda: driver.execute(
            "return !document.querySelector('[role=listbox]') && document.activeElement.getAttribute('role') === 'combobox';"),
            what="the channel list to close")
        note = self.wait_xpath(dialog + "//textarea[@placeholder='Müşterinin onayını nasıl ve ne zaman verdiğini not edin']")
        self.type_text(note, "Pazartesi telefonda onayladı")
        self.wait_xpath(dialog + "//button[normalize-space(.)='Onayla' and not(@disabled)]", "the enabled send button")
        self.screenshots("decision-dialog")
        self.click(dialog + button("Onayla"))
        wait_until(lambda: driver.execute("return document.querySelector(\"[role=dialog]\") === null;"), what="the dialog to close")
        wait_until(lambda: self.status_shown() == "approved", what="the approved status on the detail")

        decision = {"id": "tsk_103", "versionId": "ver_9", "qualityScore": 4,
                    "exit": {"kind": "customer_already_approved", "evidence": {"channel": "phone", "note": "Pazartesi telefonda onayladı"}}}
        self.assertEqual(self.sent("decideInternalReview"), [decision])
        stored = self.stored_task("tsk_103")
        self.assertEqual(stored["status"], "approved")
        self.assertEqual([(r["procedure"], r["input"], r["by"]) for r in stored["reviews"]],
                         [("decideInternalReview", decision, "usr_ayse")])

        # A task with time logs and files: how they look.
        self.deep_link("mirvane:dashboard/tasks/tsk_101", "Kadıköy çekimi ekipman listesi")
        self.wait_xpath(in_tasks("//*[@data-slot='task-files']//*[normalize-space(.)='İşlenemedi']"), "the files")
        driver.execute("document.querySelector(\"[data-page='tasks'] [data-slot=task-time]\").scrollIntoView(); return true;")
        self.screenshots("detail-files")

        # The dashboard: the finished shoot left the active tasks at once; the
        # statistics, cached for a minute, follow when the cache is refreshed on resume.
        self.open_page("Kontrol Paneli", DASHBOARD + "//*[@data-slot='dashboard-counter']")
        wait_until(lambda: self.counters()[0] == active_before - 1, what="one active task fewer")
        driver.invoke("plugin:event|emit", {"event": "app-resumed", "payload": None})
        shown = self.dashboard_matches_store()
        self.assertEqual(shown[:2], [active_before - 1, done_before + 1])
        self.screenshots("dashboard")


if __name__ == "__main__":
    unittest.main()
