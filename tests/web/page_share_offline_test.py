"""The page's links to a walk, and the page kept for use offline and as an
installed app. Run by page_test.py, which sets up PageCase."""
import base64
import functools
import json
import os
import random
import re
import time
import zlib

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from page_test import CREDIT, PageCase, Quiet, canvas_rgb, chromium, quit_chromium, shot, shown_rgb, wait_for


def walk(driver, *moves):
    """Presses each (key, seconds) in turn, then lets the picture stand still."""
    driver.find_element(By.ID, "view").click()
    for key, seconds in moves:
        ActionChains(driver).key_down(key).pause(seconds).key_up(key).perform()
    time.sleep(0.8)


def note(driver):
    return driver.find_element(By.ID, "linknote").text


def packed_link(container):
    """The fragment of a link holding `container`, packed as the page packs it."""
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    packed = packer.compress(container) + packer.flush()
    return "#v1:" + base64.urlsafe_b64encode(packed).decode().rstrip("=")


def one_minute_walk():
    """A key script of a minute's walk as a hand makes it: about two presses a second, held
    and let go at moments of any nanosecond, some of them the brightness keys."""
    rng = random.Random(7)
    lines, at, last = [], 600_000_000, 0
    while at < 59_000_000_000:
        key = rng.choice(["Down", "Right", "Up", "Left", "End", "PgDn", "Home", "PgUp"] +
                         (["LShift", "RShift", "Tab"] if rng.random() < 0.15 else []))
        held = rng.randrange(150_000_000, 1_200_000_000)
        for moment, change in ((at, "down"), (at + held, "up")):
            lines += ["wait %d.%06d" % divmod(moment - last, 1_000_000), "%s %s" % (change, key)]
            last = moment
        at += held + rng.randrange(100_000_000, 900_000_000)
    return "\n".join(lines + ["wait %d" % ((60_000_000_000 - last) // 1_000_000), ""])


def key_events(script):
    """The key events of a key script with their moments, in nanoseconds."""
    events, at = [], 0
    for line in script.splitlines():
        words = line.split()
        if words and words[0] == "wait":
            whole, _, fraction = words[1].partition(".")
            at += int(whole) * 1_000_000 + int((fraction + "000000")[:6])
        elif words and words[0] in ("down", "up"):
            events.append((at, line))
    return events


def unpacked(link):
    """The container of a link, unpacked."""
    packed = link.split("#v1:", 1)[1]
    return zlib.decompress(base64.urlsafe_b64decode(packed + "=" * (-len(packed) % 4)), -15)


class ShareTest(PageCase):
    def copied_link(self, driver=None):
        """Copies the link to the walk with the page's button; returns it as the clipboard holds it."""
        driver = driver or self.driver
        driver.execute_cdp_cmd("Browser.grantPermissions", {
            "origin": self.served.url.rstrip("/"), "permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})
        driver.find_element(By.ID, "copylink").click()
        wait_for(lambda: note(driver).startswith("link copied"))
        link = driver.execute_async_script("navigator.clipboard.readText().then(arguments[0])")
        self.assertIn("(%d characters)" % len(link), note(driver))
        self.assertEqual(driver.find_elements(By.ID, "link"), [])
        return link

    def opened(self, link):
        """A browser of its own with `link` opened and its run under way."""
        fresh = chromium()
        self.addCleanup(quit_chromium, fresh)
        fresh.get(link)
        wait_for(lambda: fresh.execute_script("return window.mapwalk && mapwalk.status === 'running'"))
        return fresh

    def test_a_copied_link_resumes_the_walk_in_a_fresh_page_and_the_keyboard_takes_over(self):
        self.load()
        self.first_view()
        walk(self.driver, (Keys.ARROW_DOWN, 0.6), (Keys.ARROW_RIGHT, 0.4), (Keys.SHIFT, 0.05))
        screen, picture = shot(self.driver), canvas_rgb(self.driver)
        link = self.copied_link()
        self.assertTrue(link.startswith(self.served.url + "index.html#v1:"), link)
        fresh = self.opened(link)
        wait_for(lambda: shot(fresh) == screen, timeout=30)
        time.sleep(0.5)
        self.assertTrue(shot(fresh) == screen, "the resumed walk did not stay where the link's walk was")
        self.assertTrue(canvas_rgb(fresh) == picture, "the canvas is not the one of the link's walk")
        self.assertTrue(picture == shown_rgb(screen))
        self.assertEqual(note(fresh), "")
        # The keyboard takes over: the walk goes on, and Esc leaves it.
        walk(fresh, (Keys.ARROW_LEFT, 0.5))
        self.assertTrue(shot(fresh)[:64000] != screen[:64000], "the keyboard did not walk on")
        ActionChains(fresh).key_down(Keys.ESCAPE).pause(0.3).key_up(Keys.ESCAPE).perform()
        self.assertEqual(self.ended(fresh), [0, CREDIT])

    def test_an_own_map_goes_into_the_link_and_an_own_sheet_is_named(self):
        with open(os.path.join(self.site, "gwmap.001"), "rb") as f:
            own_map = bytearray(f.read())
        with open(os.path.join(self.site, "gwpic.dat"), "rb") as f:
            own_sheet = bytearray(f.read())
        own_map[16 * 6 + 1] = 21  # an oak for the stump at column 1, row 6, in view from the foot of the path
        own_sheet[-1] ^= 0x3F  # the last colour of the tile sheet's palette
        folder = os.path.join(self.served.dir, "own")
        os.makedirs(folder, exist_ok=True)
        for name, data in (("my map.001", own_map), ("my sheet.dat", own_sheet)):
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        self.load()
        self.first_view()
        files = self.driver.find_element(By.ID, "files")
        self.driver.execute_script("arguments[0].style.display = 'block'", files)
        files.send_keys(os.path.join(folder, "my map.001") + "\n" + os.path.join(folder, "my sheet.dat"))
        time.sleep(1.0)  # the PC starts again with them
        walk(self.driver, (Keys.ARROW_DOWN, 0.6))
        screen = shot(self.driver)
        link = self.copied_link()
        fresh = self.opened(link)
        wait_for(lambda: note(fresh).startswith("the walk was made"))
        self.assertEqual(note(fresh), 'the walk was made with a gwpic.dat of its own, "my sheet.dat", which the link '
                                      "does not carry: it plays with this page's")
        # The map came with the link: the walk is where it was, the colours the page's own.
        wait_for(lambda: shot(fresh)[:64000] == screen[:64000], timeout=30)
        ActionChains(fresh).key_down(Keys.ESCAPE).pause(0.3).key_up(Keys.ESCAPE).perform()
        self.assertEqual(self.ended(fresh), [0, CREDIT])
        self.assertIn("mapwalk: the link was recorded with other data files: gwpic.dat",
                      fresh.find_element(By.ID, "endtext").text)
        self.assertNotIn("gwmap.001", fresh.find_element(By.ID, "endtext").text)

    def test_the_link_of_a_one_minute_walk_holds_its_key_events_in_under_2000_characters(self):
        script = one_minute_walk()
        path = os.path.join(self.served.dir, "minute.keys")
        with open(path, "w") as f:
            f.write(script)
        self.load()
        self.first_view()
        files = self.driver.find_element(By.ID, "files")
        self.driver.execute_script("arguments[0].style.display = 'block'", files)
        files.send_keys(path)  # resumed: played to its end, then live
        wait_for(lambda: self.driver.execute_script("return Module._page_clock_ms() > 61000"), timeout=30)
        link = self.copied_link()
        self.assertLess(len(link), 2000)
        kept = unpacked(link)
        self.assertTrue(kept.startswith(b"keys\n# mapwalk "), kept[:40])
        self.assertNotIn(b"\ncheck ", kept)
        # The session's key events, each where the PC took it: at the first look at the keys from its moment on.
        given, linked = key_events(script), key_events(kept.decode())
        self.assertEqual([line for _, line in linked], [line for _, line in given])
        for (at, line), (then, _) in zip(linked, given):
            self.assertTrue(then <= at < then + 1_000_000, (line, then, at))
        self.assertTrue(kept.endswith(b"\noff\n"))

    def test_without_the_clipboard_the_link_is_shown_selected(self):
        self.load()
        self.first_view()
        self.driver.execute_script(
            "Object.defineProperty(navigator, 'clipboard', {configurable: true, value: undefined})")
        self.driver.find_element(By.ID, "copylink").click()
        # The field comes with the click's answer, later on a loaded machine.
        field = wait_for(lambda: next(iter(self.driver.find_elements(By.ID, "link")), None))
        wait_for(field.is_displayed)
        link = field.get_attribute("value")
        self.assertTrue(link.startswith(self.served.url + "index.html#v1:"), link)
        self.assertEqual(self.driver.execute_script(
            "const f = document.activeElement; return [f.id, f.selectionStart, f.selectionEnd]"), ["link", 0, len(link)])
        self.assertIn("selected in the field", note(self.driver))
        # The field's keys are its own: the walk does not take them.
        before = shot(self.driver)
        ActionChains(self.driver).key_down(Keys.ARROW_DOWN).pause(0.5).key_up(Keys.ARROW_DOWN).perform()
        time.sleep(0.5)
        self.assertTrue(shot(self.driver) == before, "a key in the field walked")
        ActionChains(self.driver).send_keys(Keys.ENTER).perform()
        self.assertEqual(self.driver.find_elements(By.ID, "link"), [])

    def test_links_of_another_version_or_damaged_are_refused_in_one_line(self):
        bomb = b"keys\n" + b"wait 1\n" * (3 << 20)
        cases = [
            ("#v2:AAAA", "mapwalk: the link is of version 2 of the links, and this page reads those of version 1 only"),
            ("#v1:!!!!", "mapwalk: the link is damaged: "),
            (packed_link(b"file ../gwmap.001 3\nabc\nkeys\nwait 10\n"),
             'mapwalk: the link is damaged: "file ../gwmap.001 3"'),
            (packed_link(b"file gwmap.001 300\nabc\nkeys\n"), 'mapwalk: the link is damaged: "file gwmap.001 300"'),
            (packed_link(b"\x1b" + b"x" * 70 + b"\nkeys\n"), 'mapwalk: the link is damaged: "\\x1B' + "x" * 56 + '…"'),
            (packed_link(b"file gwmap.001 256"), "mapwalk: the link is damaged: it holds no key script"),
            (packed_link(bomb), "mapwalk: the link is damaged: it unpacks to more than 16 MB"),
            (packed_link(b"keys\nwait 100\npress Foo\n"), "mapwalk: the link: line 2: unknown key 'Foo'"),
        ]
        for fragment, line in cases:
            with self.subTest(line=line):
                self.driver.get("about:blank")
                self.load(fragment)
                self.assertEqual(self.ended()[0], 2)
                text = self.driver.find_element(By.ID, "endtext").text
                self.assertTrue(text.startswith(line) and "\n" not in text, text)
        # Nothing of the damaged links reached the data files: the walk starts as ever.
        self.driver.get("about:blank")
        self.load()
        self.first_view()
        ActionChains(self.driver).key_down(Keys.ESCAPE).pause(0.3).key_up(Keys.ESCAPE).perform()
        self.assertEqual(self.ended(), [0, CREDIT])


class OfflineTest(PageCase):
    def kept(self, driver=None):
        """Waits until the service worker controls the page; the names of its caches then."""
        driver = driver or self.driver
        wait_for(lambda: driver.execute_script("return !!navigator.serviceWorker.controller"))
        return driver.execute_async_script("caches.keys().then(arguments[0])")

    def offline(self, driver, on):
        driver.execute_cdp_cmd("Network.enable", {})
        driver.execute_cdp_cmd("Network.emulateNetworkConditions",
                               {"offline": on, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1})

    def network_off(self, driver):
        """The network off for `driver`'s page and its service worker, until the test ends: the page's
        network emulated offline, the browser's own cache emptied, and the server answering nothing (the
        emulation does not reach the service worker's requests)."""
        self.offline(driver, True)
        self.addCleanup(self.offline, driver, False)
        driver.execute_cdp_cmd("Network.clearBrowserCache", {})
        served = self.served

        class Unanswered(Quiet):
            def handle(self):
                pass

        served.server.RequestHandlerClass = Unanswered
        self.addCleanup(setattr, served.server, "RequestHandlerClass", functools.partial(Quiet, directory=served.dir))

    def rewrite(self, name, change):
        """Changes the served file `name` until the test ends."""
        path = os.path.join(self.served.dir, name)
        with open(path, "rb") as f:
            before = f.read()
        with open(path, "wb") as f:
            f.write(change(before))

        def put_back():
            with open(path, "wb") as f:
                f.write(before)
        self.addCleanup(put_back)

    def version(self):
        with open(os.path.join(self.served.dir, "sw.js")) as f:
            return re.match(r'const kSite = \{ version: "([0-9a-f]+)"', f.read()).group(1)

    def test_after_one_visit_the_page_loads_and_runs_offline(self):
        self.load()
        self.first_view()
        self.assertEqual(self.kept(), ["mapwalk %s %s" % (self.served.url, self.version())])
        self.network_off(self.driver)
        self.driver.get("about:blank")
        self.load()
        self.first_view()
        walk(self.driver, (Keys.ARROW_DOWN, 0.5))
        ActionChains(self.driver).key_down(Keys.ESCAPE).pause(0.3).key_up(Keys.ESCAPE).perform()
        self.assertEqual(self.ended(), [0, CREDIT])

    def test_an_updated_site_is_served_at_the_next_visit_and_kept_in_place_of_the_old(self):
        driver = chromium()
        self.addCleanup(quit_chromium, driver)
        self.load(driver=driver)
        self.kept(driver)
        # The site as the next build writes it: a file changed, and so the service worker's version.
        old = self.version()
        self.rewrite("index.html", lambda page: page.replace(b"</head>", b'<meta name="build" content="updated">\n</head>'))
        self.rewrite("sw.js", lambda worker: worker.replace(old.encode(), b"0" * len(old)))
        updated = "return !!document.querySelector('meta[name=build]')"
        self.load(driver=driver)
        self.assertTrue(driver.execute_script(updated), "the next visit did not get the changed file")
        wait_for(lambda: driver.execute_async_script("caches.keys().then(arguments[0])") == [
            "mapwalk %s %s" % (self.served.url, "0" * len(old))])
        # Offline, the page is the new one.
        self.network_off(driver)
        driver.get("about:blank")
        self.load(driver=driver)
        self.first_view(driver)
        self.assertTrue(driver.execute_script(updated), "the cache kept the old file")

    def test_the_manifest_makes_the_page_installable(self):
        self.load()
        self.kept()
        self.assertEqual(self.driver.execute_cdp_cmd("Page.getInstallabilityErrors", {}), {"installabilityErrors": []})
        manifest = self.driver.execute_cdp_cmd("Page.getAppManifest", {})
        self.assertEqual(manifest["errors"], [])
        data = json.loads(manifest["data"])
        self.assertEqual((data["name"], data["start_url"], data["display"]), ("mapwalk", "./", "standalone"))
        sizes = self.driver.execute_async_script("""
            const done = arguments[1];
            Promise.all(arguments[0].map((icon) => new Promise((loaded) => {
              const image = new Image();
              image.onload = () => loaded([icon.sizes, image.naturalWidth, image.naturalHeight]);
              image.onerror = () => loaded([icon.sizes, 0, 0]);
              image.src = icon.src;
            }))).then(done)""", data["icons"])
        self.assertEqual(sizes, [["192x192", 192, 192], ["512x512", 512, 512]])

    def test_the_service_worker_registers_only_where_the_site_has_one(self):
        spy = self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": """
            window.registered = [];
            if (navigator.serviceWorker) {
              const register = navigator.serviceWorker.register.bind(navigator.serviceWorker);
              navigator.serviceWorker.register = (url, options) => { registered.push(String(url)); return register(url, options); };
            }"""})
        self.addCleanup(self.driver.execute_cdp_cmd, "Page.removeScriptToEvaluateOnNewDocument", spy)
        registered = "return window.registered"
        self.driver.get("file://" + os.path.join(self.served.dir, "index.html"))
        wait_for(lambda: self.driver.execute_script("return document.readyState === 'complete'"))
        time.sleep(0.5)
        self.assertEqual(self.driver.execute_script(registered), [], "a page from file:// asked for a service worker")
        self.load()
        self.assertEqual(self.driver.execute_script(registered), ["sw.js"])
        self.kept()
        # A page of another program in a folder of the site runs under it, and asks for none of its own.
        self.load("?keys=colours.keys", page="template/")
        self.assertEqual(self.ended(), [0, "256 colours shown.\n"])
        self.assertEqual(self.driver.execute_script(registered), [])
        self.assertTrue(self.driver.execute_script("return !!navigator.serviceWorker.controller"))
