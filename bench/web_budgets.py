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
  over 5 s.
"""
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
from page_test import Served, chromium, quit_chromium, wait_for  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

IDLE_MS = 60000


def main():
    site = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build-web/site")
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
    finally:
        served.close()


if __name__ == "__main__":
    main()
