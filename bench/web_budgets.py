#!/usr/bin/env python3
"""Measures the page's budgets in headless Chromium and prints them.

    bench/web_budgets.py [SITE]     (default build-web/site, from tools/build-web.sh)

- the sizes before compression of mapwalk's page (the files at the top)
  and of the whole site with the examples' pages;
- the first view on screen: from the start of loading to the first picture
  drawn, the median of five fresh loads;
- virtual time against real time for a key script of one idle minute;
- the pace of the live walk: the PC's clock against the page's while an
  arrow key is held, and over 10 s standing still;
- the processor time of the page's main thread while the walk stands still,
  over 5 s;
- the processor time of all of Chromium's processes, headed under Xvfb
  (drawn by the processor), while the walk stands still on an unchanged
  picture against about:blank in the same set-up, three rounds of both, in
  three stretches of each browser's time: from 34 s to 56 s after the page
  was started (or about:blank opened), standing still, and from 90 s to
  150 s, a minute after a warm-up as one measures from outside, which the
  goal is for; and from 12 s to 22 s, where Chromium still writes what a visit to a
  served page left it to write (its Top Sites, its caches' indexes, 20 s
  after their last change). Chromium's own timers run at about 30 s and 60 s
  after it starts, in every browser alike: the first two stretches keep
  clear of them, the last takes them in.

    bench/web_budgets.py SITE --idle     only the last of these
"""
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
from page_test import Served, chromium, quit_chromium, wait_for  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

IDLE_MS = 60000
IDLE_GOAL = 1.5     # the idle page's processor time at most this many times about:blank's
# The stretches measured, in seconds after the page was started: the first
# begins later than the page listens for gamepads after its last input (input.js).
IDLE_EARLY = (12, 22)
IDLE_STILL = (34, 56)
# A minute after a warm-up of a minute and a half, as one measures from outside:
# Chromium's own timers fall into it, the page's and about:blank's alike.
IDLE_LONG = (90, 150)
IDLE_ROUNDS = 3


def process_times(root):
    """The processor time (in seconds) of the process `root` and all its
    descendants now, by thread (process, thread and the thread's start).
    Each thread's time on a processor comes from its schedstat, in
    nanoseconds: utime and stime come in ticks of 10 ms, as coarse as all of
    about:blank's time over 10 s."""
    parents = {}
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % pid) as f:
                parents[int(pid)] = int(f.read().rsplit(")", 1)[1].split()[1])
        except OSError:
            continue  # gone meanwhile
    children = {}
    for pid, ppid in parents.items():
        children.setdefault(ppid, []).append(pid)
    times, todo = {}, [root]
    while todo:
        pid = todo.pop()
        todo.extend(children.get(pid, []))
        try:
            threads = os.listdir("/proc/%d/task" % pid)
        except OSError:
            continue
        for tid in threads:
            try:
                with open("/proc/%d/task/%s/stat" % (pid, tid)) as f:
                    start = f.read().rsplit(")", 1)[1].split()[19]
                with open("/proc/%d/task/%s/schedstat" % (pid, tid)) as f:
                    times[(pid, tid, start)] = int(f.read().split()[0]) / 1e9
            except OSError:
                continue
    return times


def tree_cpu(root, start, stretches):
    """The share of one core that the process tree of `root` takes in each of
    `stretches` (pairs of seconds after the time.monotonic() `start`); threads
    that began meanwhile are counted from nothing, those that ended not at all."""
    shares = []
    for begin, end in stretches:
        time.sleep(max(0, start + begin - time.monotonic()))
        before, wall = process_times(root), time.monotonic()
        time.sleep(max(0, start + end - time.monotonic()))
        after = process_times(root)
        shares.append(sum(t - before.get(key, 0) for key, t in after.items()) / (time.monotonic() - wall))
    return shares


class Xvfb:
    """A virtual X display of its own, for a headed browser."""

    def __init__(self):
        read, write = os.pipe()
        self.process = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24",
                                         "-nolisten", "tcp"], pass_fds=(write,), stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            self.display = ":" + f.readline().strip()

    def close(self):
        self.process.terminate()
        self.process.wait()


def idle_share(served, walk):
    """One headed browser's processor shares standing still, in the stretches
    IDLE_EARLY and IDLE_STILL: the walk's page (started by a key, then left
    alone) or about:blank. Returns the shares and whether the picture stayed
    the same from the first stretch to the end."""
    driver = chromium(headed=True)
    try:
        stretches = (IDLE_EARLY, IDLE_STILL, IDLE_LONG)
        if not walk:
            driver.get("about:blank")
            return tree_cpu(driver.browser_process.pid, time.monotonic(), stretches), True
        driver.get(served.url + "index.html")
        wait_for(lambda: driver.execute_script("return mapwalk.firstViewAt !== null"))
        driver.find_element(By.ID, "view").click()
        ActionChains(driver).key_down(Keys.ARROW_DOWN).pause(0.1).key_up(Keys.ARROW_DOWN).perform()
        start = time.monotonic()
        time.sleep(IDLE_EARLY[0] - 1)
        # A digest of the screen, read in place: a copy of the picture in the
        # page's script would leave the page's collector work to do in the
        # stretches measured.
        picture = ("const at = Module._page_shot_bytes(), b = Module.HEAPU8; let h = 0;"
                   "for (let i = at; i < at + 64768; ++i) h = (h * 31 + b[i]) | 0; return h")
        before = driver.execute_script(picture)
        shares = tree_cpu(driver.browser_process.pid, start, stretches)
        return shares, driver.execute_script(picture) == before
    finally:
        quit_chromium(driver)


def idle_against_blank(served):
    xvfb = Xvfb()
    display = os.environ.get("DISPLAY")
    os.environ["DISPLAY"] = xvfb.display
    try:
        pages, blanks, still = [], [], True
        for _ in range(IDLE_ROUNDS):
            shares, same = idle_share(served, True)
            pages.append(shares)
            still = still and same
            blanks.append(idle_share(served, False)[0])
    finally:
        if display is None:
            del os.environ["DISPLAY"]
        else:
            os.environ["DISPLAY"] = display
        xvfb.close()
    listed = lambda shares: ", ".join("%.3f" % (100 * s) for s in shares)
    print("standing still, all of headed Chromium's processes (Xvfb, drawn by the processor)%s:"
          % ("" if still else "; THE PICTURE CHANGED"))
    # The goal is for the stretches standing still (the second and third measured); the early one is
    # shown beside them.
    for index, (begin, end), what, goal in ((1, IDLE_STILL, "standing still", True),
                                            (2, IDLE_LONG, "standing still, Chromium's timers within", True),
                                            (0, IDLE_EARLY, "with the visit's deferred writes", False)):
        page = statistics.median(p[index] for p in pages)
        blank = statistics.median(b[index] for b in blanks)
        print("  %d to %d s, %s: the walk's page %.3f %% of a core (median of %s), about:blank %.3f %% (of %s)"
              % (begin, end, what, 100 * page, listed(p[index] for p in pages), 100 * blank,
                 listed(b[index] for b in blanks)))
        ratio = "%.2f times about:blank's" % (page / blank) if blank > 0 else "about:blank took no time measured"
        verdict = " (goal: at most %.1f): %s" % (IDLE_GOAL, "met" if page <= IDLE_GOAL * blank else "NOT MET")
        print("    " + ratio + (verdict if goal else ""))


def main():
    args = [a for a in sys.argv[1:] if a != "--idle"]
    site = os.path.abspath(args[0] if args else "build-web/site")
    if "--idle" in sys.argv:
        served = Served(site, {})
        try:
            idle_against_blank(served)
        finally:
            served.close()
        return
    # The page of many files, without the same page in one file and the README beside it.
    top = sorted(f for f in os.listdir(site) if os.path.isfile(os.path.join(site, f))
                 and f not in ("mapwalk.html", "readme.html"))
    size = sum(os.path.getsize(os.path.join(site, f)) for f in top)
    print("mapwalk's page: %d bytes (%.2f MB) in %s" % (size, size / 1e6, ", ".join(top)))
    single = os.path.getsize(os.path.join(site, "mapwalk.html"))
    print("mapwalk's page in one file: %d bytes (%.2f MB)" % (single, single / 1e6))
    whole = sum(os.path.getsize(os.path.join(folder, f)) for folder, _, files in os.walk(site) for f in files)
    print("the site with the examples: %d bytes (%.2f MB)" % (whole, whole / 1e6))

    served = Served(site, {"idle.keys": ("wait %d\ndown Esc\n" % IDLE_MS).encode()})
    try:
        firsts = []
        for _ in range(5):
            driver = chromium()
            try:
                driver.get(served.url + "index.html")
                wait_for(lambda: driver.execute_script("return window.mapwalk && mapwalk.firstViewAt !== null"))
                firsts.append(driver.execute_script("return mapwalk.firstViewAt"))
            finally:
                quit_chromium(driver)
        print("first view: %.0f ms after the start of loading (median of %s)"
              % (statistics.median(firsts), ", ".join("%.0f" % t for t in firsts)))

        driver = chromium()
        try:
            driver.get(served.url + "index.html?keys=idle.keys")
            wait_for(lambda: driver.execute_script("return window.mapwalk && mapwalk.status === 'ended'"), 120)
            run_ms = driver.execute_script("return mapwalk.runMs")
            print("virtual time: %d ms of the PC in %.0f ms: %.0f times real time"
                  % (IDLE_MS, run_ms, IDLE_MS / run_ms))

            driver.get(served.url + "index.html")
            wait_for(lambda: driver.execute_script("return mapwalk.firstViewAt !== null"))
            time.sleep(1)
            clocks = "return [Module._page_clock_ms(), performance.now()]"
            driver.find_element(By.ID, "view").click()
            pc0, page0 = driver.execute_script(clocks)
            ActionChains(driver).key_down(Keys.ARROW_DOWN).pause(0.45).key_up(Keys.ARROW_DOWN).perform()
            pc1, page1 = driver.execute_script(clocks)
            time.sleep(10)
            pc2, page2 = driver.execute_script(clocks)
            print("pace: the PC's clock ran %.3f times the page's while walking, %.3f times standing still"
                  % ((pc1 - pc0) / (page1 - page0), (pc2 - pc1) / (page2 - page1)))
            driver.execute_cdp_cmd("Performance.enable", {})

            def busy():
                metrics = driver.execute_cdp_cmd("Performance.getMetrics", {})["metrics"]
                return {m["name"]: m["value"] for m in metrics}["TaskDuration"]

            start, wall = busy(), time.monotonic()
            time.sleep(5)
            share = (busy() - start) / (time.monotonic() - wall)
            print("standing still: the page's main thread busy %.1f %% of the time" % (100 * share))
        finally:
            quit_chromium(driver)
        idle_against_blank(served)
    finally:
        served.close()


if __name__ == "__main__":
    main()
