"""Every page and detail view at the largest zoom, in the real program: in the default window
(1100 x 750) and in the smallest one (800 x 600), nothing scrolls sideways, nothing spills out of
the page area, and the panes of the multi-pane pages neither overlap nor cut their text: no heading
ends in an ellipsis, no line is shortened to a stub, no word is broken in a sliver of a box, and
nothing sits out of its scroll box's reach. The assistant's model picker with every model, and the
feedback dialog, are checked on their own.

One program start per user (the owner, who also sees the briefings, and a staff member). One
screenshot per view in the light theme; ORV_E2E_BOTH_THEMES=1 adds the dark one."""

import os
import time

from harness import Desktop, DesktopTestCase, wait_until

SIGN_IN_BUTTON = "//button[contains(normalize-space(.), 'Tarayıcıda Giriş Yap')]"
SIGN_OUT = "//*[@aria-label='Çıkış Yap']"
SIZES = {"default": (1100, 750), "smallest": (800, 600)}
BOTH_THEMES = os.environ.get("ORV_E2E_BOTH_THEMES") == "1"
BRIEFINGS = {
    "finance-2026-12-15.md": "# Sabah finans özeti\n\n| Kalem | Tutar |\n|---|---|\n| Tahsilat | ₺84.500 |\n\n"
                             "Uzun bir satır: " + "tahsilat gider bordro fatura " * 12 + "\n",
    "team-2026-12-14.md": "# Ekip\n\nBugün **3 çekim** tamamlandı.\n",
}

# What is wrong with the shown page, measured in the zoomed root's own CSS pixels
# (WebKit gives rectangles and widths in those): sideways scrolling, elements that reach
# out of the page area without a clipping box around them, visible panes that overlap,
# and text inside a pane that its box cuts off.
LAYOUT_FAULTS = r"""
const name = arguments[0];
const faults = [];
const root = document.documentElement;
const area = document.querySelector('[data-slot="sidebar-page-area"]');
const page = document.querySelector(`[data-page="${name}"]`);
if (!area || !page) return [`no page area or no page ${name}`];
if (root.scrollWidth > root.clientWidth + 1) faults.push(`the window scrolls sideways: ${root.scrollWidth} > ${root.clientWidth}`);
if (area.scrollWidth > area.clientWidth + 1) faults.push(`the page area scrolls sideways: ${area.scrollWidth} > ${area.clientWidth}`);
const bounds = area.getBoundingClientRect();
const describe = (el) => {
  const slot = el.closest('[data-slot]')?.getAttribute('data-slot') || el.tagName.toLowerCase();
  return `${slot} "${(el.textContent || el.getAttribute('aria-label') || '').trim().slice(0, 40)}"`;
};
const clipsSideways = (el) => { const s = getComputedStyle(el); return s.overflowX !== 'visible'; };
const shown = (el) => { const r = el.getBoundingClientRect(); return r.width > 0 && r.height > 0 && getComputedStyle(el).visibility !== 'hidden'; };
const spilled = [];
for (const el of page.querySelectorAll('*')) {
  if (!shown(el)) continue;
  const r = el.getBoundingClientRect();
  if (r.right <= bounds.right + 1 && r.left >= bounds.left - 1) continue;
  // Inside a box that clips or scrolls sideways and itself fits, the part outside is not drawn.
  let clipped = false;
  for (let up = el.parentElement; up && up !== area; up = up.parentElement) {
    if (clipsSideways(up)) { const u = up.getBoundingClientRect(); if (u.right <= bounds.right + 1 && u.left >= bounds.left - 1) { clipped = true; break; } }
  }
  if (!clipped) spilled.push(`${describe(el)} at ${Math.round(r.left)}..${Math.round(r.right)} outside ${Math.round(bounds.left)}..${Math.round(bounds.right)}`);
}
if (spilled.length) faults.push(`spills out of the page area: ${spilled.slice(0, 4).join('; ')}`);
const panes = [...page.querySelectorAll('[data-pane]')].filter(shown);
for (let i = 0; i < panes.length; i++) {
  for (let j = i + 1; j < panes.length; j++) {
    const a = panes[i].getBoundingClientRect(), b = panes[j].getBoundingClientRect();
    const w = Math.min(a.right, b.right) - Math.max(a.left, b.left), h = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
    if (w > 1 && h > 1) faults.push(`panes ${panes[i].dataset.pane} and ${panes[j].dataset.pane} overlap by ${Math.round(w)} x ${Math.round(h)}`);
  }
}
// Cut text: a box in the page or a pane that holds more than it shows sideways (a scroll bar across
// messages, say), except a line shortened on purpose with an ellipsis or a line clamp; and
// any text marked to wrap that is shortened all the same.
const cut = [];
page.dataset.pane = page.dataset.pane || name;
for (const pane of [page, ...panes]) {
  for (const el of [pane, ...pane.querySelectorAll('*')]) {
    if (!shown(el) || el.scrollWidth <= el.clientWidth + 1) continue;
    // A strip built to scroll sideways, and a closed panel, cut nothing the user should read.
    if (el.hasAttribute('data-scrolls-sideways') || el.closest('[inert]')) continue;
    const s = getComputedStyle(el);
    if (s.overflowX === 'visible') continue;
    const marked = el.hasAttribute('data-pane-text');
    // A line clamp ends wrapped text with an ellipsis; on a line that cannot wrap it only clips.
    const clamped = s.webkitLineClamp && s.webkitLineClamp !== 'none' && !/^(nowrap|pre)$/.test(s.whiteSpace);
    if (!marked && (s.textOverflow === 'ellipsis' || clamped)) continue;
    cut.push(`${pane.dataset.pane}: ${describe(el)} ${el.scrollWidth} > ${el.clientWidth}`);
  }
  // A line may be shortened with an ellipsis, but not down to a stub: at least half of it shows.
  for (const el of pane.querySelectorAll('*')) {
    if (!shown(el) || el.closest('[inert]') || el.scrollWidth <= el.clientWidth + 1) continue;
    if (getComputedStyle(el).textOverflow === 'ellipsis' && el.clientWidth < el.scrollWidth / 2)
      cut.push(`${pane.dataset.pane}: ${describe(el)} shows ${el.clientWidth} of ${el.scrollWidth} px`);
  }
  for (const el of pane.querySelectorAll('[data-pane-text]')) {
    if (shown(el) && getComputedStyle(el).textOverflow === 'ellipsis' && el.scrollWidth > el.clientWidth + 1)
      cut.push(`${pane.dataset.pane}: ${describe(el)} shortened`);
  }
}
if (cut.length) faults.push(`text cut in a pane: ${cut.slice(0, 4).join('; ')}`);
// A heading names the view: it wraps, never ends in an ellipsis.
const shortened = [...page.querySelectorAll('h1, h2')].filter((h) => shown(h) && h.scrollWidth > h.clientWidth + 1 && getComputedStyle(h).textOverflow === 'ellipsis');
if (shortened.length) faults.push(`headings shortened: ${shortened.slice(0, 4).map(describe).join('; ')}`);
// Content above or left of where its scroll box can scroll to (a centred column taller than its
// box, say) is out of reach for good.
const unreachable = [];
for (const el of page.querySelectorAll('*')) {
  if (!shown(el) || el.closest('[inert]')) continue;
  let box = el.parentElement;
  while (box && box !== area.parentElement) {
    const s = getComputedStyle(box);
    if (s.overflowY !== 'visible' || s.overflowX !== 'visible') break;
    box = box.parentElement;
  }
  if (!box || box === area.parentElement) continue;
  const b = box.getBoundingClientRect(), r = el.getBoundingClientRect();
  const top = b.top + box.clientTop - box.scrollTop, left = b.left + box.clientLeft - box.scrollLeft;
  if (r.bottom > r.top && (r.top < top - 1 || r.left < left - 1)) unreachable.push(`${describe(el)} ${Math.round(Math.max(top - r.top, left - r.left))} px out of reach`);
}
if (unreachable.length) faults.push(`out of reach of its scroll box: ${unreachable.slice(0, 4).join('; ')}`);
// Text squeezed into a sliver: a box a few letters wide that breaks a word over lines (a row's
// control taking the width its text needs). A wide box breaking a long path is fine.
const slivers = [];
const texts = document.createTreeWalker(page, NodeFilter.SHOW_TEXT);
for (let node = texts.nextNode(); node; node = texts.nextNode()) {
  let box = node.parentElement;
  while (box && getComputedStyle(box).display.startsWith('inline')) box = box.parentElement;
  if (!box || !shown(box) || box.closest('[inert]')) continue;
  if (box.clientWidth >= 10 * (parseFloat(getComputedStyle(box).fontSize) || 16)) continue;
  for (const word of node.textContent.matchAll(/\S+/g)) {
    const range = document.createRange();
    range.setStart(node, word.index);
    range.setEnd(node, word.index + word[0].length);
    const lines = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)));
    if (lines.size > 1) { slivers.push(`${describe(box)} breaks "${word[0]}" over ${lines.size} lines in ${box.clientWidth} px`); break; }
  }
}
if (slivers.length) faults.push(`text squeezed: ${slivers.slice(0, 4).join('; ')}`);
return faults;
"""

CLICK_XPATH = """
const element = document.evaluate(arguments[0], document, null, 9, null).singleNodeValue;
if (!element || element.getClientRects().length === 0) return false;
element.click();
return true;
"""
SHOWN_XPATH = """
const element = document.evaluate(arguments[0], document, null, 9, null).singleNodeValue;
return !!element && element.getClientRects().length > 0;
"""

# The assistant's model picker as it stands: its whole label shown (nothing cut inside it, no part
# of it past the composer's row), and the row's text box wide enough to type in.
PICKER_FAULTS = r"""
const picker = document.querySelector('[data-page="ai"] [data-slot="model-picker"]');
if (!picker || picker.getClientRects().length === 0) return ['no model picker'];
const faults = [];
const row = picker.parentElement.getBoundingClientRect();
const p = picker.getBoundingClientRect();
if (p.left < row.left - 1 || p.right > row.right + 1)
  faults.push(`the picker at ${Math.round(p.left)}..${Math.round(p.right)} reaches out of its row ${Math.round(row.left)}..${Math.round(row.right)}`);
for (const el of [picker, ...picker.querySelectorAll('*')]) {
  if (el.scrollWidth > el.clientWidth + 1) faults.push(`"${el.textContent.trim()}" cut: ${el.scrollWidth} > ${el.clientWidth}`);
}
const box = document.querySelector('[data-page="ai"] textarea');
if (box && box.clientWidth < 160) faults.push(`the message box is ${box.clientWidth} px wide`);
return faults;
"""
OPEN_PICKER = """
const picker = document.querySelector('[data-page="ai"] [data-slot="model-picker"]');
if (!document.querySelector('[role=menu]') && picker) {
  picker.focus();
  picker.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', bubbles: true, cancelable: true}));
}
return !!document.querySelector('[role=menu]');
"""
# The open menu stays inside the window, every entry's name and description readable.
MENU_FAULTS = r"""
const menu = document.querySelector('[role=menu]');
if (!menu) return ['no menu'];
const faults = [];
const zoom = parseFloat(getComputedStyle(document.documentElement).zoom) || 1;
const width = window.innerWidth / zoom;
const r = menu.getBoundingClientRect();
if (r.left < -1 || r.top < -1 || r.right > width + 1)
  faults.push(`the menu at ${Math.round(r.left)}..${Math.round(r.right)} x ${Math.round(r.top)} leaves the window of ${width}`);
for (const el of menu.querySelectorAll('[role=menuitem] span'))
  if (el.scrollWidth > el.clientWidth + 1) faults.push(`"${el.textContent.trim()}" cut`);
return faults;
"""
MODEL_NAMES = ["GPT-6 Luna", "GPT-6.1 Sol", "GPT-6 Astra", "Claude Haiku 4.5", "Claude Sonnet 5.5", "Claude Opus 5.5",
               "Gemini 3.5 Flash Lite", "Gemini 3.8 Flash", "Gemini 3.1 Pro (önizleme)"]

# An open dialog keeps a margin to the window's edges and does not scroll sideways.
DIALOG_FAULTS = r"""
const dialog = document.querySelector('[role=dialog]');
if (!dialog) return ['no dialog'];
const faults = [];
// Rectangles are in the zoomed root's CSS pixels, the window's size in the screen's.
const zoom = parseFloat(getComputedStyle(document.documentElement).zoom) || 1;
const width = window.innerWidth / zoom, height = window.innerHeight / zoom;
const r = dialog.getBoundingClientRect();
if (r.left < 8 || r.right > width - 8 || r.top < 8 || r.bottom > height - 8)
  faults.push(`the dialog at ${Math.round(r.left)}..${Math.round(r.right)} x ${Math.round(r.top)}..${Math.round(r.bottom)} touches the window of ${width} x ${height}`);
if (dialog.scrollWidth > dialog.clientWidth + 1) faults.push(`the dialog scrolls sideways: ${dialog.scrollWidth} > ${dialog.clientWidth}`);
return faults;
"""

# Scrolls the page area to its end; false when it has nothing below the window.
SCROLL_TO_END = """
const area = document.querySelector('[data-slot="sidebar-page-area"]');
if (!area || area.scrollHeight <= area.clientHeight + 1) return false;
area.scrollTop = area.scrollHeight;
return true;
"""

SETTLED = """
const done = arguments[arguments.length - 1];
requestAnimationFrame(() => requestAnimationFrame(() => done(true)));
"""


class ZoomLayoutCase:
    """The shared walk; a subclass names its user."""
    owner = False

    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop(cls.__name__, fake_server=False)
        desktop = cls.desktop
        cls.addClassCleanup(desktop.stop)
        if cls.owner:
            desktop.env["FAKE_OWNER"] = "1"
            root = os.path.join(desktop.home, "mirvane-digest")
            os.makedirs(root, exist_ok=True)
            for relative, text in BRIEFINGS.items():
                with open(os.path.join(root, relative), "w") as f:
                    f.write(text)
        desktop.start_fake_server()
        desktop.install_default_browser()
        desktop.launch()
        driver = desktop.driver
        probe = (f"const find = (x) => document.evaluate(x, document, null, 9, null).singleNodeValue;"
                 f"return find(\"{SIGN_OUT}\") ? 'in' : find(\"{SIGN_IN_BUTTON}\") ? 'out' : null;")
        if wait_until(lambda: driver.execute(probe), timeout=40, what="the sign-in screen or the frame") == "out":
            driver.click(driver.find_xpath(SIGN_IN_BUTTON))
        wait_until(lambda: driver.find_xpath(SIGN_OUT), timeout=40, what="the signed-in frame")

    @classmethod
    def tearDownClass(cls):
        # The credential store is the whole test session's: later suites start signed out.
        driver = cls.desktop.driver
        try:
            driver.execute("document.documentElement.style.zoom = ''; localStorage.removeItem('theme'); return true;")
            driver.click(driver.find_xpath(SIGN_OUT))
            wait_until(lambda: cls.desktop.secret("auth_token") is None, timeout=20, what="the tokens to be removed")
        except Exception:
            pass
        cls.desktop.stop()

    @property
    def driver(self):
        return self.desktop.driver

    def emit(self, event):
        return self.driver.invoke("plugin:event|emit", {"event": event, "payload": None})["ok"]

    def set_size(self, size):
        width, height = size
        self.driver.invoke("plugin:window|set_size", {"label": "main", "width": width, "height": height})
        wait_until(lambda: self.driver.execute("return [window.innerWidth, window.innerHeight];") == [width, height],
                   timeout=20, what=f"the window at {width} x {height}")

    def faults_once_settled(self, script, bound=10):
        """The faults a check finds once the page has had time to lay out
        again: a loaded machine may deliver a resize's re-layout a few frames
        late, a layout that never follows stays a fault."""
        deadline = time.monotonic() + bound
        while True:
            self.driver.execute_async(SETTLED)
            found = self.driver.execute(script)
            if not found or time.monotonic() >= deadline:
                return found
            time.sleep(0.1)

    def zoom_to_largest(self):
        for _ in range(12):
            self.emit("menu://zoom-in")
        wait_until(lambda: self.driver.execute("return document.documentElement.style.zoom;") == "2",
                   timeout=20, what="zoom 2")

    def set_theme(self, theme):
        # The stored theme is read at start; the sidebar's entry cycles through the three.
        for _ in range(3):
            if self.driver.execute("return document.documentElement.classList.contains('dark');") == (theme == "dark"):
                return
            self.click("//*[@data-slot='sidebar-entry'][starts-with(@aria-label, 'Tema: ')]")
            time.sleep(0.2)

    def click(self, xpath, what=None):
        wait_until(lambda: self.driver.execute(CLICK_XPATH, xpath), timeout=30, what=what or xpath)

    def shown(self, xpath):
        return self.driver.execute(SHOWN_XPATH, xpath)

    def go(self, page, entry):
        self.click(f"//*[@data-slot='sidebar-entry'][@aria-label='{entry}' or starts-with(@aria-label, '{entry} (')]",
                   f"the sidebar entry {entry}")
        wait_until(lambda: self.driver.execute(
            f"const p = document.querySelector('[data-page=\"{page}\"]'); return !!p && !p.hidden && p.getClientRects().length > 0;"),
            what=f"the page {page}")

    def wait_for(self, css, what):
        return wait_until(lambda: self.driver.execute(
            "const e = document.querySelector(arguments[0]); return !!e && e.getClientRects().length > 0;", css),
            timeout=30, what=what)

    def check(self, page, view, size_name, faults_seen):
        self.driver.execute_async(SETTLED)
        faults = self.driver.execute(LAYOUT_FAULTS, page)
        who = "owner" if self.owner else "staff"
        for theme in (("light", "dark") if BOTH_THEMES else ("light",)):
            self.set_theme(theme)
            self.desktop.save_artifact(f"zoom2-{who}-{size_name}-{view}-{theme}.png", self.driver.screenshot_png())
            # The full look also shows the end of a page taller than the window.
            if BOTH_THEMES and self.driver.execute(SCROLL_TO_END):
                self.driver.execute_async(SETTLED)
                self.desktop.save_artifact(f"zoom2-{who}-{size_name}-{view}-{theme}-end.png", self.driver.screenshot_png())
                self.driver.execute("document.querySelector('[data-slot=\"sidebar-page-area\"]').scrollTop = 0; return true;")
        self.set_theme("light")
        if faults:
            faults_seen.append(f"{view} ({size_name}): " + " | ".join(faults))

    # The views: the sidebar's pages, then each detail view that replaces or joins a list.
    def walk(self, size_name, faults):
        pages = [("dashboard", "Kontrol Paneli"), ("tasks", "Görevler"), ("work-hours", "Çalışma Saatlerim"),
                 ("media", "Medya Aktarımı"), ("knowledge-base", "Bilgi Bankası"), ("settings", "Ayarlar"),
                 ("ai", "AI Asistan"), ("whatsapp", "WhatsApp"), ("notifications", "Bildirimler")]
        if self.owner:
            pages.insert(5, ("briefings", "Brifingler"))
        for page, entry in pages:
            self.go(page, entry)
            time.sleep(0.3)
            self.check(page, page, size_name, faults)
        weather = "//*[@data-slot='sidebar-entry'][@data-weather-icon]"
        if self.shown(weather):
            self.click(weather)
            self.wait_for("[data-page=weather]", "the weather page")
            time.sleep(0.3)
            self.check("weather", "weather", size_name, faults)

        self.go("tasks", "Görevler")
        self.click("//*[@data-page='tasks']//*[@data-slot='task-row']", "a task row")
        self.wait_for("[data-page=tasks] [data-slot=task-detail] h1", "the task's heading")
        self.check("tasks", "task-detail", size_name, faults)
        self.click("//*[@data-page='tasks']//*[@aria-label='Görev listesine dön']")

        self.go("knowledge-base", "Bilgi Bankası")
        self.click("//*[@data-page='knowledge-base']//*[@data-slot='kb-card']", "an article card")
        self.wait_for("[data-page=knowledge-base] [data-slot=kb-reader]", "the article")
        self.check("knowledge-base", "kb-article", size_name, faults)
        self.click("//*[@data-page='knowledge-base']//*[@data-slot='kb-reader']//button[normalize-space(.)='Geri']")

        self.go("whatsapp", "WhatsApp")
        self.click("//*[@data-page='whatsapp']//*[@data-slot='wa-conversation']", "a conversation")
        self.wait_for("[data-page=whatsapp] [data-slot=wa-message]", "the conversation's messages")
        self.check("whatsapp", "wa-conversation", size_name, faults)
        back = "//*[@data-page='whatsapp']//button[@aria-label='Konuşma listesine dön']"
        if self.shown(back):
            self.click(back)

        if self.owner:
            self.go("briefings", "Brifingler")
            self.click("//*[@data-page='briefings']//*[@data-slot='briefing-row']", "a briefing")
            self.wait_for("[data-page=briefings] [data-slot=briefing-reader] h2", "the briefing")
            self.check("briefings", "briefing-reader", size_name, faults)
            back = "//*[@data-page='briefings']//button[@aria-label='Brifing listesine dön']"
            if self.shown(back):
                self.click(back)

    def test_every_view_fits_at_the_largest_zoom(self):
        self.maxDiff = None
        self.zoom_to_largest()
        faults = []
        for size_name, size in SIZES.items():
            self.set_size(size)
            self.walk(size_name, faults)
        self.set_size(SIZES["default"])
        self.emit("menu://zoom-reset")
        self.assertEqual(faults, [], "views that do not fit at zoom 2")


class OwnerZoomLayoutTest(ZoomLayoutCase, DesktopTestCase):
    owner = True


class StaffZoomLayoutTest(ZoomLayoutCase, DesktopTestCase):
    owner = False

    def test_the_feedback_dialog_fits_at_the_largest_zoom(self):
        self.addCleanup(self.emit, "menu://zoom-reset")
        self.addCleanup(self.set_size, SIZES["default"])
        self.zoom_to_largest()
        faults = []
        for size_name, size in SIZES.items():
            self.set_size(size)
            self.click("//*[@data-slot='sidebar-entry'][@aria-label='Geri Bildirim' or normalize-space(.)='Geri Bildirim']",
                       "the feedback entry")
            self.wait_for("[role=dialog]", "the feedback dialog")
            self.driver.execute_async(SETTLED)
            time.sleep(0.2)  # the opening animation scales the dialog for 100 ms
            found = self.driver.execute(DIALOG_FAULTS)
            if found:
                faults.append(f"{size_name}: " + " | ".join(found))
            self.desktop.save_artifact(f"zoom2-staff-{size_name}-feedback-light.png", self.driver.screenshot_png())
            self.driver.execute("document.activeElement.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true})); return true;")
            wait_until(lambda: not self.driver.execute("return !!document.querySelector('[role=dialog]');"),
                       timeout=20, what="the dialog to close")
        self.assertEqual(faults, [], "the feedback dialog at zoom 2")

    # Once is enough: the picker is the same for every user.
    def test_the_model_picker_shows_every_model_whole_at_the_largest_zoom(self):
        self.addCleanup(self.emit, "menu://zoom-reset")
        self.addCleanup(self.set_size, SIZES["default"])
        self.zoom_to_largest()
        faults = []
        for size_name, size in SIZES.items():
            self.set_size(size)
            self.go("ai", "AI Asistan")
            for name in MODEL_NAMES:
                # By keyboard, as a user can: the menu opens on Enter (or a pointer press, not a click).
                wait_until(lambda: self.driver.execute(OPEN_PICKER), timeout=20, what="the model menu")
                if name == MODEL_NAMES[0]:
                    menu = self.faults_once_settled(MENU_FAULTS)
                    if menu:
                        faults.append(f"the model menu ({size_name}): " + " | ".join(menu))
                self.click(f"//*[@role='menuitem'][.//*[normalize-space(.)='{name}']]", f"the menu item {name}")
                wait_until(lambda: self.driver.execute(
                    "const p = document.querySelector('[data-page=\"ai\"] [data-slot=\"model-picker\"]');"
                    "return !!p && p.textContent.includes(arguments[0]) && !document.querySelector('[role=menu]');", name),
                    timeout=20, what=f"{name} chosen")
                found = self.faults_once_settled(PICKER_FAULTS)
                if found:
                    faults.append(f"{name} ({size_name}): " + " | ".join(found))
            self.desktop.save_artifact(f"zoom2-staff-{size_name}-ai-picker-light.png", self.driver.screenshot_png())
        self.maxDiff = None
        self.assertEqual(faults, [], "the model picker at zoom 2")
