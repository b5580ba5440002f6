#!/usr/bin/env python3
"""The page's virtual-time run of key scripts against the native build's,
side by side in one run: each script played through ?keys= in headless
Chromium (the page's own measure of the run, mapwalk.runMs, load left out)
and by the native build headless (the process's wall-clock time), the best
of three each, and the ratio. The scripts: random walks of 1, 10 and 60
minutes (a fixed seed), 10 minutes standing still, and continuous walks of
10 and 60 minutes (a key always held, the direction changing every 30 s).

    bench/page_times.py SITE NATIVE_MAPWALK [GOAL]

GOAL (default 1.5) is the most the page may take, times the native build's.
"""
import os
import random
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
from page_test import Served, chromium, quit_chromium, wait_for  # noqa: E402


def random_walk(minutes):
    rng = random.Random(7)
    end, t, lines = minutes * 60000, 600, ["wait 600"]
    while t < end:
        hold, rest = rng.randint(100, 900), rng.randint(50, 1500)
        lines += ["press %s %d" % (rng.choice(["Down", "Up", "Left", "Right", "Home", "PgUp", "End", "PgDn"]), hold),
                  "wait %d" % rest]
        t += hold + rest
    return "\n".join(lines + ["off"]) + "\n"


def continuous_walk(minutes):
    keys = ["Right", "Down", "Left", "Up"]
    return "\n".join(["wait 600"] + ["press %s 30000" % keys[k % 4] for k in range(minutes * 2)] + ["off"]) + "\n"


SCRIPTS = [
    ("1-minute walk", "walk-1.keys", random_walk(1)),
    ("10-minute walk", "walk-10.keys", random_walk(10)),
    ("60-minute walk", "walk-60.keys", random_walk(60)),
    ("10 minutes standing still", "still-10.keys", "wait 600000\noff\n"),
    ("10-minute continuous walk", "continuous-10.keys", continuous_walk(10)),
    ("60-minute continuous walk", "continuous-60.keys", continuous_walk(60)),
]


def native_ms(program, path):
    best = None
    for _ in range(3):
        start = time.monotonic()
        subprocess.run([program, "--headless", "--keys", path], check=True, stdout=subprocess.DEVNULL,
                       cwd=os.path.dirname(program))
        ms = (time.monotonic() - start) * 1000
        best = ms if best is None else min(best, ms)
    return best


def page_ms(driver, served, name):
    best = None
    for _ in range(3):
        driver.get(served.url + "index.html?keys=" + name)
        wait_for(lambda: driver.execute_script("return window.mapwalk && mapwalk.status === 'ended'"),
                 timeout=600, step=0.02)
        ms = driver.execute_script("return mapwalk.runMs")
        best = ms if best is None else min(best, ms)
    return best


def main():
    site, program = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    goal = float(sys.argv[3]) if len(sys.argv) > 3 else 1.5
    work = os.path.join(os.environ.get("TMPDIR", "/tmp"), "page_times.%d" % os.getpid())
    os.makedirs(work, exist_ok=True)
    files = {}
    for _, name, text in SCRIPTS:
        files[name] = text.encode()
        with open(os.path.join(work, name), "w") as f:
            f.write(text)
    served = Served(site, files)
    driver = chromium()
    met = True
    try:
        print("| script | page | native | page / native |")
        print("|---|---:|---:|---:|")
        for title, name, _ in SCRIPTS:
            page, native = page_ms(driver, served, name), native_ms(program, os.path.join(work, name))
            met = met and page <= goal * native
            print("| %s | %.0f ms | %.0f ms | %.2f |" % (title, page, native, page / native), flush=True)
    finally:
        quit_chromium(driver)
        served.close()
        for _, name, _ in SCRIPTS:
            os.remove(os.path.join(work, name))
        os.rmdir(work)
    print("goal (page at most %.2f x native): %s" % (goal, "met" if met else "not met"))


if __name__ == "__main__":
    main()
