#!/usr/bin/env python3
"""The page in a real browser: headless Chromium driven by Selenium.

    page_test.py SITE MAPWALK TEMPLATE_PAGE

SITE is the folder tools/build-web.sh wrote, MAPWALK the native executable
of a build of the tree (with its data files where the build puts them, and
the examples beside it in examples/), TEMPLATE_PAGE the page that the web
build made of examples/template (build-web/wasm/examples/template/first).
The site is served on 127.0.0.1 on a free port, from a copy with the
template's page in template/ and the tests' own files beside them.
"""
import contextlib
import functools
import importlib
import http.server
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zlib

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common import utils
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

CREDIT = "Programmed by : Mirel Wunako (Trelk)"

# Shots after the first view, moves in all eight directions, a blocked move
# and the Shift keys. The walker starts at column 4, row 2 of the map.
WALK_SCRIPT = """\
wait 600
shot first.raw
press Up 60         # blocked: a path tile above the start
wait 300
shot blocked.raw
press Down 60
wait 300
press Down 60
wait 300
press Down 60       # column 4, row 5
wait 300
shot down.raw
press Right 60
wait 300
shot right.raw
press PgDn 60
wait 300
shot pgdn.raw
press PgUp 60
wait 300
shot pgup.raw
press End 60
wait 300
shot end.raw
press Home 60
wait 300
shot home.raw
press Left 60
wait 300
shot left.raw
press Up 60
wait 300
shot up.raw
press LShift 60     # darker
wait 300
shot darker.raw
press RShift 60     # brighter again
wait 300
shot brighter.raw
down Esc
"""

SHOTS = ["first", "blocked", "down", "right", "pgdn", "pgup", "end", "home", "left", "up", "darker", "brighter"]


def wait_for(condition, timeout=20.0, step=0.05):
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError("timed out waiting")
        time.sleep(step)


class Served:
    """The site and the tests' files, served on 127.0.0.1 on a free port."""

    def __init__(self, site, extra, folders=None):
        self.dir = tempfile.mkdtemp(prefix="mapwalk-site-")
        shutil.copytree(site, self.dir, dirs_exist_ok=True)
        for name, folder in (folders or {}).items():
            shutil.copytree(folder, os.path.join(self.dir, name))
        for name, data in extra.items():
            with open(os.path.join(self.dir, name), "wb") as f:
                f.write(data)
        handler = functools.partial(Quiet, directory=self.dir)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = "http://127.0.0.1:%d/" % self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()
        shutil.rmtree(self.dir, ignore_errors=True)


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class LoopbackService(Service):
    """ChromeDriver reached at 127.0.0.1: Selenium looks for it under the name
    localhost, which a machine without /etc/hosts does not know."""

    @property
    def service_url(self):
        return "http://127.0.0.1:%d" % self.port

    def is_connectable(self):
        return utils.is_connectable(self.port, "127.0.0.1")


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def chromium(mobile=False, headed=False):
    """Headless Chromium driven by ChromeDriver. The browser is started here,
    its DevTools on 127.0.0.1, and ChromeDriver attaches to it there: started
    by ChromeDriver, it would be reached under the name localhost too.
    `headed`: a window on the X display of $DISPLAY instead, drawn by the
    processor as well."""
    profile = tempfile.mkdtemp(prefix="mapwalk-chromium-")
    port = free_port()
    flags = ["--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--user-data-dir=" + profile, "--window-size=1024,768",
             "--remote-debugging-address=127.0.0.1", "--remote-debugging-port=%d" % port]
    if not headed:
        flags.append("--headless")
    if os.geteuid() == 0:
        flags.append("--no-sandbox")  # Chromium's sandbox refuses to run as root
    browser = os.environ.get("MAPWALK_CHROMIUM") or shutil.which("chromium") or "/usr/bin/chromium"
    process = subprocess.Popen([browser] + flags + ["about:blank"], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 30
    while not utils.is_connectable(port, "127.0.0.1"):
        if process.poll() is not None or time.monotonic() > deadline:
            process.kill()
            shutil.rmtree(profile, ignore_errors=True)
            raise RuntimeError("%s did not open its DevTools port" % browser)
        time.sleep(0.05)
    options = webdriver.ChromeOptions()
    options.add_experimental_option("debuggerAddress", "127.0.0.1:%d" % port)
    try:
        driver = webdriver.Chrome(service=LoopbackService(shutil.which("chromedriver") or "/usr/bin/chromedriver"),
                                  options=options)
        if mobile:  # a phone: a narrow screen, touch, and a phone's user agent
            driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                   {"width": 390, "height": 844, "deviceScaleFactor": 3, "mobile": True})
            driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
            driver.execute_cdp_cmd("Emulation.setUserAgentOverride", {
                "userAgent": "Mozilla/5.0 (Linux; Android 13; Pixel 7) AppleWebKit/537.36 (KHTML, like Gecko) "
                             "Chrome/120.0 Mobile Safari/537.36"})
    except Exception:
        process.kill()
        shutil.rmtree(profile, ignore_errors=True)
        raise
    driver.profile_dir = profile
    driver.browser_process = process
    return driver


def quit_chromium(driver):
    driver.quit()
    driver.browser_process.terminate()
    driver.browser_process.wait()
    shutil.rmtree(driver.profile_dir, ignore_errors=True)


def shot(driver):
    return bytes(driver.execute_script("return Array.from(mapwalk.shot())"))


def canvas_rgb(driver):
    """The page's canvas picture (before it is enlarged into the view) as RGB bytes."""
    rgba = bytes(driver.execute_script("return Array.from(mapwalk.picture())"))
    return b"".join(rgba[i:i + 3] for i in range(0, len(rgba), 4))


def png_rgb(data):
    """The pixels of an 8-bit RGB or RGBA PNG as RGB bytes, and its size."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat = 8, b""
    while at < len(data):
        length = int.from_bytes(data[at:at + 4], "big")
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height = int.from_bytes(body[0:4], "big"), int.from_bytes(body[4:8], "big")
            depth, colour, interlace = body[8], body[9], body[12]
            assert depth == 8 and colour in (2, 6) and interlace == 0, body
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    step = 3 if colour == 2 else 4
    raw, stride = zlib.decompress(idat), width * step
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - step] if i >= step else 0
            b = previous[i]
            c = previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        previous = line
    rgb = bytearray()
    for line in rows:
        for x in range(width):
            rgb += line[x * step:x * step + 3]
    return width, height, bytes(rgb)


def shown_rgb(raw):
    """The .raw layout's screen as the monitor shows it: each pixel through the DAC, 6 bits widened to 8."""
    widen = [(v << 2 | v >> 4) for v in range(64)]
    colours = [bytes(widen[raw[64000 + 3 * k + j] & 63] for j in range(3)) for k in range(256)]
    return b"".join(colours[p] for p in raw[:64000])


# The timeline of host events of the unit test Timeline.* (window_test.cpp),
# as the page's events: each at its moment of the PC's clock, the gamepad's
# d-pad left at its moments, Alt+Pause with the release 50 ms later in the
# page's time, the focus lost, a speed change.
TIMELINE = """
const key = (type, code, mods) =>
  dispatchEvent(new KeyboardEvent(type, Object.assign({code: code, key: code, bubbles: true}, mods || {})));
const dpadLeft = (pressed) => {
  Object.assign(testPad.buttons[14], {pressed: pressed, value: +pressed});
  dispatchEvent(new Event('gamepadconnected'));
};
const altPause = () => {
  key('keydown', 'AltLeft'); key('keydown', 'Pause', {altKey: true});
  key('keyup', 'Pause', {altKey: true}); key('keyup', 'AltLeft');
};
mapwalk.at(650.25, () => key('keydown', 'ArrowDown'));
mapwalk.at(1100.5, () => key('keyup', 'ArrowDown'));
mapwalk.at(1200.75, () => { key('keydown', 'Tab'); key('keyup', 'Tab'); });
mapwalk.at(1400.5, () => { altPause(); setTimeout(altPause, 50); });
mapwalk.at(1500.25, () => dpadLeft(true));
mapwalk.at(1900.5, () => dpadLeft(false));
mapwalk.at(2000.5, () => key('keydown', 'ArrowRight'));
mapwalk.at(2300.25, () => dispatchEvent(new Event('blur')));
mapwalk.at(2400.5, () => {
  key('keydown', 'ControlLeft'); key('keydown', 'F11', {ctrlKey: true});
  key('keyup', 'F11', {ctrlKey: true}); key('keyup', 'ControlLeft');
});
mapwalk.at(2600.5, () => key('keydown', 'Escape'));
mapwalk.at(2650.5, () => key('keyup', 'Escape'));
document.getElementById('record').click();
"""

# A gamepad in the standard layout that navigator.getGamepads() reports, the
# page told that it was connected. The tests press its controls by setting them.
GAMEPAD = """
window.testPad = {index: 0, id: 'test pad', connected: true, mapping: 'standard', timestamp: 0,
                  axes: [0, 0, 0, 0],
                  buttons: Array.from({length: 17}, () => ({pressed: false, touched: false, value: 0}))};
window.testPads = [testPad];
Object.defineProperty(navigator, 'getGamepads', {configurable: true, value: () => testPads});
dispatchEvent(new Event('gamepadconnected'));
"""
DPAD_DOWN = 13


@contextlib.contextmanager
def downloads_into(driver):
    """A folder of its own that the browser's downloads go to while it lasts."""
    folder = tempfile.mkdtemp(prefix="mapwalk-downloads-")
    try:
        driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": folder})
        yield folder
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def pad_button(driver, button, pressed):
    driver.execute_script("Object.assign(testPad.buttons[arguments[0]], {pressed: arguments[1], value: +arguments[1]})",
                          button, pressed)


def unplug_pad(driver):
    driver.execute_script("testPads = [null]; testPad.connected = false;"
                          "const e = new Event('gamepaddisconnected'); e.gamepad = testPad; dispatchEvent(e)")


def scrolled(driver):
    return driver.execute_script(
        "return [scrollX, scrollY, document.scrollingElement.scrollLeft, document.scrollingElement.scrollTop,"
        " visualViewport ? visualViewport.scale : 1]")


# The template's run: its colours, then Esc.
TEMPLATE_SCRIPT = "wait 300\nshot colours.raw\npress Esc\nwait 100\n"
# picshow's first three pictures, natively: the title, the harbour after a
# Space, the boat over it after another.
PICSHOW_SCRIPT = ("wait 2000\nshot title.raw\npress Space 200\nwait 3500\nshot harbour.raw\n"
                  "press Space 200\nwait 3500\nshot boat.raw\npress Esc 200\nwait 2000\n")


def native_run(program, script, shots):
    """Runs `program` headless on `script` in a folder of its own; its status,
    standard output and the named .raw shots."""
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "run.keys"), "w") as f:
            f.write(script)
        run = subprocess.run([program, "--headless", "--keys", "run.keys"], cwd=work, capture_output=True)
        taken = {}
        for name in shots:
            with open(os.path.join(work, name + ".raw"), "rb") as f:
                taken[name] = f.read()
    return run, taken


class PageCase(unittest.TestCase):
    """The served site and a browser for a class of tests, and what they share."""
    site = None
    mapwalk = None
    template_page = None

    @classmethod
    def setUpClass(cls):
        bad_map = bytearray(256)
        bad_map[37] = 48  # a tile that the sheet does not have
        # Tile 0 where the walker goes (columns 4 to 11, rows 2 to 13), tile 20
        # around it: a map the walk can be played on, unlike the site's.
        plain_map = bytes(0 if 2 <= at // 16 <= 13 and 4 <= at % 16 <= 11 else 20 for at in range(256))
        cls.served = Served(cls.site, {"walk.keys": WALK_SCRIPT.encode(), "badmap.001": bytes(bad_map),
                                       "plainmap.001": plain_map, "template/colours.keys": TEMPLATE_SCRIPT.encode()},
                            {"template": cls.template_page})
        cls.driver = chromium()

    def setUp(self):
        # What a page remembers (its IndexedDB) is not carried from one test into the next.
        self.driver.execute_cdp_cmd("Storage.clearDataForOrigin",
                                    {"origin": self.served.url.rstrip("/"), "storageTypes": "indexeddb"})

    @classmethod
    def tearDownClass(cls):
        quit_chromium(cls.driver)
        cls.served.close()

    def load(self, query="", driver=None, page=""):
        driver = driver or self.driver
        driver.get(self.served.url + page + "index.html" + query)
        wait_for(lambda: driver.execute_script("return window.mapwalk && mapwalk.status !== 'loading'"))

    def ended(self, driver=None, timeout=60):
        driver = driver or self.driver
        wait_for(lambda: driver.execute_script("return mapwalk.status === 'ended'"), timeout)
        return driver.execute_script("return [mapwalk.exitCode, mapwalk.output]")

    def first_view(self, driver=None):
        driver = driver or self.driver
        wait_for(lambda: driver.execute_script("return mapwalk.firstViewAt !== null"))



class PageTest(PageCase):
    def test_key_script_runs_as_natively_byte_for_byte(self):
        with tempfile.TemporaryDirectory() as work:
            with open(os.path.join(work, "walk.keys"), "w") as f:
                f.write(WALK_SCRIPT)
            native = subprocess.run([self.mapwalk, "--headless", "--keys", "walk.keys"], cwd=work,
                                    capture_output=True)
            native_shots = {}
            for name in SHOTS:
                with open(os.path.join(work, name + ".raw"), "rb") as f:
                    native_shots[name] = f.read()
        self.assertEqual(native.returncode, 0, native.stderr)
        self.load("?keys=walk.keys")
        exit_code, output = self.ended()
        page_shots = self.driver.execute_script(
            "return mapwalk.shots.map(s => [s.name, Array.from(s.bytes)])")
        self.assertEqual([name for name, _ in page_shots], [name + ".raw" for name in SHOTS])
        for name, data in page_shots:
            self.assertTrue(bytes(data) == native_shots[name[:-4]], name + " differs from the native shot")
        self.assertEqual(exit_code, native.returncode)
        self.assertEqual(output, native.stdout.decode())
        self.assertEqual(output, CREDIT)
        # The script did walk: each move changed the view, the blocked one did not.
        self.assertTrue(native_shots["first"] == native_shots["blocked"], "the blocked move moved")
        for a, b in zip(SHOTS[1:], SHOTS[2:]):
            self.assertTrue(native_shots[a] != native_shots[b], a + " to " + b)
        self.assertIn(CREDIT, self.driver.find_element(By.ID, "endtext").text)

    def test_live_walk_with_the_browsers_own_keys(self):
        self.load()
        self.first_view()
        time.sleep(0.5)
        self.assertTrue(self.driver.find_element(By.ID, "prompt").is_displayed())
        self.driver.find_element(By.ID, "view").click()
        self.assertFalse(self.driver.find_element(By.ID, "prompt").is_displayed())
        before = shot(self.driver)
        actions = ActionChains(self.driver)
        actions.key_down(Keys.ARROW_DOWN).pause(1.0).key_up(Keys.ARROW_DOWN).perform()
        time.sleep(0.5)
        after = shot(self.driver)
        self.assertTrue(before[:64000] != after[:64000], "the view did not move")
        # The steps drew only the part of the canvas that changed; all of it is the screen as shown.
        self.assertTrue(canvas_rgb(self.driver) == shown_rgb(after), "the canvas is not the screen as shown")
        ActionChains(self.driver).send_keys(Keys.SPACE).send_keys(Keys.TAB).perform()
        ActionChains(self.driver).key_down(Keys.ESCAPE).pause(0.3).key_up(Keys.ESCAPE).perform()
        exit_code, output = self.ended()
        self.assertEqual((exit_code, output), (0, CREDIT))
        self.assertEqual(scrolled(self.driver), [0, 0, 0, 0, 1])
        self.assertTrue(self.driver.find_element(By.ID, "end").is_displayed())
        self.assertIn(CREDIT, self.driver.find_element(By.ID, "endtext").text)
        # Any key starts again, as a key started the page.
        ActionChains(self.driver).send_keys(Keys.SPACE).perform()
        wait_for(lambda: self.driver.execute_script("return mapwalk.status === 'running'"))
        self.assertFalse(self.driver.find_element(By.ID, "end").is_displayed())

    def test_a_tap_whose_down_and_up_come_in_one_task_moves_the_figure(self):
        self.load()
        self.first_view()
        self.driver.find_element(By.ID, "view").click()
        time.sleep(0.3)
        before = shot(self.driver)
        self.driver.execute_script(
            "for (const type of ['keydown', 'keyup'])"
            "  dispatchEvent(new KeyboardEvent(type, {code: 'ArrowDown', key: 'ArrowDown', bubbles: true}))")
        time.sleep(0.8)
        self.assertTrue(before[:64000] != shot(self.driver)[:64000], "the tap did not reach the program")

    def test_a_session_recorded_in_the_page_replays_natively_to_its_gif_and_picture(self):
        def walk():
            ActionChains(self.driver).key_down(Keys.ARROW_DOWN).pause(0.5).key_up(Keys.ARROW_DOWN).perform()
            ActionChains(self.driver).key_down(Keys.ARROW_RIGHT).pause(0.4).key_up(Keys.ARROW_RIGHT).perform()
            ActionChains(self.driver).key_down(Keys.TAB).pause(0.1).key_up(Keys.TAB).perform()

        script, screen = self.record_in_the_page(walk)
        self.assertTrue(script.startswith("# mapwalk "), script)
        self.assertIn("down Down", script)
        self.assertIn("\ncheck ", script)
        page_gif = self.downloaded(".gif")
        self.assertTrue(page_gif.startswith(b"GIF89a") and page_gif.endswith(b";"))
        self.assertTrue(self.native_end(script) == screen, "the replay does not end on the picture the page showed")
        self.assertTrue(self.native_gif(script) == page_gif, "the page's GIF is not the native replay's")

    def downloaded(self, ending):
        """The bytes of the one file the page offered whose name ends so."""
        files = self.driver.execute_script(
            "return mapwalk.downloads.filter(d => d.name.endsWith(arguments[0])).map(d => Array.from(d.bytes))", ending)
        self.assertEqual(len(files), 1)
        return bytes(files[0])

    def native_gif(self, script):
        """The GIF of the native replay of `script`."""
        with tempfile.TemporaryDirectory() as work:
            with open(os.path.join(work, "page.keys"), "w") as f:
                f.write(script)
            run = subprocess.run([self.mapwalk, "--headless", "--keys", "page.keys", "--record", "page.gif"],
                                 cwd=work, capture_output=True)
            self.assertEqual(run.returncode, 0, run.stderr)
            with open(os.path.join(work, "page.gif"), "rb") as f:
                return f.read()

    def record_in_the_page(self, walk):
        """Records a session in the page while `walk` plays on it; returns the
        key script offered and the screen when the recording stopped."""
        with downloads_into(self.driver) as downloads:
            self.load()
            self.first_view()
            self.driver.find_element(By.ID, "record").click()
            walk()
            time.sleep(0.8)  # the picture stands still again
            self.driver.find_element(By.ID, "record").click()
            time.sleep(0.5)  # the replay from power-on that follows is back where the recording stopped
            screen = shot(self.driver)
            wait_for(lambda: [n for n in os.listdir(downloads) if n.endswith(".keys")])
            name = [n for n in os.listdir(downloads) if n.endswith(".keys")][0]
            wait_for(lambda: open(os.path.join(downloads, name)).read().endswith("off\n"))
            with open(os.path.join(downloads, name)) as f:
                return f.read(), screen

    def native_end(self, script):
        """The screen where the native replay of `script` ends."""
        with tempfile.TemporaryDirectory() as work:
            keys = os.path.join(work, "page.keys")
            with open(keys, "w") as f:
                f.write(script[: -len("off\n")] + "shot end.raw\noff\n")
            run = subprocess.run([self.mapwalk, "--headless", "--keys", keys], cwd=work, capture_output=True)
            self.assertEqual(run.returncode, 0, run.stderr)
            with open(os.path.join(work, "end.raw"), "rb") as f:
                return f.read()

    def test_a_rewind_in_the_page_records_the_way_taken(self):
        def walk():
            ActionChains(self.driver).key_down(Keys.ARROW_DOWN).pause(0.6).key_up(Keys.ARROW_DOWN).perform()
            rewind = self.driver.find_element(By.ID, "rewind")
            ActionChains(self.driver).click_and_hold(rewind).pause(0.4).release().perform()
            ActionChains(self.driver).key_down(Keys.CONTROL).key_down(Keys.F9).pause(0.2) \
                .key_up(Keys.F9).key_up(Keys.CONTROL).perform()
            ActionChains(self.driver).key_down(Keys.ARROW_RIGHT).pause(0.5).key_up(Keys.ARROW_RIGHT).perform()

        script, screen = self.record_in_the_page(walk)
        self.assertIn("down Right", script)
        self.assertTrue(self.native_end(script) == screen, "the replay does not end on the picture the page showed")
        self.assertTrue(self.native_gif(script) == self.downloaded(".gif"), "the GIF is not the way taken")

    def test_a_recorded_session_dropped_on_the_page_goes_on_from_where_it_ended(self):
        with tempfile.TemporaryDirectory() as work:
            with open(os.path.join(work, "walk.keys"), "w") as f:
                f.write("wait 600\npress Down 600\nwait 300\npress Right 500\nwait 400\n")
            run = subprocess.run([self.mapwalk, "--headless", "--keys", "walk.keys", "--record-keys", "saved.keys"],
                                 cwd=work, capture_output=True)
            self.assertEqual(run.returncode, 3, run.stderr)  # the walk still runs when the script ends
            with open(os.path.join(work, "saved.keys")) as f:
                saved = f.read()
            self.assertTrue(saved.endswith("\noff\n"), saved)  # where the runner stopped it
            with open(os.path.join(self.served.dir, "saved.keys"), "w") as f:
                f.write(saved)
        end = self.native_end(saved)
        self.load()
        self.first_view()
        files = self.driver.find_element(By.ID, "files")
        self.driver.execute_script("arguments[0].style.display = 'block'", files)
        files.send_keys(os.path.join(self.served.dir, "saved.keys"))
        wait_for(lambda: shot(self.driver) == end, timeout=10)
        # Then the keyboard is the walk's.
        ActionChains(self.driver).key_down(Keys.ARROW_UP).pause(0.5).key_up(Keys.ARROW_UP).perform()
        time.sleep(0.5)
        self.assertTrue(shot(self.driver) != end, "the keyboard did not take over")

    def test_one_timeline_of_host_events_gives_the_windows_key_script_and_gif(self):
        with tempfile.TemporaryDirectory() as work:
            native = subprocess.run([self.unit_tests, "--gtest_filter=Timeline.*"], capture_output=True,
                                    env=dict(os.environ, MAPWALK_TIMELINE_OUT=work, SDL_VIDEODRIVER="dummy"))
            self.assertEqual(native.returncode, 0, native.stdout[-2000:])
            with open(os.path.join(work, "timeline.keys")) as f:
                window_keys = f.read()
            with open(os.path.join(work, "timeline.gif"), "rb") as f:
                window_gif = f.read()
            self.load()
            self.driver.execute_script(GAMEPAD + TIMELINE)
            self.assertEqual(self.ended(), [0, CREDIT])
            page_keys = self.downloaded(".keys").decode()
            # The same key events and checks at the same times; only the headers differ.
            self.assertEqual(page_keys.split("\n", 1)[1], window_keys.split("\n", 1)[1])
            self.assertTrue(self.downloaded(".gif") == window_gif, "the page's GIF is not the window's")
            self.assertTrue(self.native_gif(page_keys) == window_gif, "the page's session does not replay to it")

    def test_keys_held_are_let_go_when_the_page_loses_the_focus(self):
        self.load()
        self.first_view()
        self.driver.find_element(By.ID, "view").click()
        time.sleep(0.3)
        before = shot(self.driver)
        ActionChains(self.driver).key_down(Keys.ARROW_DOWN).perform()
        time.sleep(0.15)
        self.driver.execute_script("dispatchEvent(new Event('blur'))")
        time.sleep(0.6)
        stopped = shot(self.driver)
        time.sleep(0.6)
        self.assertTrue(before != stopped, "the walk did not start")
        self.assertTrue(stopped == shot(self.driver), "the walk went on without the focus")
        ActionChains(self.driver).key_up(Keys.ARROW_DOWN).perform()

    def test_screenshot_downloads_the_screen_as_shown(self):
        with downloads_into(self.driver) as downloads:
            self.load()
            self.first_view()
            self.driver.find_element(By.ID, "view").click()
            ActionChains(self.driver).key_down(Keys.SHIFT).pause(0.3).key_up(Keys.SHIFT).perform()  # darker
            time.sleep(0.5)
            raw = shot(self.driver)
            self.driver.find_element(By.ID, "screenshot").click()
            self.driver.find_element(By.ID, "screenshot").click()
            wait_for(lambda: sorted(n for n in os.listdir(downloads) if n.endswith(".png")) == [
                "mapwalk-0001.png", "mapwalk-0002.png"])
            with open(os.path.join(downloads, "mapwalk-0001.png"), "rb") as f:
                width, height, rgb = png_rgb(f.read())
            self.assertEqual((width, height), (320, 200))
            self.assertTrue(rgb == shown_rgb(raw), "the PNG is not the screen as shown")

    def test_missing_data_file_is_named_before_the_machine_starts(self):
        os.rename(os.path.join(self.served.dir, "gwpic.dat"), os.path.join(self.served.dir, "gwpic.away"))
        try:
            self.load()
            exit_code, output = self.ended()
        finally:
            os.rename(os.path.join(self.served.dir, "gwpic.away"), os.path.join(self.served.dir, "gwpic.dat"))
        self.assertEqual((exit_code, output), (2, ""))
        self.assertIn("mapwalk: gwpic.dat not found in data", self.driver.find_element(By.ID, "endtext").text)

    def native_foot(self):
        """The screen natively with Down held long enough to walk to the foot of
        the path (four steps down from the start), where the walk stops."""
        if not hasattr(PageTest, "foot"):
            with tempfile.TemporaryDirectory() as work:
                with open(os.path.join(work, "foot.keys"), "w") as f:
                    f.write("wait 600\npress Down 2500\nwait 500\nshot foot.raw\ndown Esc\n")
                native = subprocess.run([self.mapwalk, "--headless", "--keys", "foot.keys"], cwd=work,
                                        capture_output=True)
                self.assertEqual(native.returncode, 0, native.stderr)
                with open(os.path.join(work, "foot.raw"), "rb") as f:
                    PageTest.foot = f.read()
        return PageTest.foot

    def test_a_gamepads_d_pad_walks_as_the_arrow_key_does(self):
        foot = self.native_foot()
        self.load()
        self.first_view()
        time.sleep(0.5)
        before = shot(self.driver)
        self.driver.execute_script(GAMEPAD)
        time.sleep(0.3)
        self.assertTrue(before == shot(self.driver), "a gamepad at rest moved the view")
        self.assertTrue(self.driver.find_element(By.ID, "prompt").is_displayed())
        pad_button(self.driver, DPAD_DOWN, True)
        time.sleep(0.3)
        self.assertFalse(self.driver.find_element(By.ID, "prompt").is_displayed())
        time.sleep(2.2)
        pad_button(self.driver, DPAD_DOWN, False)
        time.sleep(0.5)
        after = shot(self.driver)
        self.assertTrue(before[:64000] != after[:64000], "the view did not move")
        self.assertTrue(after == foot, "the walk by gamepad ended elsewhere than the native walk")
        # Back (Select) is Esc.
        pad_button(self.driver, 8, True)
        time.sleep(0.3)
        pad_button(self.driver, 8, False)
        self.assertEqual(self.ended(), [0, CREDIT])

    def test_a_gamepad_unplugged_with_the_stick_held_lets_go(self):
        self.load()
        self.first_view()
        time.sleep(0.5)
        before = shot(self.driver)
        self.driver.execute_script(GAMEPAD + "testPad.axes[1] = 0.9")  # the stick down
        time.sleep(0.1)
        unplug_pad(self.driver)
        time.sleep(0.8)
        moved = shot(self.driver)
        self.assertTrue(before[:64000] != moved[:64000], "the stick did not move the view")
        self.assertTrue(moved != self.native_foot(), "the walk went on to the foot of the path after the unplug")
        time.sleep(0.3)
        self.assertTrue(moved == shot(self.driver), "the walk went on after the gamepad was unplugged")
        # Nothing looks at the gamepads while none is connected; plugged in
        # again, it walks on.
        self.driver.execute_script("testPads = [testPad]; testPad.connected = true")
        time.sleep(0.5)
        self.assertTrue(moved == shot(self.driver), "a gamepad was read while none was connected")
        self.driver.execute_script("dispatchEvent(new Event('gamepadconnected'))")
        time.sleep(0.1)
        unplug_pad(self.driver)
        time.sleep(0.5)
        self.assertTrue(moved[:64000] != shot(self.driver)[:64000], "the gamepad plugged in again did not walk")

    def test_a_gamepad_is_let_go_when_the_page_loses_the_focus(self):
        self.load()
        self.first_view()
        time.sleep(0.5)
        self.driver.execute_script(GAMEPAD)
        pad_button(self.driver, DPAD_DOWN, True)
        time.sleep(0.1)
        self.driver.execute_script("dispatchEvent(new Event('blur'))")
        time.sleep(0.8)
        stopped = shot(self.driver)
        self.assertTrue(stopped != self.native_foot(), "the walk went on to the foot of the path without the focus")
        time.sleep(0.3)
        self.assertTrue(stopped == shot(self.driver), "the walk went on without the focus")
        # Back in focus, the button still down walks on.
        self.driver.execute_script("dispatchEvent(new Event('focus'))")
        time.sleep(0.3)
        self.assertTrue(stopped[:64000] != shot(self.driver)[:64000], "the button held did not walk on")
        pad_button(self.driver, DPAD_DOWN, False)

    def pad_codes(self):
        return self.driver.execute_script("return [...document.querySelectorAll('#pad button')].map(b => b.dataset.code)")

    def test_the_templates_key_script_shots_equal_its_native_headless_run(self):
        native, shots = native_run(self.template, TEMPLATE_SCRIPT, ["colours"])
        self.assertEqual(native.returncode, 0, native.stderr)
        self.load("?keys=colours.keys", page="template/")
        exit_code, output = self.ended()
        page_shots = self.driver.execute_script("return mapwalk.shots.map(s => [s.name, Array.from(s.bytes)])")
        self.assertEqual([name for name, _ in page_shots], ["colours.raw"])
        self.assertTrue(bytes(page_shots[0][1]) == shots["colours"], "the page's shot differs from the native one")
        self.assertEqual((exit_code, output), (0, native.stdout.decode()))
        self.assertEqual(output, "256 colours shown.\n")
        # The page is the template's: its name, no data files to replace, Esc on the touch pad.
        self.assertEqual(self.driver.title, "first")
        self.assertFalse(self.driver.find_element(By.ID, "own").is_displayed())
        self.assertEqual(self.pad_codes(), ["Escape"])

    def test_picshow_shows_its_first_picture_and_space_a_key_or_the_pages_button_moves_on(self):
        native, pictures = native_run(self.picshow, PICSHOW_SCRIPT, ["title", "harbour", "boat"])
        self.assertEqual(native.returncode, 0, native.stderr)
        self.assertTrue(len({pictures[name] for name in pictures}) == 3, "the native pictures are not three")
        self.load(page="examples/picshow/")
        self.first_view()
        self.assertEqual(self.pad_codes(), ["Space", "Escape"])
        self.driver.find_element(By.ID, "view").click()
        wait_for(lambda: shot(self.driver) == pictures["title"], timeout=10)
        ActionChains(self.driver).key_down(Keys.SPACE).pause(0.2).key_up(Keys.SPACE).perform()
        wait_for(lambda: shot(self.driver) == pictures["harbour"], timeout=10)
        # The touch pad's Space, held a moment as a finger would.
        self.driver.find_element(By.ID, "padtoggle").click()
        space = self.driver.find_element(By.CSS_SELECTOR, "#pad [data-code=Space]")
        self.assertEqual(space.text, "Space")
        ActionChains(self.driver).click_and_hold(space).pause(0.2).release().perform()
        wait_for(lambda: shot(self.driver) == pictures["boat"], timeout=10)
        ActionChains(self.driver).key_down(Keys.ESCAPE).pause(0.2).key_up(Keys.ESCAPE).perform()
        self.assertEqual(self.ended(), [0, ""])

    def test_the_examples_index_links_each_example_with_its_picture(self):
        self.driver.get(self.served.url + "examples/index.html")
        entries = self.driver.execute_script(
            "return [...document.querySelectorAll('li')].map(li => [li.querySelector('a').getAttribute('href'),"
            " li.querySelector('img').naturalWidth, li.textContent])")
        self.assertEqual([href for href, _, _ in entries], ["picshow/", "fadein/", "bufshow/", "twopics/"])
        for href, width, text in entries:
            self.assertEqual(width, 320, href + ": no screenshot")
            self.assertIn("Esc", text, href + ": no line of what it does")
        self.driver.find_element(By.CSS_SELECTOR, "a[href='twopics/']").click()
        wait_for(lambda: self.driver.execute_script("return window.mapwalk && mapwalk.status === 'running'"))
        self.assertEqual(self.driver.title, "twopics")

    def test_touch_pad_on_a_phone(self):
        phone = chromium(mobile=True)
        try:
            self.load(driver=phone)
            self.first_view(phone)
            self.assertTrue(phone.find_element(By.ID, "pad").is_displayed())
            def centre(code):
                return phone.execute_script(
                    "const r = document.querySelector('#pad [data-code=' + arguments[0] + ']').getBoundingClientRect();"
                    "return [r.left + r.width / 2, r.top + r.height / 2]", code)
            down, shift = centre("ArrowDown"), centre("ShiftLeft")
            picture = phone.execute_script("const r = document.getElementById('view').getBoundingClientRect();"
                                           "return [r.left, r.top, r.right, r.bottom]")
            for x, y in (down, shift):
                self.assertFalse(picture[0] <= x <= picture[2] and picture[1] <= y <= picture[3],
                                 "the pad covers the picture")
            time.sleep(0.5)
            before = shot(phone)
            touch = {"x": down[0], "y": down[1], "id": 1}

            def touches(kind, points):
                phone.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": kind, "touchPoints": points})

            # Down held, then the finger slides off onto the picture: the walk
            # stops after a step or two, short of the foot of the path (four
            # steps down from the start).
            touches("touchStart", [touch])
            time.sleep(0.15)
            touches("touchMove", [{"x": down[0], "y": picture[1] + 10, "id": 1}])
            time.sleep(0.8)
            slid = shot(phone)
            self.assertTrue(before[:64000] != slid[:64000], "the view did not move")
            time.sleep(0.4)
            self.assertTrue(slid == shot(phone), "the key stayed held after the finger slid off")
            touches("touchEnd", [])
            # Down alone walks on; Down and left Shift held together walk and darken.
            touches("touchStart", [touch])
            time.sleep(0.2)
            moved = shot(phone)
            self.assertTrue(slid[:64000] != moved[:64000], "the view did not move on")
            self.assertTrue(slid[64000:] == moved[64000:], "the colours changed")
            touches("touchStart", [touch, {"x": shift[0], "y": shift[1], "id": 2}])
            time.sleep(0.7)
            touches("touchEnd", [])
            time.sleep(0.8)
            after = shot(phone)
            self.assertTrue(moved[64000:] != after[64000:], "left Shift did not darken")
            self.assertTrue(after == shot(phone), "a key stayed held after the fingers lifted")
            self.assertEqual(scrolled(phone), [0, 0, 0, 0, 1])
        finally:
            quit_chromium(phone)


def side_by_side(classes, jobs):
    """Runs each of `classes` in a process of its own, `jobs` at a time; prints
    each one's output as it ends; returns 1 if any failed."""
    import concurrent.futures

    def run(name):
        env = dict(os.environ, MAPWALK_PAGE_JOBS="1")
        return subprocess.run([sys.executable, os.path.abspath(__file__)] + sys.argv[1:4] + [name], env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)

    failed = 0
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for name, done in zip(classes, pool.map(run, classes)):
            print("=== %s\n%s" % (name, done.stdout), flush=True)
            failed |= done.returncode != 0
    print("page tests: %s" % ("failed" if failed else "all classes passed"))
    return 1 if failed else 0


if __name__ == "__main__":
    PageCase.site, PageCase.mapwalk = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    PageCase.template_page = os.path.abspath(sys.argv[3])
    build = os.path.dirname(PageCase.mapwalk)
    PageCase.template = os.path.join(build, "examples", "template", "first")
    PageCase.picshow = os.path.join(build, "examples", "picshow", "picshow")
    PageCase.unit_tests = os.path.join(build, "tests", "unit_tests")
    # Each part of the page has its tests in a module of its own beside this
    # one (page_*_test.py), whose test cases build on PageCase as set up here.
    sys.modules.setdefault("page_test", sys.modules[__name__])
    here = os.path.dirname(os.path.abspath(__file__))
    for file in sorted(os.listdir(here)):
        if file.startswith("page_") and file.endswith("_test.py") and file != "page_test.py":
            # (A comprehension: a loop's variable would stay behind, naming a test case twice.)
            globals().update({key: value for key, value in vars(importlib.import_module(file[:-3])).items()
                              if isinstance(value, type) and issubclass(value, PageCase) and value is not PageCase})
    # MAPWALK_PAGE_JOBS=N runs the classes of tests side by side, N at a
    # time, each in a process (and a browser) of its own.
    jobs = int(os.environ.get("MAPWALK_PAGE_JOBS", "1"))
    if jobs > 1 and len(sys.argv) == 4:
        sys.exit(side_by_side(sorted(name for name, value in globals().items() if isinstance(value, type)
                                     and issubclass(value, PageCase) and value is not PageCase), jobs))
    unittest.main(argv=sys.argv[:1] + sys.argv[4:], verbosity=2)
