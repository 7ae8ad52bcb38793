"""Start-up, idle memory and idle processor time of the real program against
WebKitGTK's MiniBrowser showing a small page, both driven through
WebKitWebDriver under Xvfb (run through scripts/bench-ui), and how fast the
interface answers: a sidebar click to the painted page, a task's detail, the
media list scrolled and typing in the assistant.

Start-up: from the WebDriver session request (which starts the program) to the
first frame painted after the page shows the signed-in frame (MiniBrowser: after
its small page). Idle: signed in on the dashboard, the proportional set size
(PSS) of every process the driver started and the processor time and context
switches they use over a period (300 s unless ORV_BENCH_IDLE_S says otherwise),
with each process's and each thread's wakeups a second (voluntary and
involuntary context switches, from /proc/<pid>/task/*/status before and after).
PSS and the private part (USS) are also sampled every 10 s through the period
(smaps_rollup of each process) and given as median and max, per process and in
all, beside the single reading after settling; at the end each process's
mappings holding the most private memory are listed, and for each kind of
process the mappings whose private sizes differ most from MiniBrowser's.
The one-minute load average and the machine's busy share over the period are
printed beside each figure; on a shared machine the figures move with them.

The interface figures are timed inside the page, from the action (a click made
in the page, a key sent through the driver) to the end of the first frame that
shows its result, with requestAnimationFrame: the driver's own round trips stay
out of them. The media list needs a card (root, a loop device and FUSE); without
one that figure says why it is missing.
"""

import os
import shutil
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests", "e2e"))
from harness import BINARY, Desktop, WebDriverError, wait_until  # noqa: E402

MINIBROWSER = os.environ.get("ORV_BENCH_MINIBROWSER", "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser")
IDLE_SECONDS = float(os.environ.get("ORV_BENCH_IDLE_S", "300"))
SETTLE_SECONDS = float(os.environ.get("ORV_BENCH_SETTLE_S", "10"))
REPEAT = int(os.environ.get("ORV_BENCH_REPEAT", "3"))
# One figure alone: "idle" (the idle figures beside MiniBrowser's, with a line per process and
# per thread that woke), "startup" (start-up and idle beside MiniBrowser), "interface" (the four below) or one of
# INTERFACE_FIGURES.
ONLY = os.environ.get("ORV_BENCH_ONLY", "")
INTERFACE_FIGURES = ("page-switch", "task-detail", "media-scroll", "assistant-typing")
# Samples of the interface figures: return visits, task details opened, keys typed.
SAMPLES = int(os.environ.get("ORV_BENCH_SAMPLES", "20"))
MEDIA_FILES = int(os.environ.get("ORV_BENCH_MEDIA_FILES", "5000"))
TICKS = os.sysconf("SC_CLK_TCK")

SIGN_IN_BUTTON = "//button[contains(normalize-space(.), 'Tarayıcıda Giriş Yap')]"
SIGNED_IN = "//*[@aria-label='Çıkış Yap']"
# Resolves once the page has painted a frame after the call.
PAINTED = ("const done = arguments[arguments.length - 1];"
           "requestAnimationFrame(() => requestAnimationFrame(() => done(true)));")
SMALL_PAGE = ("<!doctype html><html lang=tr><meta charset=utf-8><title>Küçük sayfa</title>"
              "<body style='font-family:sans-serif'><h1>Merhaba</h1><p>Küçük bir sayfa.</p></body></html>")


def present(driver, xpath):
    try:
        return driver.find_xpath(xpath)
    except WebDriverError:
        return None


def load():
    return os.getloadavg()[0]


def children_of(pid):
    kids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            kids.append(int(entry))
    return kids


def program_processes(driver_pid):
    """Every process below the driver: the program or MiniBrowser and its web processes."""
    found, queue = [], children_of(driver_pid)
    while queue:
        pid = queue.pop()
        found.append(pid)
        queue.extend(children_of(pid))
    return found


def program_processes_of(pids):
    """The processes of `pids` still alive, and the children they started since."""
    alive = [pid for pid in pids if os.path.exists(f"/proc/{pid}")]
    found = set(alive)
    for pid in alive:
        found.update(program_processes(pid))
    return sorted(found)


def pss_of(pid):
    return memory_of(pid)[0]


def memory_of(pid):
    """PSS and private (USS) KiB of a process. PSS shares each library page among every process
    on the machine that maps it, so it moves with what else runs; the private part does not."""
    pss = private = 0
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    pss = int(line.split()[1])
                elif line.startswith(("Private_Clean:", "Private_Dirty:")):
                    private += int(line.split()[1])
    except OSError:
        pass
    return pss, private


def memory_samples_summary(samples):
    """Median and max of the PSS and private KiB of each process over the samples it was alive in,
    and of their sum over all the processes of each sample."""
    def spread_of(values):
        return statistics.median(values), max(values)
    pids = sorted({pid for sample in samples for pid in sample})
    per = {pid: tuple(spread_of([sample[pid][i] for sample in samples if pid in sample]) for i in (0, 1))
           for pid in pids}
    total = tuple(spread_of([sum(size[i] for size in sample.values()) for sample in samples]) for i in (0, 1))
    return per, total


def private_by_mapping(pid):
    """Private KiB of a process's mappings, summed by what they map (a file's path, or the
    kernel's name of an anonymous one: [heap], [stack], [anon:...]; unnamed anonymous mappings
    together as [anon])."""
    sizes, name = {}, None
    try:
        with open(f"/proc/{pid}/smaps") as f:
            for line in f:
                head = line.split(None, 5)
                if head and "-" in head[0] and not head[0].endswith(":"):
                    name = head[5].strip() if len(head) > 5 else "[anon]"
                elif line.startswith(("Private_Clean:", "Private_Dirty:")) and name is not None:
                    sizes[name] = sizes.get(name, 0) + int(line.split()[1])
    except OSError:
        return {}
    return sizes


def largest(sizes, count=10):
    return sorted(((size, name) for name, size in sizes.items()), reverse=True)[:count]


# The program's own process stands against MiniBrowser's; the engine's processes against theirs.
PROCESS_KINDS = {"orvesta": "UI process", "MiniBrowser": "UI process",
                 "WebKitWebProces": "web process", "WebKitNetworkPr": "network process"}


def mapping_differences(ours, peer, count=8):
    """For each kind of process both have one of, the mappings whose private sizes differ most
    between the two: (kind, [(our KiB, peer KiB, name)])."""
    def by_kind(mappings):
        return {PROCESS_KINDS.get(process.split("[")[0], process): sizes for process, sizes in mappings.items()}
    mine, theirs = by_kind(ours), by_kind(peer)
    result = []
    for kind in mine.keys() & theirs.keys():
        names = mine[kind].keys() | theirs[kind].keys()
        rows = [(mine[kind].get(name, 0), theirs[kind].get(name, 0), name) for name in names]
        rows.sort(key=lambda row: abs(row[0] - row[1]), reverse=True)
        result.append((kind, rows[:count]))
    return sorted(result)


def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return str(pid)


# Names of the threads seen, kept for those that end before the figures are printed.
THREAD_NAMES = {}


def thread_name(pid, task):
    try:
        with open(f"/proc/{pid}/task/{task}/comm") as f:
            THREAD_NAMES[(pid, task)] = f"{process_name(pid)}[{pid}]/{f.read().strip()}[{task}]"
    except OSError:
        pass
    return THREAD_NAMES.get((pid, task), f"{pid}/{task} (ended)")


def machine_ticks():
    """Busy and total processor ticks of the whole machine (all cores)."""
    with open("/proc/stat") as f:
        values = [int(v) for v in f.readline().split()[1:]]
    idle = values[3] + values[4]
    return sum(values) - idle, sum(values)


def cpu_and_switches(pids):
    """Each process's processor seconds (user + system, ended threads included), and each
    thread's context switches (voluntary, involuntary) and processor ticks."""
    seconds, switches, ticks = {}, {}, {}
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            seconds[pid] = (int(fields[11]) + int(fields[12])) / TICKS
            for task in os.listdir(f"/proc/{pid}/task"):
                counts = {}
                with open(f"/proc/{pid}/task/{task}/status") as f:
                    for line in f:
                        if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                            counts[line.split(":")[0]] = int(line.split()[1])
                with open(f"/proc/{pid}/task/{task}/stat") as f:
                    task_fields = f.read().rsplit(")", 1)[1].split()
                switches[(pid, task)] = sum(counts.values())
                if (pid, task) not in THREAD_NAMES:
                    thread_name(pid, task)
                switches[(pid, task, "voluntary")] = counts.get("voluntary_ctxt_switches", 0)
                ticks[(pid, task)] = int(task_fields[11]) + int(task_fields[12])
        except OSError:
            pass
    return seconds, switches, ticks


# Seconds between memory samples in the idle period: the web process's heap grows and
# shrinks by tens of MiB between collections, so one reading says little.
MEMORY_EVERY = 10.0


def watch(pids, seconds, every=1.0, memory_every=MEMORY_EVERY):
    """Readings over `seconds`, one each `every` s, merged so that a thread that ended in
    between keeps the counts of its last reading (the engine starts and ends helper threads
    for each garbage collection and compilation); and the PSS and private KiB of each process
    at the start, each `memory_every` s and at the end."""
    merged = cpu_and_switches(pids)
    first = (dict(merged[0]), dict(merged[1]), dict(merged[2]))
    memory = [{pid: memory_of(pid) for pid in pids}]
    began = time.monotonic()
    end = began + seconds
    next_memory = began + memory_every
    while True:
        left = end - time.monotonic()
        if left <= 0:
            break
        time.sleep(min(every, left))
        alive = program_processes_of(pids)
        reading = cpu_and_switches(alive)
        merged[0].update(reading[0])
        merged[1].update(reading[1])
        merged[2].update(reading[2])
        now = time.monotonic()
        if now >= next_memory or now >= end:
            memory.append({pid: memory_of(pid) for pid in alive if os.path.exists(f"/proc/{pid}")})
            next_memory += memory_every
    return first, merged, memory


def woken(before, after, kind=None):
    """Switches of each thread between two readings (all, or only the voluntary ones: the thread
    slept and was woken; the involuntary ones are preemptions, which grow with the machine's
    load); threads new since the first reading count from zero."""
    def wanted(key):
        return len(key) == 2 if kind is None else len(key) == 3
    return {key[:2]: count - before.get(key, 0) for key, count in after.items()
            if wanted(key) and count > before.get(key, 0)}


def busiest_threads(before, after, elapsed, count=14):
    """Lines of the threads that switched most between two readings: name, switches a second, CPU."""
    (_, sw0, t0), (_, sw1, t1) = before, after
    voluntary = woken(sw0, sw1, "voluntary")
    rows = [(woke / elapsed, voluntary.get(key, 0) / elapsed, (t1[key] - t0.get(key, 0)) / TICKS / elapsed * 100,
             thread_name(*key)) for key, woke in woken(sw0, sw1).items()]
    rows.sort(reverse=True)
    return [f"  {name:60} {rate:7.2f} /s ({slept:5.2f} woken) {cpu:6.2f} %" for rate, slept, cpu, name in rows[:count]]


def per_process(pids, sizes, before, after, elapsed, sampled):
    """Lines of each process: name, wakeups a second, processor share over the period, PSS and
    private memory read once after settling, and their median and max over the period."""
    (s0, sw0, _), (s1, sw1, _) = before, after
    woke, voluntary = woken(sw0, sw1), woken(sw0, sw1, "voluntary")
    lines = []
    for pid in pids:
        rate = sum(n for (p, _), n in woke.items() if p == pid) / elapsed
        slept = sum(n for (p, _), n in voluntary.items() if p == pid) / elapsed
        cpu = (s1.get(pid, 0) - s0.get(pid, 0)) / elapsed * 100
        lines.append(f"  {process_name(pid) + f'[{pid}]':60} {rate:7.2f} /s ({slept:5.2f} woken) {cpu:6.2f} %  "
                     f"PSS {sizes[pid][0] / 1024:6.1f} MiB, private {sizes[pid][1] / 1024:6.1f} MiB")
        if pid in sampled:
            (pss_median, pss_max), (private_median, private_max) = sampled[pid]
            lines.append(f"  {'':60} sampled: PSS median {pss_median / 1024:6.1f} max {pss_max / 1024:6.1f} MiB, "
                         f"private median {private_median / 1024:6.1f} max {private_max / 1024:6.1f} MiB")
    return lines


def driver_pid(desktop):
    return next(p.pid for p in desktop.procs if "WebKitWebDriver" in " ".join(p.args))


def start_and_paint(desktop, binary, ready):
    """Seconds from the session request to a painted frame once `ready` holds, and the load then."""
    began = time.monotonic()
    desktop.driver.start(binary, ["--automation"])
    ready()
    desktop.driver.execute_async(PAINTED)
    return time.monotonic() - began, load()


def idle_figures(desktop):
    time.sleep(SETTLE_SECONDS)
    pids = program_processes(driver_pid(desktop))
    sizes = {pid: memory_of(pid) for pid in pids}
    pss = {pid: size[0] for pid, size in sizes.items()}
    memory = sum(pss.values()), load(), sum(size[1] for size in sizes.values())
    machine0, load_before, began = machine_ticks(), load(), time.monotonic()
    before, after, samples = watch(pids, IDLE_SECONDS)
    elapsed, machine1 = time.monotonic() - began, machine_ticks()
    sampled, sampled_total = memory_samples_summary(samples)
    mappings = {pid: private_by_mapping(pid) for pid in pids}
    (cpu0, sw0, _), (cpu1, sw1, _) = before, after
    busy = (machine1[0] - machine0[0]) / max(1, machine1[1] - machine0[1]) * os.cpu_count() * 100
    seconds = sum(cpu1.values()) - sum(cpu0.get(pid, 0) for pid in cpu1)
    return {"pss": memory, "cpu": (seconds / elapsed * 100, seconds, sum(woken(sw0, sw1).values()) / elapsed, load(),
                                   sum(woken(sw0, sw1, "voluntary").values()) / elapsed),
            "load": (load_before, load(), busy),
            "processes": len(pids), "per_process": per_process(pids, sizes, before, after, elapsed, sampled),
            "sampled": sampled_total, "samples": len(samples),
            "series": [(sum(size[0] for size in sample.values()), sum(size[1] for size in sample.values()))
                       for sample in samples],
            "mappings": {f"{process_name(pid)}[{pid}]": rows for pid, rows in mappings.items()},
            "threads": busiest_threads(before, after, elapsed)}


def start_signed_in(driver):
    """Starts the program and waits for the signed-in frame, signing in through the
    browser when no session is stored."""
    driver.start(BINARY, ["--automation"])
    first = wait_until(lambda: present(driver, SIGN_IN_BUTTON) or present(driver, SIGNED_IN), timeout=60)
    if not present(driver, SIGNED_IN):
        driver.click(first)
    wait_until(lambda: driver.find_xpath(SIGNED_IN), timeout=60, what="the signed-in frame")


def bench_program():
    desktop = Desktop("bench-ui", fake_server=True)
    try:
        desktop.install_default_browser()
        driver = desktop.driver
        # Sign in once; later starts restore the stored session, as a user's do.
        start_signed_in(driver)
        driver.close()
        starts = []
        for _ in range(0 if ONLY == "idle" else REPEAT):
            time.sleep(1.0)
            starts.append(start_and_paint(desktop, BINARY, lambda: wait_until(
                lambda: driver.find_xpath(SIGNED_IN), timeout=60, interval=0.02, what="the signed-in frame")))
            if _ < REPEAT - 1:
                driver.close()
        if not starts:
            driver.start(BINARY, ["--automation"])
            wait_until(lambda: driver.find_xpath(SIGNED_IN), timeout=60, what="the signed-in frame")
        idle = idle_figures(desktop)
        return starts, idle
    finally:
        desktop.stop()


def bench_minibrowser():
    desktop = Desktop("bench-minibrowser")
    page = tempfile.NamedTemporaryFile("w", suffix=".html", delete=False)
    page.write(SMALL_PAGE)
    page.close()
    try:
        driver = desktop.driver
        starts = []
        runs = 1 if ONLY == "idle" else REPEAT
        for i in range(runs):
            time.sleep(1.0)

            def shown():
                driver.request("POST", driver.s("/url"), {"url": f"file://{page.name}"})
                wait_until(lambda: driver.execute("return document.readyState;") == "complete", timeout=30)
            starts.append(start_and_paint(desktop, MINIBROWSER, shown))
            if i < runs - 1:
                driver.close()
        idle = idle_figures(desktop)
        return starts, idle
    finally:
        desktop.stop()
        os.unlink(page.name)


# ---- how fast the interface answers -------------------------------------------------------------

# The end of the frame that shows what the page holds now: a message posted from a frame callback
# is handled once that frame's style, layout and paint are done.
FRAME_END_JS = """
const afterFrame = (then) => requestAnimationFrame(() => {
  const channel = new MessageChannel();
  channel.port1.onmessage = () => then(performance.now());
  channel.port2.postMessage(null);
});
const visible = (css) => [...document.querySelectorAll(css)].some((e) => e.getClientRects().length > 0);
"""

# Clicks what the XPath finds and gives the milliseconds until the end of the first frame in which
# an element of `ready` (CSS) is on screen.
CLICK_TO_PAINT = FRAME_END_JS + """
const [xpath, ready] = arguments; const done = arguments[arguments.length - 1];
const target = document.evaluate(xpath, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
if (!target) { done({error: `nothing at ${xpath}`}); return; }
const began = performance.now();
target.click();
const frame = () => {
  if (visible(ready)) { const channel = new MessageChannel(); channel.port1.onmessage = () => done({ms: performance.now() - began}); channel.port2.postMessage(null); }
  else if (performance.now() - began > 25000) done({error: `${ready} never showed`});
  else requestAnimationFrame(frame);
};
requestAnimationFrame(frame);
"""

# Scrolls the media list by `step` pixels a frame (0: a screenful) and gives the gaps between the
# frames' timestamps.
SCROLL_GAPS = """
const [by] = arguments; const done = arguments[arguments.length - 1];
const box = document.querySelector('[data-page=media] [data-slot=file-list-scroll]');
box.scrollTop = 0;
const gaps = []; let last = null; let steps = 0; const began = performance.now();
const step = (now) => {
  if (last !== null) gaps.push(now - last);
  last = now;
  box.scrollTop += by || box.clientHeight;
  if (++steps < 150 && now - began < 20000 && box.scrollTop + box.clientHeight < box.scrollHeight) requestAnimationFrame(step);
  else done({gaps, rows: document.querySelectorAll('[data-page=media] [data-slot=file-row]').length});
};
requestAnimationFrame(step);
"""

# Records, for every key pressed in the focused composer, the milliseconds from the key event to
# the end of the frame that follows it.
KEY_PROBE = FRAME_END_JS + """
const area = document.querySelector('[data-page=ai] textarea');
window.__benchKeys = [];
area.addEventListener('keydown', (event) => {
  const now = performance.now();
  // the event's own time where it shares the page's clock (it includes the wait in the queue)
  const began = event.timeStamp > 0 && event.timeStamp <= now ? event.timeStamp : now;
  afterFrame((end) => window.__benchKeys.push(end - began));
}, true);
area.focus();
return true;
"""


def sidebar_entry(label):
    return f"//nav[@aria-label='Ana gezinme']//button[@data-slot='sidebar-entry'][normalize-space(.)='{label}']"


TASK_ROWS = "[data-page=tasks] [data-slot=task-row]"
TASK_DETAIL_LOADED = "[data-page=tasks] [data-slot=task-detail] [data-slot=task-time]"
DASHBOARD_SHOWN = "[data-page=dashboard] > *"


def click_to_paint(driver, xpath, ready):
    answer = driver.execute_async(CLICK_TO_PAINT, xpath, ready)
    if "error" in answer:
        raise RuntimeError(answer["error"])
    return answer["ms"]


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, max(0, round(share * (len(ordered) - 1))))]


def spread(values):
    """Median, 95th percentile and the largest of a list of milliseconds."""
    return {"median": statistics.median(values), "p95": percentile(values, 0.95), "max": max(values), "n": len(values)}


def signed_in_program(desktop):
    """Starts the program and signs in (through the browser the first time)."""
    driver = desktop.driver
    start_signed_in(driver)
    wait_until(lambda: driver.execute(f"return document.querySelector('{DASHBOARD_SHOWN}') !== null;"),
               timeout=60, what="the dashboard")
    driver.execute_async(PAINTED)


def page_switch_figures(desktop):
    """The tasks page's first visit (its code, its first page of tasks) and return visits to it from
    the dashboard."""
    driver = desktop.driver
    first = click_to_paint(driver, sidebar_entry("Görevler"), TASK_ROWS), load()
    returns = []
    for _ in range(SAMPLES):
        click_to_paint(driver, sidebar_entry("Kontrol Paneli"), DASHBOARD_SHOWN)
        returns.append(click_to_paint(driver, sidebar_entry("Görevler"), TASK_ROWS))
    return {"first": first, "return": (spread(returns), load())}


def task_detail_figures(desktop):
    """Each of the first tasks of the list opened for the first time, then back to the list."""
    driver = desktop.driver
    click_to_paint(driver, sidebar_entry("Görevler"), TASK_ROWS)
    pids = program_processes(driver_pid(desktop))
    opened, cpu = [], 0.0
    for i in range(min(SAMPLES, 20)):
        row = f"(//*[@data-page='tasks']//button[@data-slot='task-row'])[{i + 1}]"
        before = cpu_and_switches(pids)[0]
        opened.append(click_to_paint(driver, row, TASK_DETAIL_LOADED))
        cpu += cpu_and_switches(pids)[0] - before
        click_to_paint(driver, "//*[@data-page='tasks']//button[@aria-label='Görev listesine dön']", TASK_ROWS)
    # the processor time of all the program's processes an open (the driver's round trip included)
    return {"first-open": (spread(opened), load(), cpu * 1000 / len(opened)), "very-first": opened[0]}


def media_card(files):
    """A card of `files` small photos, or the reason none can be made."""
    from card_image import CardImage, unavailable_reason
    reason = unavailable_reason()
    if reason:
        return None, reason
    work = tempfile.mkdtemp(prefix="orv-bench-card-")
    card = CardImage(os.path.join(work, "card"), label="BENCHCARD", size_mb=512)
    morning = time.mktime((2025, 3, 7, 10, 0, 0, 0, 0, -1))
    for i in range(files):
        card.write(f"DCIM/{100 + i // 999}CANON/IMG_{i + 1:05d}.JPG", b"\xff\xd8" + os.urandom(510), morning + i * 5)
    card.work = work
    return card, None


def choose_volume(driver, mount_point):
    """Makes the card the media page's source disk (the page takes a disk by itself when none was
    chosen; otherwise it is picked in the volume bar)."""
    name = wait_until(lambda: next((v["name"] for v in driver.invoke("list_volumes")["value"] if v["path"] == mount_point), None),
                      timeout=30, what="the card among the disks")
    trigger = "[data-page=media] [data-slot=volume-bar] [aria-label='Kaynak disk']"
    chosen = lambda: driver.execute("const t = document.querySelector(arguments[0]); return t ? t.textContent.trim() : null;", trigger)
    try:
        wait_until(lambda: chosen() == name, timeout=10)
        return
    except AssertionError:
        pass
    driver.click_when_ready(lambda: driver.find(trigger), what="the disk list")
    driver.click_when_ready(lambda: driver.find_xpath(f"//*[@role='option'][normalize-space(.)='{name}']"), what="the card")
    wait_until(lambda: chosen() == name, timeout=20, what="the card as the source disk")


def media_scroll_figures(desktop, card):
    driver = desktop.driver
    click_to_paint(driver, sidebar_entry("Medya Aktarımı"), "[data-page=media] [data-slot=volume-bar]")
    choose_volume(driver, card.mount_point)
    wait_until(lambda: (driver.execute("const e = document.querySelector('[data-page=media] [data-slot=file-list-total]');"
                                       " return e ? e.textContent : '';") or "").startswith(f"{MEDIA_FILES} dosya"),
               timeout=180, what="the card's files listed")
    driver.execute_async(PAINTED)
    figures = {}
    pids = program_processes(driver_pid(desktop))
    # a screenful a frame (every row new), and a wheel's notch (three rows) a frame
    for name, by in (("page", 0), ("wheel", 84)):
        gaps = []
        before = cpu_and_switches(pids)[0]
        for _ in range(3):
            gaps.extend(driver.execute_async(SCROLL_GAPS, by)["gaps"])
        # the processor time of all the program's processes a frame, which the load moves little
        cpu_ms = (cpu_and_switches(pids)[0] - before) * 1000 / max(1, len(gaps))
        figures[name] = (spread(gaps), load(), cpu_ms)
    return figures


def assistant_typing_figures(desktop):
    driver = desktop.driver
    click_to_paint(driver, sidebar_entry("AI Asistan"), "[data-page=ai] [data-slot=chat-sidebar]")
    conversation = "//*[@data-page='ai']//*[@data-slot='chat-conversation']//button[normalize-space(.)='Sezon çekim takvimi']"
    driver.click_when_ready(lambda: driver.find_xpath(conversation), timeout=30, what="the long conversation")
    wait_until(lambda: driver.execute("return document.querySelectorAll('[data-page=ai] [data-slot=chat-message]').length;") >= 120,
               timeout=60, what="the long conversation's messages")
    driver.execute_async(PAINTED)
    driver.execute(KEY_PROBE)
    area = driver.find("[data-page=ai] textarea")
    text = "Bu haftanın çekim planını tekrar özetler misin lütfen"[:max(SAMPLES, 10)]
    pids = program_processes(driver_pid(desktop))
    before = cpu_and_switches(pids)[0]
    for char in text:
        driver.request("POST", driver.s(f"/element/{area}/value"), {"text": char})
    driver.execute_async(PAINTED)
    keys = wait_until(lambda: (lambda k: k if len(k) >= len(text) else None)(driver.execute("return window.__benchKeys;")),
                      timeout=30, what="a frame after every key")
    # the processor time of all the program's processes a key (the driver's round trips included)
    cpu_ms = (cpu_and_switches(pids)[0] - before) * 1000 / len(text)
    return {"keys": (spread(keys), load(), cpu_ms)}


def bench_interface(figures):
    desktop = Desktop("bench-interface", fake_server=True)
    card, card_missing = None, None
    results = {}
    try:
        desktop.install_default_browser()
        if "media-scroll" in figures:
            made = time.monotonic()
            card, card_missing = media_card(MEDIA_FILES)
            if card:
                print(f"(a card of {MEDIA_FILES} files made in {time.monotonic() - made:.0f} s)", flush=True)
        for figure in figures:
            # each figure in a program of its own, so that every first visit is one
            signed_in_program(desktop)
            if figure == "page-switch":
                # a first visit happens once a program: REPEAT programs, the last also returns
                firsts = []
                for _ in range(REPEAT - 1):
                    firsts.append(click_to_paint(desktop.driver, sidebar_entry("Görevler"), TASK_ROWS))
                    desktop.driver.close()
                    signed_in_program(desktop)
                results[figure] = page_switch_figures(desktop)
                firsts.append(results[figure]["first"][0])
                results[figure]["first"] = (spread(firsts), load())
            elif figure == "task-detail":
                results[figure] = task_detail_figures(desktop)
            elif figure == "media-scroll":
                results[figure] = media_scroll_figures(desktop, card) if card else {"missing": card_missing}
            elif figure == "assistant-typing":
                results[figure] = assistant_typing_figures(desktop)
            desktop.driver.close()
        return results
    finally:
        desktop.stop()
        if card:
            card.close()
            shutil.rmtree(card.work, ignore_errors=True)


def print_interface(results):
    def ms(s):
        return f"median {s['median']:.0f} ms, p95 {s['p95']:.0f} ms, max {s['max']:.0f} ms ({s['n']})"
    if "page-switch" in results:
        r = results["page-switch"]
        print(f"sidebar click to painted page, tasks, first visit: {ms(r['first'][0])} (load {r['first'][1]:.1f})")
        print(f"sidebar click to painted page, tasks, return visit: {ms(r['return'][0])} (load {r['return'][1]:.1f})")
    if "task-detail" in results:
        r = results["task-detail"]
        print(f"task detail, first open: {ms(r['first-open'][0])}; the very first {r['very-first']:.0f} ms, "
              f"{r['first-open'][2]:.0f} ms of processor time an open (load {r['first-open'][1]:.1f})")
    if "media-scroll" in results:
        r = results["media-scroll"]
        if "missing" in r:
            print(f"media list scroll: not measured ({r['missing']})")
        else:
            for key, what in (("page", "a screenful"), ("wheel", "three rows")):
                gaps, at, cpu_ms = r[key]
                print(f"media list of {MEDIA_FILES} files, {what} a frame, frame gaps: {ms(gaps)}, "
                      f"{cpu_ms:.0f} ms of processor time a frame (load {at:.1f})")
    if "assistant-typing" in results:
        r = results["assistant-typing"]
        print(f"assistant, 120 messages, key to frame: {ms(r['keys'][0])}, "
              f"{r['keys'][2]:.0f} ms of processor time a key (load {r['keys'][1]:.1f})")


def median_start(starts):
    return statistics.median(s for s, _ in starts), statistics.median(l for _, l in starts)


def idle_rows(ours, peer):
    def ratio(a, b):
        return f"{a / b:.2f}x" if b else ""
    return [
        ("idle PSS, all processes", f"{ours['pss'][0] / 1024:.0f} MiB ({ours['processes']})",
         f"{peer['pss'][0] / 1024:.0f} MiB ({peer['processes']})",
         ratio(ours['pss'][0], peer['pss'][0]), f"{ours['pss'][1]:.1f} / {peer['pss'][1]:.1f}"),
        ("  private (USS)", f"{ours['pss'][2] / 1024:.0f} MiB", f"{peer['pss'][2] / 1024:.0f} MiB",
         ratio(ours['pss'][2], peer['pss'][2]), ""),
    ] + [
        (f"  {kind}, {what} of {ours['samples']} / {peer['samples']}", f"{ours['sampled'][i][j] / 1024:.0f} MiB",
         f"{peer['sampled'][i][j] / 1024:.0f} MiB", ratio(ours['sampled'][i][j], peer['sampled'][i][j]), "")
        for i, kind in ((0, "PSS"), (1, "private")) for j, what in ((0, "median"), (1, "max"))
    ] + [
        (f"idle CPU over {IDLE_SECONDS:g} s", f"{ours['cpu'][0]:.2f} % ({ours['cpu'][1]:.2f} s)",
         f"{peer['cpu'][0]:.2f} % ({peer['cpu'][1]:.2f} s)", ratio(ours['cpu'][0], peer['cpu'][0]),
         f"{ours['cpu'][3]:.1f} / {peer['cpu'][3]:.1f}"),
        ("idle wakeups (context switches)", f"{ours['cpu'][2]:.2f} /s", f"{peer['cpu'][2]:.2f} /s",
         ratio(ours['cpu'][2], peer['cpu'][2]), ""),
        ("  of which woken from a wait", f"{ours['cpu'][4]:.2f} /s", f"{peer['cpu'][4]:.2f} /s",
         ratio(ours['cpu'][4], peer['cpu'][4]), ""),
    ]


def print_table(rows):
    print(f"{'figure':38} {'orvesta':>22} {'MiniBrowser':>22} {'ratio':>7}  load (ours / peer)")
    for name, ours, peer, ratio, loads in rows:
        print(f"{name:38} {ours:>22} {peer:>22} {ratio:>7}  {loads}")


def print_idle_detail(name, idle):
    before, after, busy = idle["load"]
    print(f"{name}: load {before:.1f} at the start of the period, {after:.1f} at its end; "
          f"the machine was {busy:.0f} % of one core busy on average ({os.cpu_count()} cores)")
    print("  processes (wakeups a second, CPU, PSS):")
    print("\n".join("  " + line for line in idle["per_process"]))
    print("  threads that woke most (wakeups a second, CPU):")
    print("\n".join("  " + line for line in idle["threads"]))
    print("  PSS / private of all the processes at each sample, MiB: "
          + ", ".join(f"{pss / 1024:.0f}/{private / 1024:.0f}" for pss, private in idle["series"]))
    print("  mappings holding the most private memory at the end of the period:")
    for process, rows in idle["mappings"].items():
        print(f"    {process}")
        print("\n".join(f"      {size / 1024:8.1f} MiB  {name}" for size, name in largest(rows)))


def print_mapping_differences(ours, peer):
    print("mappings whose private sizes differ most, orvesta against MiniBrowser (end of each period):")
    for kind, rows in mapping_differences(ours["mappings"], peer["mappings"]):
        print(f"  {kind}")
        print("\n".join(f"    {mine / 1024:8.1f} MiB against {theirs / 1024:8.1f} MiB ({(mine - theirs) / 1024:+7.1f})  {name}"
                        for mine, theirs, name in rows))


def main():
    if ONLY == "idle":
        print(f"idle bench: {IDLE_SECONDS:g} s after {SETTLE_SECONDS:g} s, signed in on the dashboard (MiniBrowser: a small page)")
        _, ours_idle = bench_program()
        _, peer_idle = bench_minibrowser()
        print_table(idle_rows(ours_idle, peer_idle))
        print_idle_detail("orvesta", ours_idle)
        print_idle_detail("MiniBrowser", peer_idle)
        print_mapping_differences(ours_idle, peer_idle)
        return
    if ONLY in INTERFACE_FIGURES or ONLY == "interface":
        print_interface(bench_interface([ONLY] if ONLY in INTERFACE_FIGURES else list(INTERFACE_FIGURES)))
        return
    print(f"ui bench: {REPEAT} starts each, idle {IDLE_SECONDS:g} s after {SETTLE_SECONDS:g} s; load = one-minute load average")
    ours_starts, ours_idle = bench_program()
    peer_starts, peer_idle = bench_minibrowser()
    (ours_s, ours_l), (peer_s, peer_l) = median_start(ours_starts), median_start(peer_starts)
    print_table([("start-up to painted window (median)", f"{ours_s:.2f} s", f"{peer_s:.2f} s", f"{ours_s / peer_s:.2f}x",
                  f"{ours_l:.1f} / {peer_l:.1f}")] + idle_rows(ours_idle, peer_idle))
    print("each start: " + ", ".join(f"{s:.2f} s (load {l:.1f})" for s, l in ours_starts)
          + " | MiniBrowser: " + ", ".join(f"{s:.2f} s (load {l:.1f})" for s, l in peer_starts))
    print_idle_detail("orvesta", ours_idle)
    print_idle_detail("MiniBrowser", peer_idle)
    if ONLY != "startup":
        print_interface(bench_interface(list(INTERFACE_FIGURES)))


if __name__ == "__main__":
    main()
