#!/usr/bin/env python3
"""What a resume (and so a step of a rewind) costs in the page: each key
script played through ?keys= in headless Chromium, from the start of the
load to the program's end, the best of three loads. The page keeps no
moments to go back to, so its rewind step replays from power-on as this does.

    bench/page_session_times.py SITE SCRIPT...
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
from page_test import Served, chromium, quit_chromium, wait_for  # noqa: E402


def main():
    site, scripts = os.path.abspath(sys.argv[1]), sys.argv[2:]
    files = {}
    for path in scripts:
        with open(path, "rb") as f:
            files[os.path.basename(path)] = f.read()
    served = Served(site, files)
    driver = chromium()
    try:
        for name in files:
            best = None
            for _ in range(3):
                start = time.monotonic()
                driver.get(served.url + "index.html?keys=" + name)
                wait_for(lambda: driver.execute_script("return window.mapwalk && mapwalk.status === 'ended'"),
                         timeout=600, step=0.02)
                seconds = time.monotonic() - start
                best = seconds if best is None else min(best, seconds)
            print("%s: played in the page, load included, in %.2f s" % (name, best))
    finally:
        quit_chromium(driver)
        served.close()


if __name__ == "__main__":
    main()
