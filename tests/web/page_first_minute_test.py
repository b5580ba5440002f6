"""The first minute with the page: opened from the file system, its title
line, icon and README link, and its layout on a phone. Run by page_test.py,
which serves the site and sets PageCase up."""
import base64
import os
import shutil
import tempfile
import time

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from page_test import CREDIT, PageCase, chromium, quit_chromium, shot, wait_for

MAPWALK_KEYS = ("arrows or keypad: walk \u00b7 Home PgUp End PgDn: diagonally \u00b7 left Shift: darker \u00b7 "
                "right Shift: brighter \u00b7 Tab: flash \u00b7 Esc: leave")


def problems(driver):
    """What the browser logged as an error since the last look: failed
    requests (a 404 for an icon among them) and errors in the console."""
    return [entry["message"] for entry in driver.get_log("browser") if entry["level"] == "SEVERE"]


def rect(driver, selector):
    return driver.execute_script(
        "const r = document.querySelector(arguments[0]).getBoundingClientRect();"
        "return {left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height}",
        selector)


def keep_shot(driver, name):
    """The page as it looks now, at one pixel a CSS pixel, as NAME in the
    folder MAPWALK_PAGE_SHOTS names (the README's pictures of the page), if
    it names one."""
    folder = os.environ.get("MAPWALK_PAGE_SHOTS")
    if not folder:
        return
    width, height, dpr = driver.execute_script("return [innerWidth, innerHeight, devicePixelRatio]")
    png = driver.execute_cdp_cmd("Page.captureScreenshot", {
        "format": "png", "clip": {"x": 0, "y": 0, "width": width, "height": height, "scale": 1 / dpr}})
    with open(os.path.join(folder, name), "wb") as f:
        f.write(base64.b64decode(png["data"]))


def end_text_metrics(driver):
    """The end text's font size, and the width of one of its characters."""
    return driver.execute_script(
        "const text = document.getElementById('endtext');"
        "const probe = document.createElement('span'); probe.textContent = 'M'.repeat(40);"
        "text.appendChild(probe); const width = probe.getBoundingClientRect().width / 40; probe.remove();"
        "return [parseFloat(getComputedStyle(text).fontSize), width]")


class FirstMinuteTest(PageCase):
    def test_the_page_in_one_file_walks_from_the_file_system_alone(self):
        # mapwalk.html by itself in a folder, as mailed: nothing beside it to load.
        with tempfile.TemporaryDirectory() as alone:
            shutil.copy(os.path.join(self.served.dir, "mapwalk.html"), alone)
            problems(self.driver)
            self.driver.get("file://" + os.path.join(alone, "mapwalk.html"))
            wait_for(lambda: self.driver.execute_script("return window.mapwalk && mapwalk.status === 'running'"))
            self.first_view()
            self.assertEqual(self.driver.find_element(By.CSS_SELECTOR, "#title h1").text, "mapwalk")
            self.assertEqual(self.driver.find_element(By.ID, "keyline").text, MAPWALK_KEYS)
            self.assertTrue(self.driver.execute_script(
                "return document.querySelector('link[rel=icon]').href.startsWith('data:image/png;base64,')"))
            self.driver.find_element(By.ID, "view").click()
            before = shot(self.driver)
            ActionChains(self.driver).key_down(Keys.ARROW_DOWN).pause(1.0).key_up(Keys.ARROW_DOWN).perform()
            time.sleep(0.5)
            self.assertTrue(before[:64000] != shot(self.driver)[:64000], "the view did not move")
            ActionChains(self.driver).key_down(Keys.ESCAPE).pause(0.3).key_up(Keys.ESCAPE).perform()
            self.assertEqual(self.ended(), [0, CREDIT])
            self.assertEqual(problems(self.driver), [])
            # Its README link shows the README it carries.
            page = self.driver.current_window_handle
            self.driver.find_element(By.ID, "readme").click()
            wait_for(lambda: len(self.driver.window_handles) == 2)
            self.driver.switch_to.window([w for w in self.driver.window_handles if w != page][0])
            try:
                wait_for(lambda: "# mapwalk" in self.driver.find_element(By.TAG_NAME, "pre").text)
                self.assertEqual(self.driver.title, "mapwalk: README")
            finally:
                self.driver.close()
                self.driver.switch_to.window(page)

    def test_index_html_from_the_file_system_says_what_to_do_in_one_line(self):
        problems(self.driver)
        self.driver.get("file://" + os.path.join(self.served.dir, "index.html"))
        prompt = self.driver.find_element(By.ID, "prompt")
        wait_for(lambda: "mapwalk.html" in prompt.text)
        self.assertIn("python3 -m http.server", prompt.text)
        self.assertLess(prompt.size["height"], 40, "more than one line")
        self.assertEqual(self.driver.find_element(By.CSS_SELECTOR, "#prompt a").get_attribute("href"),
                         "file://" + os.path.join(self.served.dir, "mapwalk.html"))
        time.sleep(0.5)
        self.assertEqual(self.driver.execute_script("return mapwalk.status"), "loading")
        self.assertEqual(problems(self.driver), [], "the page tried what it cannot do from a file")

    def test_every_page_has_its_title_line_and_icon_and_no_request_fails(self):
        # Each program's page shows its own name and keys; the icon is the
        # figure on its start cell, as mapwalk's first view shows it.
        pages = [("", "mapwalk", MAPWALK_KEYS),
                 ("examples/picshow/", "picshow", "Space: the next picture \u00b7 Esc: leave the show"),
                 ("template/", "first", "Esc: leave")]
        for page, name, keys in pages:
            with self.subTest(page=page):
                problems(self.driver)
                self.load(page=page)
                wait_for(lambda: self.driver.find_element(By.ID, "keyline").text)
                self.assertEqual(self.driver.find_element(By.CSS_SELECTOR, "#title h1").text, name)
                self.assertEqual(self.driver.find_element(By.ID, "keyline").text, keys)
                title, view = rect(self.driver, "#title"), rect(self.driver, "#view")
                self.assertLessEqual(title["bottom"], view["top"], "the title line covers the picture")
                readme = self.driver.execute_script(
                    "return fetch(document.getElementById('readme').href).then(r => r.ok ? r.text() : r.status)")
                self.assertIn("# mapwalk", readme)
                icon = self.driver.execute_async_script(
                    "const done = arguments[0], image = new Image();"
                    "image.onload = () => { const c = document.createElement('canvas');"
                    " c.width = image.width; c.height = image.height; const g = c.getContext('2d');"
                    " g.drawImage(image, 0, 0); done([image.width, Array.from(g.getImageData(0, 0, 32, 32).data)]); };"
                    "image.onerror = () => done(null);"
                    "image.src = document.querySelector('link[rel=icon]').href;")
                self.assertIsNotNone(icon, "no icon")
                self.assertEqual(icon[0], 32)
                if page == "":
                    self.first_view()
                    self.driver.find_element(By.ID, "view").click()
                    time.sleep(0.5)
                    keep_shot(self.driver, "page-desktop.png")
                    screen = self.driver.execute_script("return Array.from(mapwalk.picture())")
                    for y in range(32):
                        for x in range(32):
                            at, on_screen = (y * 32 + x) * 4, ((90 + y // 2) * 320 + 150 + x // 2) * 4
                            for c in range(3):
                                self.assertLessEqual(abs(icon[1][at + c] - screen[on_screen + c]), 4,
                                                     "the icon's pixel %d, %d is not the figure's" % (x, y))
                self.assertEqual(problems(self.driver), [])
        for page in ("examples/index.html", "readme.html"):
            with self.subTest(page=page):
                problems(self.driver)
                self.driver.get(self.served.url + page)
                time.sleep(0.5)
                self.assertEqual(problems(self.driver), [])

    def test_on_a_phone_the_picture_fills_the_width_and_the_bar_is_one_row(self):
        phone = chromium(mobile=True)
        try:
            self.load(driver=phone)
            self.first_view(phone)
            phone.find_element(By.ID, "view").click()
            view = rect(phone, "#view")
            self.assertLessEqual(abs(view["left"]), 0.5)
            self.assertLessEqual(abs(view["width"] - 390), 0.5)
            self.assertLessEqual(abs(view["height"] - 390 * 3 / 4), 0.5)
            # Whole multiples of the screen on each axis, as large as fit the
            # 1170 x 878 device pixels; the browser smooths the rest of the way.
            self.assertEqual(phone.execute_script("const c = document.getElementById('view'); return [c.width, c.height]"),
                             [960, 800])
            # In portrait the title line has room above the picture.
            self.assertTrue(phone.find_element(By.ID, "title").is_displayed())
            self.assertLessEqual(rect(phone, "#title")["bottom"], view["top"])
            self.assertTrue(phone.find_element(By.ID, "keyline").text.startswith("touch pad or keys \u2014 arrows"))
            tops = phone.execute_script(
                "return [...document.querySelectorAll('#bar button')].filter(b => b.offsetParent)"
                ".map(b => b.getBoundingClientRect().top)")
            self.assertGreater(len(tops), 5)
            self.assertEqual(len(set(tops)), 1, "the bar wraps")
            self.assertLessEqual(rect(phone, "#bar")["height"], 56)
            sizes = phone.execute_script(
                "return [...document.querySelectorAll('#bar button')].filter(b => b.offsetParent)"
                ".map(b => [b.id, b.getBoundingClientRect().width, b.getBoundingClientRect().height])")
            self.assertEqual([s for s in sizes if s[1] < 44 or s[2] < 44], [], "a button smaller than a finger")
            names = phone.execute_script(
                "return [...document.querySelectorAll('#bar button')].map(b => [b.getAttribute('aria-label'),"
                " b.querySelector('svg') !== null])")
            self.assertTrue(all(name and icon for name, icon in names), names)
            time.sleep(0.3)
            keep_shot(phone, "page-phone.png")
            # The end text: 40 columns across the phone's picture, so the credit is readable.
            self.load(driver=phone, query="?keys=walk.keys")
            self.ended(phone)
            size, char = end_text_metrics(phone)
            self.assertGreater(size, 14)
            self.assertLessEqual(abs(char * 40 - view["width"]), 2)
            self.assertIn(CREDIT, phone.find_element(By.ID, "endtext").text)
            # Turned to landscape the picture needs the height: no title line.
            phone.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                  {"width": 844, "height": 390, "deviceScaleFactor": 3, "mobile": True})
            wait_for(lambda: not phone.find_element(By.ID, "title").is_displayed(), timeout=5)
            view, bar = rect(phone, "#view"), rect(phone, "#bar")
            self.assertLessEqual(abs(view["top"] - bar["bottom"]), 0.5)
            self.assertLessEqual(abs(view["height"] - (390 - bar["bottom"])), 0.5)
        finally:
            quit_chromium(phone)

    def test_on_a_desktop_the_end_text_has_80_columns_across_the_picture(self):
        self.driver.set_window_size(1280, 800)
        self.addCleanup(self.driver.set_window_size, 1024, 768)
        self.load(query="?keys=walk.keys")
        self.ended()
        view = rect(self.driver, "#view")
        size, char = end_text_metrics(self.driver)
        self.assertGreater(view["width"], 640)
        self.assertLessEqual(abs(char * 80 - view["width"]), 2)
        self.assertTrue(self.driver.find_element(By.ID, "title").is_displayed())
        self.assertEqual(self.driver.find_element(By.CSS_SELECTOR, "#bar button .label").text, "full screen")

    def test_the_bars_buttons_stay_where_they_are_whatever_the_status_says(self):
        # Where each button is along the bar (as the bar is scrolled back to its start: on a phone
        # a click on a button out of view scrolls the bar).
        places = ("const scrolled = document.getElementById('buttons').scrollLeft;"
                  "return [...document.querySelectorAll('#bar button')].filter(b => b.offsetParent)"
                  ".map(b => { const r = b.getBoundingClientRect(); return [b.id, r.left + scrolled, r.right + scrolled]; })")
        phone = chromium(mobile=True)
        self.addCleanup(quit_chromium, phone)
        for driver in (self.driver, phone):
            with self.subTest(phone=driver is phone):
                # A button more (as another part of the page may add) changes nothing of it.
                more = driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": """
                    addEventListener('DOMContentLoaded', () => {
                      const more = document.getElementById('forget').cloneNode(true);
                      more.id = 'more';
                      document.getElementById('forget').after(more);
                    });"""})
                self.addCleanup(driver.execute_cdp_cmd, "Page.removeScriptToEvaluateOnNewDocument", more)
                self.load(driver=driver)
                self.first_view(driver)
                before = driver.execute_script(places)
                self.assertIn("more", [b[0] for b in before])
                status = lambda: driver.execute_script("return mapwalk.statusLine")
                pause = driver.find_element(By.ID, "pause")
                pause.click()
                wait_for(lambda: "paused" in status())
                self.assertEqual(driver.execute_script(places), before)
                driver.find_element(By.ID, "advance").click()
                wait_for(lambda: "frame" in status())
                self.assertEqual(driver.execute_script(places), before)
                # The status has a place of its own, where its end shows whole.
                shown = rect(driver, "#status")
                self.assertGreaterEqual(shown["left"], rect(driver, "#buttons")["right"])
                self.assertTrue(driver.execute_script(
                    "const s = document.getElementById('status'); return s.scrollWidth <= s.clientWidth"
                    " || getComputedStyle(s).direction === 'rtl'"))
                self.assertGreaterEqual(shown["width"], 100)
                # Recording changes the record button's label, not where the buttons are.
                driver.find_element(By.ID, "record").click()
                self.assertEqual(driver.execute_script(places), before)
                # A second click on the pause button, where it was, goes on.
                pause.click()
                wait_for(lambda: "paused" not in status())

    def test_the_start_prompt_leaves_the_walker_in_view(self):
        for size in ((1024, 768), (700, 900)):
            with self.subTest(size=size):
                self.driver.set_window_size(*size)
                self.addCleanup(self.driver.set_window_size, 1024, 768)
                self.load()
                self.first_view()
                self.assertTrue(self.driver.find_element(By.ID, "prompt").is_displayed())
                prompt, view = rect(self.driver, "#prompt"), rect(self.driver, "#view")
                # The walker stands in the middle of the view's 9 x 5 cells: its middle fifth each way.
                middle = (view["top"] + view["height"] * 0.4, view["top"] + view["height"] * 0.6)
                self.assertTrue(prompt["top"] >= middle[1] or prompt["bottom"] <= middle[0], (prompt, view))
                self.assertLessEqual(prompt["bottom"], view["bottom"])
