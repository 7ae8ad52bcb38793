"""The information screens in the real program against the fake server: the
briefings read from the test's home folder, the assistant's streamed answers,
the WhatsApp inbox, the weather verdicts, the knowledge base and the feedback
dialog. Each page is photographed in the light and the dark theme."""

import datetime
import json
import os
import stat
import subprocess
import time
import unittest
from zoneinfo import ZoneInfo

from harness import ARTIFACTS, Desktop, DesktopTestCase, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
SIGN_IN_BUTTON = "//button[contains(normalize-space(.), 'Tarayıcıda Giriş Yap')]"
SIGN_OUT = "//*[@aria-label='Çıkış Yap']"
ESCAPE, ENTER = "\ue00c", "\ue007"

# The briefing tree in the home folder: what the listing takes, what it leaves out.
HOSTILE_MARKDOWN = (
    "# Sabah finans özeti\n\n"
    "| Kalem | Tutar |\n|---|---|\n| Tahsilat | ₺84.500 |\n| Gider | ₺31.200 |\n\n"
    "- [x] Faturalar kesildi\n- [ ] Bordro onayı\n\n"
    "<script>document.title='owned'</script>\n\n"
    "Gömülü: <img src=x onerror=\"document.title='owned'\"> ve [kötü bağlantı](javascript:document.title='owned') "
    "ile [aylık rapor](https://www.orvesta.test/rapor/aralik).\n"
)
BRIEFINGS = {
    "finance-2026-12-15.md": HOSTILE_MARKDOWN.encode(),
    "team-2026-12-14.md": "# Ekip\n\nBugün **3 çekim** tamamlandı.\n".encode(),
    "ops/2026-12-13.md": "# Haftalık\n\nHafta sakin geçti.\n".encode(),
    "sentry-2026-12-10.md": b"# Rapor\n\n\xff\xfe bozuk bayt\n",
    "2026-11/Moda Kafe.md": "# Moda Kafe\n\nKasım ayında 4 teslim.\n".encode(),
    "kb-freshness.md": "# Tazelik\n\n12 makale güncel.\n".encode(),
    # none of these is listed
    "notes.txt": b"not markdown",
    "LOUD.MD": b"# capitals",
    "arsiv/eski-2026-01-01.md": b"# old",
}
# Titles in the order the native side sorts them: date descending, undated last.
LISTED = [
    ("finance-2026-12-15.md", "Sabah Finans Brifingi"),
    ("team-2026-12-14.md", "Akşam Ekip Brifingi"),
    ("ops/2026-12-13.md", "Haftalık Özet"),
    ("sentry-2026-12-10.md", "Sentry Sabah Raporu"),
    ("2026-11/Moda Kafe.md", "Aylık Müşteri Raporu — Moda Kafe"),
    ("kb-freshness.md", "Bilgi Bankası Tazelik Raporu"),
]

# Clicks every link of the page that the test names; records what reached the system opener.
RECORDING_BROWSER = """#!/bin/sh
# The test desktop's web browser: records every address it is given; the sign-in
# page of the local fake server is really loaded, so the sign-in completes.
printf '%s\\n' "$1" >> "{log}"
case "$1" in
  http://127.0.0.1:*) exec "{browser}" "$1" ;;
esac
exit 0
"""

# Notes what the assistant's answer showed while it streamed: the stored text
# replaces it once the stream ends, so the probe watches every change.
CHAT_PROBE = """
const probe = window.__chatProbe = {reasoning: false, chips: new Set(), sources: [], texts: [], timeline: []};
const seen = () => {
  const answers = document.querySelectorAll('[data-page=ai] [data-slot=chat-message][data-role=assistant]');
  const last = answers[answers.length - 1];
  const state = [answers.length, !!document.querySelector('[data-page=ai] button[aria-label=Durdur]'), !!last?.querySelector('[data-slot=chat-sources]')].join(',');
  if (probe.timeline[probe.timeline.length - 1]?.[1] !== state) probe.timeline.push([Math.round(performance.now()), state]);
  if (!last) return;
  if (last.querySelector('details summary')?.textContent === 'Düşünme süreci') probe.reasoning = true;
  for (const chip of last.querySelectorAll('[data-slot=tool-chip]')) probe.chips.add(chip.textContent);
  const sources = last.querySelector('[data-slot=chat-sources]');
  if (sources) probe.sourcesSeen = sources.innerHTML;
  if (sources) probe.sources = [...sources.querySelectorAll('a')].map((a) => [a.textContent, a.getAttribute('href')]);
  const text = last.querySelector('[data-slot=markdown]')?.textContent ?? '';
  if (probe.texts[probe.texts.length - 1] !== text) probe.texts.push(text);
};
probe.observer = new MutationObserver(seen);
probe.observer.observe(document.querySelector('[data-page=ai]'), {subtree: true, childList: true, characterData: true, attributes: true});
"""
READ_CHAT_PROBE = """
const p = window.__chatProbe; p.observer.disconnect();
return {reasoning: p.reasoning, chips: [...p.chips], sources: p.sources, texts: p.texts, html: p.sourcesSeen || null, timeline: p.timeline};
"""


def xpath_literal(text):
    if "'" not in text:
        return f"'{text}'"
    return "concat('" + "', \"'\", '".join(text.split("'")) + "')"


class InfoScreensTest(DesktopTestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop(cls.__name__, fake_server=False)
        desktop = cls.desktop
        # The briefings page is the owner's.
        desktop.env["FAKE_OWNER"] = "1"
        desktop.start_fake_server()
        cls.opened_log = os.path.join(desktop.home, "opened-urls.log")
        cls.install_recording_browser()
        cls.root = os.path.join(desktop.home, "mirvane-digest")
        for relative, data in BRIEFINGS.items():
            path = os.path.join(cls.root, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
        cls.outside = os.path.join(desktop.home, "gizli.md")
        with open(cls.outside, "w") as f:
            f.write("# Kökün dışında\n")
        os.symlink(cls.outside, os.path.join(cls.root, "arsiv", "disari.md"))
        desktop.launch()
        cls.sign_in()

    @classmethod
    def tearDownClass(cls):
        # The credential store is the whole test session's: later suites start signed out.
        driver = cls.desktop.driver
        try:
            driver.execute("localStorage.removeItem('theme'); return true;")
            driver.click(driver.find_xpath(SIGN_OUT))
            wait_until(lambda: cls.desktop.secret("auth_token") is None, timeout=20, what="the tokens to be removed")
        except Exception:
            pass
        super().tearDownClass()

    @classmethod
    def install_recording_browser(cls):
        env = cls.desktop.env
        script = os.path.join(cls.desktop.home, "recording-browser")
        with open(script, "w") as f:
            f.write(RECORDING_BROWSER.format(log=cls.opened_log, browser=os.path.join(HERE, "headless-browser")))
        os.chmod(script, os.stat(script).st_mode | stat.S_IXUSR)
        apps = os.path.join(env["XDG_DATA_HOME"], "applications")
        os.makedirs(apps, exist_ok=True)
        with open(os.path.join(apps, "orv-recording-browser.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Recording browser\n"
                    f"Exec={script} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n")
        os.makedirs(env["XDG_CONFIG_HOME"], exist_ok=True)
        with open(os.path.join(env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\nx-scheme-handler/http=orv-recording-browser.desktop\n"
                    "x-scheme-handler/https=orv-recording-browser.desktop\n")

    @classmethod
    def sign_in(cls):
        driver = cls.desktop.driver
        probe = (f"const find = (x) => document.evaluate(x, document, null, 9, null).singleNodeValue;"
                 f"return find(\"{SIGN_OUT}\") ? 'in' : find(\"{SIGN_IN_BUTTON}\") ? 'out' : null;")
        if wait_until(lambda: driver.execute(probe), timeout=40, what="the sign-in screen or the frame") == "out":
            driver.click(driver.find_xpath(SIGN_IN_BUTTON))
        wait_until(lambda: driver.find_xpath(SIGN_OUT), timeout=40, what="the signed-in frame")
        settings = driver.invoke("get_settings")["value"]
        settings.update({"user_name": "Ayşe Yılmaz"})
        assert driver.invoke("save_settings", {"settings": settings})["ok"]
        driver.execute("location.reload();")
        wait_until(lambda: driver.find_xpath(SIGN_OUT), timeout=40, what="the frame after reload")

    def setUp(self):
        # A dialog left open by an earlier test would cover the sidebar.
        if self.driver.execute("return !!document.querySelector('[role=dialog]');"):
            self.press(ESCAPE)
            wait_until(lambda: not self.driver.execute("return !!document.querySelector('[role=dialog]');"),
                       what="the dialog left open to close")

    # --- helpers ------------------------------------------------------------------

    @property
    def driver(self):
        return self.desktop.driver

    def click_when_ready(self, xpath, what=None):
        """Finds and clicks afresh until a click lands: the page may re-render the element meanwhile."""
        def attempt():
            self.driver.click(self.driver.find_xpath(xpath))
            return True
        wait_until(attempt, what=what or xpath)

    def go(self, label):
        # an entry with a count reads "WhatsApp (2)"
        name = xpath_literal(label)
        label_of = "*[@data-slot='sidebar-entry-label']"
        self.click_when_ready(f"//*[@data-slot='sidebar-entry'][@aria-label={name} or .//{label_of}[normalize-space(.)={name} "
                              f"or starts-with(normalize-space(.), concat({name}, ' ('))]]",
                              f"the sidebar entry {label}")

    def on_page(self, page, xpath):
        return self.driver.find_xpath(f"//*[@data-page='{page}']{xpath}")

    def click_on_page(self, page, xpath):
        """Clicks once the element takes the click (not covered for the moment, e.g. by a toast)."""
        self.driver.click_when_ready(lambda: self.on_page(page, xpath), what=xpath)

    def wait_on_page(self, page, xpath, what=None, timeout=20):
        return wait_until(lambda: self.on_page(page, xpath), timeout=timeout, what=what or xpath)

    def page_text(self, page):
        return self.driver.execute(f"return document.querySelector('[data-page={page}]').innerText;")

    def wait_text(self, page, text, timeout=20):
        try:
            wait_until(lambda: text in self.page_text(page), timeout=timeout, what=f"'{text}' on the page {page}")
        except AssertionError as error:
            raise AssertionError(f"{error}; {self.where_we_are(f'wait-text-{page}')}") from None

    def where_we_are(self, name):
        """What a failed wait saw: the page shown, the sidebar's active entry, the focus, a screenshot."""
        try:
            seen = self.driver.execute("""
                const shown = [...document.querySelectorAll('[data-page]')].filter((p) => p.offsetParent !== null || p.getClientRects().length);
                const active = document.querySelector('[data-slot=sidebar-entry][data-active=true], [data-slot=sidebar-entry][aria-current]');
                return {shown: shown.map((p) => p.dataset.page + ': ' + p.innerText.slice(0, 200)),
                        active: active && (active.getAttribute('aria-label') || active.innerText),
                        focus: document.activeElement && document.activeElement.outerHTML.slice(0, 200)};""")
            stacks = self.desktop.save_program_stacks(name)
            self.desktop.save_artifact(f"info-failed-{name}.png", self.driver.screenshot_png())
            return f"seen: {seen}; the program's stacks: {stacks}"
        except Exception as error:  # the diagnosis must not hide the failure
            return f"no diagnosis: {error}"

    def type_into(self, element, text):
        self.driver.request("POST", self.driver.s(f"/element/{element}/value"), {"text": text})

    def press(self, key):
        self.driver.request("POST", self.driver.s("/actions"), {"actions": [
            {"type": "key", "id": "keyboard", "actions": [{"type": "keyDown", "value": key}, {"type": "keyUp", "value": key}]}]})
        self.driver.request("DELETE", self.driver.s("/actions"))

    def rest_pointer_on(self, css):
        """Moves the pointer onto the element `css` finds and waits for the sidebar to fold away from under it:
        the sidebar widens while the pointer is on it and narrows over 200 ms after it leaves,
        reflowing the page beside it, so a line-wrapped link can move away from a click aimed at it."""
        x, y = self.driver.execute("const r = document.querySelector(arguments[0]).getBoundingClientRect();"
                                   "return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];", css)
        self.driver.request("POST", self.driver.s("/actions"), {"actions": [
            {"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
             "actions": [{"type": "pointerMove", "duration": 0, "origin": "viewport", "x": x, "y": y}]}]})
        widths = []
        def folded():
            widths.append(self.driver.execute(
                "const nav = document.querySelector('[data-slot=sidebar]');"
                "return nav.dataset.expanded === 'false' ? nav.getBoundingClientRect().width : null;"))
            return len(widths) >= 3 and widths[-1] is not None and widths[-1] == widths[-2] == widths[-3]
        wait_until(folded, what="the sidebar to fold")

    def toasts(self):
        return self.driver.execute("return [...document.querySelectorAll('[data-sonner-toast]')].map((t) => t.innerText);")

    def wait_toast(self, text, timeout=20):
        return wait_until(lambda: next((t for t in self.toasts() if text in t), None), timeout=timeout, what=f"the toast '{text}'")

    def calls(self, procedure):
        return [r["body"]["json"] if isinstance(r["body"], dict) and "json" in r["body"] else r["body"]
                for r in self.desktop.fake_requests() if r["path"] == f"/api/rpc/{procedure}"]

    def opened_urls(self):
        if not os.path.exists(self.opened_log):
            return []
        with open(self.opened_log) as f:
            return [line.strip() for line in f if not line.startswith("http://127.0.0.1:")]

    def set_theme(self, wanted):
        label = {"light": "Tema: Aydınlık", "dark": "Tema: Karanlık"}[wanted]
        for _ in range(3):
            current = self.driver.execute(
                "return document.querySelector('[data-slot=sidebar-entry][aria-label^=\"Tema: \"]').getAttribute('aria-label');")
            if current == label:
                break
            self.driver.execute("document.querySelector('[data-slot=sidebar-entry][aria-label^=\"Tema: \"]').click();")
        dark = wanted == "dark"
        wait_until(lambda: self.driver.execute("return document.documentElement.classList.contains('dark');") == dark,
                   what=f"the {wanted} theme")

    def photograph(self, name):
        """The page in both themes, for looking at; back in the light theme afterwards."""
        for theme in ("light", "dark"):
            self.set_theme(theme)
            # two frames, so the new colours are painted
            self.driver.execute_async("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(1)));")
            self.desktop.save_artifact(f"info-{name}-{theme}.png", self.driver.screenshot_png())
        self.set_theme("light")

    def assert_inert(self, page, container_css):
        """Untrusted Markdown shown as text: no element from it, no script address, no script run."""
        found = self.driver.execute(f"""
            const box = document.querySelector('[data-page={page}] {container_css}');
            return {{imgs: box.querySelectorAll('img, script, iframe').length,
                    handlers: [...box.querySelectorAll('*')].filter((e) => [...e.attributes].some((a) => a.name.startsWith('on'))).length,
                    scriptLinks: [...box.querySelectorAll('a')].filter((a) => /^\\s*javascript:/i.test(a.getAttribute('href') || '')).length,
                    text: box.innerText, title: document.title}};""")
        self.assertEqual((found["imgs"], found["handlers"], found["scriptLinks"]), (0, 0, 0), found)
        self.assertNotEqual(found["title"], "owned")
        self.assertIn("<img src=x onerror=", found["text"], "the embedded HTML stays visible as text")
        return found

    # --- briefings ------------------------------------------------------------------

    def briefing_rows(self):
        return self.driver.execute("""
            return [...document.querySelectorAll('[data-page=briefings] [data-slot=briefing-row]')].map((row) => ({
              title: row.querySelector('.truncate').textContent, text: row.innerText, unread: !!row.querySelector('[aria-label="Okunmamış"]')}));""")

    def click_briefing(self, title):
        self.click_on_page("briefings", f"//*[@data-slot='briefing-row'][contains(normalize-space(.), {xpath_literal(title)})]")

    def reader_text(self):
        return self.driver.execute("return document.querySelector('[data-page=briefings] [data-slot=briefing-reader]').innerText;")

    def test_briefings_listed_read_and_refused(self):
        self.go("Brifingler")
        wait_until(lambda: len(self.briefing_rows()) == len(LISTED), timeout=30, what="the listed briefings")
        rows = self.briefing_rows()
        self.assertEqual([r["title"] for r in rows], [title for _, title in LISTED])
        self.assertIn("15 Aralık 2026", rows[0]["text"])
        # The first one is open, so it is read; every other one is unread.
        self.assertEqual([r["unread"] for r in rows], [False] + [True] * (len(LISTED) - 1))
        self.wait_text("briefings", f"{len(LISTED) - 1} okunmamış")

        # The open briefing: GitHub tables and task lists, embedded HTML as text, no script address.
        wait_until(lambda: "Tahsilat" in self.reader_text(), what="the finance briefing")
        self.assertEqual(self.driver.execute(
            "return document.querySelectorAll('[data-page=briefings] [data-slot=briefing-reader] table tr').length;"), 3)
        self.assertEqual(self.driver.execute(
            "return document.querySelectorAll('[data-page=briefings] [data-slot=briefing-reader] input[type=checkbox]').length;"), 2)
        self.assert_inert("briefings", "[data-slot=briefing-reader]")

        self.photograph("briefing-finance")

        # A web link goes to the system browser; the script link goes nowhere.
        opened_before = len(self.opened_urls())
        self.rest_pointer_on("[data-page=briefings] [data-slot=briefing-reader]")
        self.driver.click(self.on_page("briefings", "//a[normalize-space(.)='kötü bağlantı']"))
        self.driver.click(self.on_page("briefings", "//a[normalize-space(.)='aylık rapor']"))
        try:
            wait_until(lambda: len(self.opened_urls()) > opened_before, what="the link to reach the system opener")
        except AssertionError as error:
            raise AssertionError(f"{error}; toasts {self.toasts()}; {self.where_we_are('opener')}") from None
        self.assertEqual(self.opened_urls()[opened_before:], ["https://www.orvesta.test/rapor/aralik"])
        self.assertIn("[data-page=briefings]", self.driver.execute(
            "return document.querySelector('[data-page=briefings]') ? '[data-page=briefings]' : location.href;"))

        # Opening another clears its mark and remembers it under its id and time.
        self.click_briefing("Akşam Ekip Brifingi")
        wait_until(lambda: "3 çekim" in self.reader_text(), what="the team briefing")
        wait_until(lambda: not self.briefing_rows()[1]["unread"], what="the team briefing's mark to clear")
        self.wait_text("briefings", f"{len(LISTED) - 2} okunmamış")
        seen = json.loads(self.driver.execute("return localStorage.getItem('briefings:seen');"))
        modified = int(os.stat(os.path.join(self.root, "team-2026-12-14.md")).st_mtime * 1000)
        self.assertEqual(seen.get("team-2026-12-14.md"), modified)
        self.assertIn("finance-2026-12-15.md", seen)
        self.photograph("briefings")

        # A file that is not UTF-8, and one that vanished after the listing: the native messages.
        self.click_briefing("Sentry Sabah Raporu")
        wait_until(lambda: "Brifing okunamadı: " in self.reader_text(), what="the read failure")
        os.remove(os.path.join(self.root, "ops", "2026-12-13.md"))
        self.click_briefing("Haftalık Özet")
        wait_until(lambda: "Brifing dosyası bulunamadı" in self.reader_text(), what="the missing-file message")

        # Ids from outside the listing: the reader never leaves the root.
        cases = [
            ("../gizli.md", "Geçersiz brifing yolu"),
            (self.outside, "Geçersiz brifing yolu"),
            ("arsiv/disari.md", "Geçersiz brifing yolu"),  # a link inside the root that points out of it
            ("2026-11/../../gizli.md", "Geçersiz brifing yolu"),
            ("notes.txt", "Yalnız Markdown brifingler okunabilir"),
            ("yok.md", "Brifing dosyası bulunamadı"),
        ]
        for id_, message in cases:
            with self.subTest(id=id_):
                self.assertEqual(self.driver.invoke("read_briefing", {"id": id_}), {"ok": False, "value": message})
        # A file below a folder the listing skips can still be read by its id.
        self.assertEqual(self.driver.invoke("read_briefing", {"id": "arsiv/eski-2026-01-01.md"}), {"ok": True, "value": "# old"})

    def test_a_pipe_or_an_oversized_briefing_answers_at_once(self):
        # A FIFO named like a briefing and a sparse gigabyte: both answer their message at once,
        # and the window goes on answering. The driver's own time limit bounds each call.
        pipe = os.path.join(self.root, "akis.md")
        huge = os.path.join(self.root, "dev.md")
        os.mkfifo(pipe, 0o600)
        with open(huge, "wb") as f:
            f.truncate(1 << 30)
        try:
            listed = self.driver.invoke("list_briefings")
            self.assertTrue(listed["ok"], listed)
            sizes = {entry["id"]: entry["size_bytes"] for entry in listed["value"]}
            self.assertEqual(sizes.get("dev.md"), 1 << 30)
            self.assertNotIn("akis.md", sizes)
            self.assertEqual(self.driver.invoke("read_briefing", {"id": "akis.md"}),
                             {"ok": False, "value": "Brifing okunamadı: Invalid argument (os error 22)"})
            self.assertEqual(self.driver.invoke("read_briefing", {"id": "dev.md"}),
                             {"ok": False, "value": "Brifing okunamadı: File too large (os error 27)"})
            status = self.driver.invoke("global_shortcut_status")
            self.assertTrue(status["ok"], status)
        finally:
            # A reader still waiting in opening the pipe goes on once a writer appears.
            try:
                os.close(os.open(pipe, os.O_WRONLY | os.O_NONBLOCK))
            except OSError:
                pass
            os.remove(pipe)
            os.remove(huge)

    # --- assistant ------------------------------------------------------------------

    def chat_input(self):
        return self.wait_on_page("ai", "//textarea[@aria-label='Mesajınızı yazın...']", what="the chat input")

    def busy(self):
        return self.driver.execute("return !!document.querySelector('[data-page=ai] button[aria-label=Durdur]');")

    def wait_idle(self, timeout=60):
        wait_until(lambda: not self.busy() and self.on_page("ai", "//button[@aria-label='Gönder']"), timeout=timeout,
                   what="the answer to end")

    def assistant_texts(self):
        return self.driver.execute("""return [...document.querySelectorAll('[data-page=ai] [data-slot=chat-message]')]
            .map((m) => [m.dataset.role, ((m.dataset.role === 'user' ? m : m.querySelector('[data-slot=markdown]'))?.innerText ?? '').trim()]);""")

    def ask(self, text):
        self.driver.execute(CHAT_PROBE)
        self.type_into(self.chat_input(), text)
        self.press(ENTER)

    def chat_requests(self):
        return [r["body"] for r in self.desktop.fake_requests() if r["path"] == "/api/dashboard/ai/chat"]

    def test_assistant_streams_stops_regenerates_and_renders_answers_inert(self):
        self.go("AI Asistan")
        self.wait_text("ai", "Kadıköy çekim planı")
        self.wait_text("ai", "Merhaba!")

        # 1. A new chat: the first message creates the conversation, the answer streams its parts.
        created_before = len(self.calls("aiChat/createConversation"))
        self.ask("İstanbul'da hafta sonu dış çekim uygun mu?")
        wait_until(lambda: self.busy(), what="the request to start")
        self.wait_idle()
        probe = self.driver.execute(READ_CHAT_PROBE)
        probe["toasts"] = self.toasts()
        probe["requests"] = [(r["path"], r["status"]) for r in self.desktop.fake_requests()][-12:]
        self.assertTrue(probe["reasoning"], "the reasoning block showed while streaming")
        self.assertIn("webSearch…", probe["chips"], "the tool chip spun while its input streamed")
        self.assertIn("webSearch", probe["chips"], "the finished tool chip")
        self.assertEqual([title for title, _ in probe["sources"]], ["MGM İstanbul tahmini", "Dış çekim ipuçları"], probe)
        self.assertTrue(all(href.startswith("https://") for _, href in probe["sources"]), probe["sources"])
        self.assertGreater(len(probe["texts"]), 3, "the text arrived in pieces")
        final = "İstanbul'da bu hafta sonu hava parçalı bulutlu ve rüzgar hafif; dış çekim için uygun görünüyor."
        try:
            wait_until(lambda: self.assistant_texts()[-1] == ["assistant", final], what="the whole answer")
        except AssertionError:
            self.fail(f"the answer shown: {self.assistant_texts()}")
        self.assertEqual(len(self.calls("aiChat/createConversation")), created_before + 1)
        created = self.calls("aiChat/createConversation")[-1]
        self.assertEqual(created, {"model": "gpt-6.1-sol"})
        first = self.chat_requests()[-1]
        self.assertEqual((first["trigger"], first["modelId"]), ("submit-message", "gpt-6.1-sol"))
        self.assertTrue(first["conversationId"].startswith("aic_"))
        self.photograph("assistant")

        # 2. A long answer stopped by Escape: the page is ready again long before the answer
        # would have ended, and no more of it arrives.
        full = "Çekim gününü planlarken önce hava durumunu, sonra ekibin müsaitliğini ve ekipman listesini kontrol etmek gerekir. " * 12
        self.ask("Çekim gününü uzun ve detaylı anlat")
        wait_until(lambda: self.busy() and len(self.assistant_texts()[-1][1]) > 40, timeout=30, what="the long answer to begin")
        self.desktop.save_artifact("info-assistant-streaming.png", self.driver.screenshot_png())
        self.press(ESCAPE)
        self.wait_idle(timeout=10)
        time.sleep(1.0)  # several chunks' worth: a stream still running would have grown
        streamed = self.driver.execute(READ_CHAT_PROBE)["texts"]
        self.assertLess(max(len(t) for t in streamed), len(full.strip()) // 2, "the answer stopped early")
        self.assertIn(["user", "Çekim gününü uzun ve detaylı anlat"], self.assistant_texts())
        self.assertFalse(self.busy())
        self.assertEqual(self.driver.execute(
            "return document.activeElement && document.activeElement.getAttribute('aria-label');"), "Mesajınızı yazın...")

        # 3. A hostile answer renders inert; its web link opens in the system browser.
        self.ask("Bana html güvenlik örneği göster")
        self.wait_idle()
        wait_until(lambda: "İşte örnek" in self.assistant_texts()[-1][1], what="the hostile answer")
        answers = "[data-slot=chat-message][data-role=assistant]:last-of-type"
        found = self.assert_inert("ai", answers)
        self.assertIn("buraya tıklayın", found["text"])
        before = len(self.opened_urls())

        def click_both():
            # the stored text replaces the streamed one shortly after the end: find the links afresh
            self.click_on_page("ai", "//a[normalize-space(.)='buraya tıklayın']")
            self.click_on_page("ai", "//a[normalize-space(.)='resmi site']")
            return wait_until(lambda: len(self.opened_urls()) > before, timeout=3, what="the opener")
        wait_until(click_both, timeout=30, what="the link to reach the system opener")
        self.assertEqual(set(self.opened_urls()[before:]), {"https://www.orvesta.test/yardim"})

        # 4. Regenerate the last answer: the same conversation, the regenerate trigger, a fresh stream.
        requests_before = len(self.chat_requests())
        def regenerate():
            # the button is drawn anew when the stored text replaces the streamed one
            self.click_on_page("ai", "//button[normalize-space(.)='Yeniden üret']")
            return wait_until(lambda: len(self.chat_requests()) > requests_before, timeout=3, what="the request")
        wait_until(regenerate, timeout=30, what="the regenerate request")
        self.wait_idle()
        again = self.chat_requests()[-1]
        self.assertEqual(again["trigger"], "regenerate-message")
        self.assertEqual(again["conversationId"], first["conversationId"])
        self.assertIn("messageId", again)
        wait_until(lambda: "İşte örnek" in self.assistant_texts()[-1][1], what="the regenerated answer")
        roles = [role for role, _ in self.assistant_texts()]
        self.assertEqual(roles, ["user", "assistant"] * 3, "the regenerated answer replaced the old one")

        # 5. A stream the server cuts off: a toast, and what was sent stays on screen.
        self.ask("Bu sefer bağlantı kopsun")
        self.wait_idle()
        toast = wait_until(lambda: self.toasts(), what="the failure toast")
        self.assertTrue(toast[-1].strip(), "the toast says something")
        shown = self.assistant_texts()
        self.assertIn(["user", "Bu sefer bağlantı kopsun"], shown)

    # --- WhatsApp ---------------------------------------------------------------------

    def test_whatsapp_reply_window(self):
        self.go("WhatsApp")
        self.wait_text("whatsapp", "Konuşmalar (3)")
        open_row = self.wait_on_page("whatsapp", "//*[@data-slot='wa-conversation'][contains(., 'Elif Şahin')]")
        self.driver.click(open_row)
        self.wait_text("whatsapp", "24h Aktif")
        self.wait_text("whatsapp", "Menü çekimleri de eklenecek mi?")
        field = self.on_page("whatsapp", "//input[@placeholder='Mesaj yaz...']")
        self.type_into(field, "   ")
        self.assertIsNotNone(self.on_page("whatsapp", "//button[@aria-label='Mesajı gönder'][@disabled]"),
                             "a reply of blanks cannot be sent")
        self.type_into(field, "Evet, menü çekimleri cuma günü.  ")
        self.press(ENTER)
        wait_until(lambda: self.calls("whatsapp/sendReply"), what="the reply to reach the server")
        self.assertEqual(self.calls("whatsapp/sendReply"), [{"conversationId": "wac_moda", "message": "Evet, menü çekimleri cuma günü."}])
        wait_until(lambda: self.driver.execute(
            "return document.querySelector('[data-page=whatsapp] input[placeholder=\"Mesaj yaz...\"]').value;") == "",
            what="the field to clear")
        self.wait_text("whatsapp", "Evet, menü çekimleri cuma günü.")
        self.photograph("whatsapp")

        # The customer wrote 30 hours ago: the window is closed and no form is offered.
        self.click_on_page("whatsapp", "//*[@data-slot='wa-conversation'][contains(., 'Murat Aydın')]")
        self.wait_text("whatsapp", "24 saat session penceresi kapandı")
        self.assertNotIn("24h Aktif", self.page_text("whatsapp"))
        self.assertEqual(self.driver.execute(
            "return document.querySelectorAll('[data-page=whatsapp] input[placeholder=\"Mesaj yaz...\"]').length;"), 0)
        self.click_on_page("whatsapp", "//*[@data-slot='wa-conversation'][contains(., 'Selin Arslan')]")
        self.wait_text("whatsapp", "Opt-out")

    # --- weather ------------------------------------------------------------------------

    def hour_verdicts(self):
        return dict(self.driver.execute("""
            return [...document.querySelectorAll('[data-page=weather] [data-slot=forecast-hour]')].map((h) =>
              [h.innerText.split('\\n')[0], h.getAttribute('title')]);"""))

    def test_weather_verdicts_for_the_fixture_hours(self):
        self.click_when_ready("//*[@data-slot='sidebar-entry'][@data-weather-icon]", "the weather chip")
        self.wait_on_page("weather", "//*[@data-slot='weather-summary']", timeout=30)
        # The fixture's today: calm mornings, a windy midday, a gusty 15:00, showers from 21:00,
        # a misty night before 05:00; times are shown on the Istanbul clock.
        istanbul = ZoneInfo("Europe/Istanbul")
        today = datetime.datetime.now().astimezone().replace(minute=0, second=0, microsecond=0)

        def shown(local_hour):
            return today.replace(hour=local_hour).astimezone(istanbul).strftime("%H:%M")

        verdicts = self.hour_verdicts()
        self.assertEqual(len(verdicts), 24, verdicts)
        expected = {9: "Uçuşa Uygun", 13: "Riskli Koşullar", 15: "Uçuşa Uygun Değil", 22: "Riskli Koşullar", 1: "Riskli Koşullar"}
        self.assertEqual({hour: verdicts.get(shown(hour)) for hour in expected}, expected)
        summary = self.driver.execute("return document.querySelector('[data-page=weather] [data-slot=weather-summary]').innerText;")
        self.assertIn("Uygun Değil", summary)
        self.assertIn("Şirket Konumu", summary)
        # The longest fit run between 06 and 20 o'clock is 06:00 up to 12:00.
        best = self.driver.execute("return document.querySelector('[data-page=weather] [data-slot=best-hours]').innerText;")
        self.assertEqual(best, f"En Uygun: {shown(6)} – {shown(12)} (6 saat)")
        warnings = self.driver.execute("return document.querySelector('[data-page=weather] [data-slot=weather-warnings]').innerText;")
        for reason in ("Rüzgar hızı 8.6 m/s — dikkatli uçuş gerektirir", "Rüzgar hamlesi 13.2 m/s — tehlikeli seviyede",
                       "Yağış olasılığı %35 — dikkat", "Görüş mesafesi 2.4 km — sınırlı görüş"):
            self.assertIn(reason, warnings)
        self.photograph("weather")

        # Tomorrow it rains all day: every hour unfit.
        self.click_on_page("weather", "//*[@aria-label='Gün']/button[normalize-space(.)='Yarın']")
        wait_until(lambda: set(self.hour_verdicts().values()) == {"Uçuşa Uygun Değil"}, what="tomorrow's verdicts")
        self.assertIn("Yağış tespit edildi (1.6 mm/sa)", self.page_text("weather"))
        self.assertNotIn("En Uygun:", self.page_text("weather"))

    # --- knowledge base -------------------------------------------------------------------

    def kb_cards(self):
        return self.driver.execute(
            "return [...document.querySelectorAll('[data-page=knowledge-base] [data-slot=kb-card]')].map((c) => c.innerText);")

    def kb_inputs(self):
        return [c for c in self.calls("portalKnowledgeBase/listArticlesPage")]

    def test_knowledge_base_search_page_and_read(self):
        self.go("Bilgi Bankası")
        wait_until(lambda: len(self.kb_cards()) == 20, timeout=30, what="the first page of articles")
        self.assertEqual(self.kb_inputs()[-1], {"page": 1, "limit": 20})
        self.photograph("knowledge-base")

        # The second page, then a search: the search goes back to page 1 and is sent trimmed.
        self.click_on_page("knowledge-base", "//*[@data-slot='pagination']//button[normalize-space(.)='2']")
        wait_until(lambda: len(self.kb_cards()) == 6, what="the second page")
        self.assertEqual(self.kb_inputs()[-1], {"page": 2, "limit": 20})
        field = self.on_page("knowledge-base", "//input[@placeholder='Makale ara...']")
        self.type_into(field, "  ")
        wait_until(lambda: len(self.kb_cards()) == 20, what="blanks to show the unfiltered first page")
        self.assertNotIn("search", self.kb_inputs()[-1])
        self.type_into(field, "drone")
        wait_until(lambda: any("Drone çekimi öncesi kontrol listesi" in c for c in self.kb_cards()) and len(self.kb_cards()) < 20,
                   what="the search result")
        self.assertEqual(self.kb_inputs()[-1], {"search": "drone", "page": 1, "limit": 20})

        # The article: its five tags, the table and the task list of its Markdown; back to the same list.
        self.click_on_page("knowledge-base", "//*[@data-slot='kb-card'][contains(., 'Drone çekimi öncesi kontrol listesi')]")
        self.wait_on_page("knowledge-base", "//*[@data-slot='kb-reader']")
        self.wait_text("knowledge-base", "Uçuş öncesi kontrol listesi")
        self.photograph("knowledge-base-article")
        text = self.driver.execute("return document.querySelector('[data-page=knowledge-base] [data-slot=kb-reader]').innerText;")
        self.assertIn("Drone çekimi öncesi kontrol listesi", text)
        for tag in ("drone", "güvenlik", "hava durumu", "izin", "ekipman", "Çekim Rehberleri"):
            self.assertIn(tag, text)
        self.assertEqual(self.driver.execute("return document.querySelectorAll('[data-page=knowledge-base] [data-slot=kb-reader] table tr').length;"), 3)
        self.click_on_page("knowledge-base", "//button[normalize-space(.)='Geri']")
        wait_until(lambda: any("Drone çekimi" in c for c in self.kb_cards()), what="the list again")
        self.assertEqual(self.driver.execute(
            "return document.querySelector('[data-page=knowledge-base] input[placeholder=\"Makale ara...\"]').value;"), "  drone")

    # --- feedback ----------------------------------------------------------------------------

    def dialog_text(self):
        return self.driver.execute("const d = document.querySelector('[data-slot=feedback-dialog]'); return d ? d.innerText : '';")

    def test_feedback_analysed_reviewed_and_sent(self):
        def open_dialog():
            self.driver.click(self.driver.find_xpath("//button[@aria-label='Geri Bildirim' or normalize-space(.)='Geri Bildirim']"))
            return wait_until(lambda: "Sorununuzu veya önerinizi yazın." in self.dialog_text(), timeout=3, what="the dialog")
        wait_until(open_dialog, timeout=30, what="the write step")
        area = self.driver.find("[data-slot=feedback-dialog] textarea")
        text = "Medya sayfasında kart listesi bazen boş açılıyor, yeniden takınca düzeliyor."
        self.type_into(area, text)
        wait_until(lambda: f"{len(text)}/5000" in self.dialog_text(), what="the character count")
        self.photograph("feedback-write")
        self.click_when_ready("//*[@data-slot='feedback-dialog']//button[normalize-space(.)='Devam Et']")
        wait_until(lambda: "Geri Bildirimi Onaylayın" in self.dialog_text(), what="the review step")
        analysed = self.calls("feedback/analyze")[-1]
        self.assertEqual(analysed["text"], text)
        self.assertTrue(analysed["os"].startswith("Desktop (") and analysed["os"].endswith(")"), analysed["os"])
        self.assertEqual(analysed["screen_resolution"], "1280x800")
        context = analysed["client_context"]
        self.assertEqual(context["environment"], "production")
        self.assertEqual(context["color_scheme"], "light")
        self.assertNotIn("route", context)
        self.assertRegex(context["viewport"], r"^\d+x\d+$")
        self.assertEqual(context["app_version"], self.driver.invoke("plugin:app|version")["value"])
        for key in ("device_pixel_ratio", "locale", "timezone"):
            self.assertIn(key, context)

        title = self.driver.find("#feedback-title")
        self.assertEqual(self.driver.execute("return document.getElementById('feedback-title').value;"),
                         "Medya sayfasında kart listesi bazen boş açılıyor, yeniden...")
        self.type_into(title, " (Linux)")
        self.photograph("feedback-review")
        self.click_when_ready("//*[@data-slot='feedback-dialog']//button[normalize-space(.)='Onayla ve Gönder']")
        wait_until(lambda: "Teşekkürler!" in self.dialog_text(), what="the done step")
        self.wait_toast("Geri bildirim gönderildi")
        sent = self.calls("feedback/submit")[-1]
        self.assertEqual(sent["title"], "Medya sayfasında kart listesi bazen boş açılıyor, yeniden... (Linux)")
        self.assertEqual(sent["original_text"], text)
        self.assertEqual((sent["category"], sent["priority"]), ("bug", "medium"))
        self.assertTrue(sent["description"].startswith("Kullanıcının bildirimi: "))
        self.assertEqual(sent["submitter_name"], "Ayşe Yılmaz")
        email = self.driver.invoke("get_settings")["value"].get("user_email", "")
        if email:
            self.assertEqual(sent["submitter_email"], email)
        else:
            self.assertNotIn("submitter_email", sent, "an empty e-mail is left out")
        for key in ("os", "browser", "screen_resolution", "client_context"):
            self.assertEqual(sent[key], analysed[key])
        self.click_when_ready("//*[@data-slot='feedback-dialog']//button[normalize-space(.)='Kapat']")
        wait_until(lambda: not self.dialog_text(), what="the dialog to close")


if __name__ == "__main__":
    unittest.main()
