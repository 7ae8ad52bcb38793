"""Start-up, idle memory and idle processor time of the real program against
WebKitGTK's MiniBrowser showing a small page, both driven through
WebKitWebDriver under Xvfb (run through scripts/bench-ui).

Start-up: from the WebDriver session request (which starts the program) to the
first frame painted after the page shows the signed-in frame (MiniBrowser: after
its small page). Idle: signed in on the dashboard, the proportional set size
(PSS) of every process the driver started and the processor time and context
switches they use over a period. The one-minute load average is printed beside
each figure; on a shared machine the figures move with it.
"""

import os
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests", "e2e"))
from harness import BINARY, Desktop, WebDriverError, wait_until  # noqa: E402

MINIBROWSER = os.environ.get("ORV_BENCH_MINIBROWSER", "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser")
IDLE_SECONDS = float(os.environ.get("ORV_BENCH_IDLE_S", "60"))
SETTLE_SECONDS = float(os.environ.get("ORV_BENCH_SETTLE_S", "10"))
REPEAT = int(os.environ.get("ORV_BENCH_REPEAT", "3"))
# "idle": only the program's idle figures, with a line per thread that woke.
ONLY = os.environ.get("ORV_BENCH_ONLY", "")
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


def pss_kib(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def thread_name(pid, task):
    try:
        with open(f"/proc/{pid}/comm") as f:
            process = f.read().strip()
        with open(f"/proc/{pid}/task/{task}/comm") as f:
            return f"{process}/{f.read().strip()}"
    except OSError:
        return f"{pid}/{task}"


def cpu_and_switches(pids):
    """Processor seconds (user + system) of the processes, and each thread's context switches
    and processor ticks."""
    seconds, switches, ticks = 0, {}, {}
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            seconds += (int(fields[11]) + int(fields[12])) / TICKS
            for task in os.listdir(f"/proc/{pid}/task"):
                with open(f"/proc/{pid}/task/{task}/status") as f:
                    switches[(pid, task)] = sum(int(line.split()[1]) for line in f
                                                if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")))
                with open(f"/proc/{pid}/task/{task}/stat") as f:
                    task_fields = f.read().rsplit(")", 1)[1].split()
                ticks[(pid, task)] = int(task_fields[11]) + int(task_fields[12])
        except OSError:
            pass
    return seconds, switches, ticks


def busiest_threads(before, after, elapsed, count=12):
    """Lines of the threads that switched most between two readings: name, switches a second, CPU."""
    (_, sw0, t0), (_, sw1, t1) = before, after
    rows = []
    for key, value in sw1.items():
        woke = value - sw0.get(key, 0)
        if woke > 0:
            rows.append((woke / elapsed, (t1[key] - t0.get(key, 0)) / TICKS / elapsed * 100, thread_name(*key)))
    rows.sort(reverse=True)
    return [f"  {name:50} {rate:7.2f} /s {cpu:6.2f} %" for rate, cpu, name in rows[:count]]


def switches_between(before, after):
    # Threads that ended in between are lost; new ones count from zero.
    return sum(count - before.get(key, 0) for key, count in after.items())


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
    pids = program_processes(driver_pid(desktop))
    time.sleep(SETTLE_SECONDS)
    pids = program_processes(driver_pid(desktop))
    memory = pss_kib(pids), load()
    before = cpu_and_switches(pids)
    began = time.monotonic()
    time.sleep(IDLE_SECONDS)
    after = cpu_and_switches(program_processes(driver_pid(desktop)))
    elapsed = time.monotonic() - began
    (cpu0, sw0, _), (cpu1, sw1, _) = before, after
    return {"pss": memory, "cpu": ((cpu1 - cpu0) / elapsed * 100, cpu1 - cpu0, switches_between(sw0, sw1) / elapsed, load()),
            "processes": len(pids), "threads": busiest_threads(before, after, elapsed)}


def bench_program():
    desktop = Desktop("bench-ui", fake_server=True)
    try:
        desktop.install_default_browser()
        driver = desktop.driver
        # Sign in once; later starts restore the stored session, as a user's do.
        driver.start(BINARY, ["--automation"])
        first = wait_until(lambda: present(driver, SIGN_IN_BUTTON) or present(driver, SIGNED_IN), timeout=60)
        if not present(driver, SIGNED_IN):
            driver.click(first)
        wait_until(lambda: driver.find_xpath(SIGNED_IN), timeout=60, what="the signed-in frame")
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
        for i in range(REPEAT):
            time.sleep(1.0)

            def shown():
                driver.request("POST", driver.s("/url"), {"url": f"file://{page.name}"})
                wait_until(lambda: driver.execute("return document.readyState;") == "complete", timeout=30)
            starts.append(start_and_paint(desktop, MINIBROWSER, shown))
            if i < REPEAT - 1:
                driver.close()
        idle = idle_figures(desktop)
        return starts, idle
    finally:
        desktop.stop()
        os.unlink(page.name)


def median_start(starts):
    return statistics.median(s for s, _ in starts), statistics.median(l for _, l in starts)


def main():
    if ONLY == "idle":
        _, idle = bench_program()
        print(f"idle over {IDLE_SECONDS:g} s after {SETTLE_SECONDS:g} s, signed in on the dashboard: "
              f"{idle['cpu'][0]:.2f} % of a core ({idle['cpu'][1]:.2f} s), {idle['cpu'][2]:.1f} context switches/s, "
              f"{idle['processes']} processes, load {idle['cpu'][3]:.1f}")
        print("threads that woke most (switches a second, CPU):")
        print("\n".join(idle["threads"]))
        return
    print(f"ui bench: {REPEAT} starts each, idle {IDLE_SECONDS:g} s after {SETTLE_SECONDS:g} s; load = one-minute load average")
    ours_starts, ours_idle = bench_program()
    peer_starts, peer_idle = bench_minibrowser()
    (ours_s, ours_l), (peer_s, peer_l) = median_start(ours_starts), median_start(peer_starts)
    rows = [
        ("start-up to painted window (median)", f"{ours_s:.2f} s", f"{peer_s:.2f} s", f"{ours_s / peer_s:.2f}x", f"{ours_l:.1f} / {peer_l:.1f}"),
        ("idle PSS, all processes", f"{ours_idle['pss'][0] / 1024:.0f} MiB ({ours_idle['processes']})",
         f"{peer_idle['pss'][0] / 1024:.0f} MiB ({peer_idle['processes']})",
         f"{ours_idle['pss'][0] / peer_idle['pss'][0]:.2f}x", f"{ours_idle['pss'][1]:.1f} / {peer_idle['pss'][1]:.1f}"),
        (f"idle CPU over {IDLE_SECONDS:g} s", f"{ours_idle['cpu'][0]:.2f} % ({ours_idle['cpu'][1]:.2f} s)",
         f"{peer_idle['cpu'][0]:.2f} % ({peer_idle['cpu'][1]:.2f} s)", "", f"{ours_idle['cpu'][3]:.1f} / {peer_idle['cpu'][3]:.1f}"),
        ("idle context switches", f"{ours_idle['cpu'][2]:.1f} /s", f"{peer_idle['cpu'][2]:.1f} /s", "", ""),
    ]
    print(f"{'figure':38} {'orvesta':>22} {'MiniBrowser':>22} {'ratio':>7}  load (ours / peer)")
    for name, ours, peer, ratio, loads in rows:
        print(f"{name:38} {ours:>22} {peer:>22} {ratio:>7}  {loads}")
    print("each start: " + ", ".join(f"{s:.2f} s (load {l:.1f})" for s, l in ours_starts)
          + " | MiniBrowser: " + ", ".join(f"{s:.2f} s (load {l:.1f})" for s, l in peer_starts))


if __name__ == "__main__":
    main()
