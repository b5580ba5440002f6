"""What reaches the page from outside, of any size or make: long key scripts
by every way they come, a link that unpacks without end, files far larger
than a data file, bad files carried by a link or kept from a visit before.
Run by page_test.py, which sets up PageCase."""
import base64
import os
import subprocess
import tempfile
import time
import zlib

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from page_test import CREDIT, PageCase, chromium, quit_chromium, wait_for
from page_share_offline_test import packed_link

# 200 000 waits of a millisecond (1.4 MB), then the end: longer than the
# module's stack took when the script was handed over as a string.
LONG_SCRIPT = b"# a long script\n" + b"wait 1\n" * 200_000 + b"press Esc 200\nwait 1000\n"


def drop(driver, name, data):
    """Drops a file `name` holding `data` (bytes) on the page."""
    driver.execute_script("""
        const drop = new DataTransfer();
        drop.items.add(new File([new Uint8Array(arguments[1])], arguments[0]));
        dispatchEvent(new DragEvent('drop', {dataTransfer: drop, bubbles: true, cancelable: true}));""",
                          name, list(data))


class OutsideTest(PageCase):
    def end_text(self, driver=None):
        return (driver or self.driver).find_element(By.ID, "endtext").text

    def test_a_key_script_of_200000_lines_runs_by_every_way_as_natively(self):
        with tempfile.TemporaryDirectory() as work:
            with open(os.path.join(work, "long.keys"), "wb") as f:
                f.write(LONG_SCRIPT)
            native = subprocess.run([self.mapwalk, "--headless", "--keys", "long.keys"], cwd=work,
                                    capture_output=True, timeout=60)
        self.assertEqual((native.returncode, native.stdout.decode(), native.stderr), (0, CREDIT, b""))
        with open(os.path.join(self.served.dir, "long.keys"), "wb") as f:
            f.write(LONG_SCRIPT)
        # As ?keys=, in virtual time.
        self.load("?keys=long.keys")
        self.assertEqual(self.ended(timeout=60), [0, CREDIT])
        # Dropped, and in a link: played to their end, where Esc has ended the walk.
        self.load()
        self.first_view()
        drop(self.driver, "long.keys", LONG_SCRIPT)
        self.assertEqual(self.ended(timeout=60), [0, CREDIT])
        fresh = chromium()
        self.addCleanup(quit_chromium, fresh)
        fresh.get(self.served.url + "index.html" + packed_link(b"keys\n" + LONG_SCRIPT))
        self.assertEqual(self.ended(fresh, timeout=60), [0, CREDIT])
        self.assertEqual(self.end_text(fresh), CREDIT)

    def test_a_link_that_unpacks_to_a_gigabyte_is_refused_having_unpacked_little_more_than_the_cap(self):
        # What the page's decompression streams are given to unpack, counted as they take it: the
        # work of unpacking, a megabyte for each kilobyte of this link.
        spy = self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": """
            window.takenIn = 0;
            const Plain = DecompressionStream;
            window.DecompressionStream = function (format) {
              const plain = new Plain(format);
              const count = new TransformStream({transform(chunk, out) { takenIn += chunk.length; out.enqueue(chunk); }});
              count.readable.pipeTo(plain.writable).catch(() => {});
              return {writable: count.writable, readable: plain.readable};
            };"""})
        self.addCleanup(self.driver.execute_cdp_cmd, "Page.removeScriptToEvaluateOnNewDocument", spy)
        packer = zlib.compressobj(9, zlib.DEFLATED, -15)
        zeros = bytes(1 << 20)
        packed = b"".join(packer.compress(zeros) for _ in range(1024)) + packer.flush()  # 1 GB of zeros
        fragment = "#v1:" + base64.urlsafe_b64encode(packed).decode().rstrip("=")
        self.driver.get("about:blank")
        self.load(fragment)
        self.assertEqual(self.ended()[0], 2)
        self.assertEqual(self.end_text(), "mapwalk: the link is damaged: it unpacks to more than 16 MB")
        # 16 MB of zeros are 16 KB of deflate; the whole link is about a megabyte.
        self.assertLess(self.driver.execute_script("return takenIn"), 64 << 10)

    def test_files_carried_by_a_link_pass_the_check_of_a_dropped_file_and_a_refused_link_is_not_kept(self):
        cases = [
            (bytes(10), "gwmap.001: not a map or a picture sheet: too small: 10 bytes, where a map has at least 256"),
            (b"", "gwmap.001: not a map or a picture sheet: an empty file"),
            (b"\xff" * 256, "gwmap.001: not a map or a picture sheet: byte 0 is 255, and a map's tiles are 0 to 47"),
        ]
        for carried, why in cases:
            with self.subTest(why=why):
                self.driver.get("about:blank")
                link = b"file gwmap.001 %d\n%s\nkeys\nwait 100\n" % (len(carried), carried)
                self.load(packed_link(link))
                self.assertEqual(self.ended()[0], 2)
                self.assertEqual(self.end_text(), "mapwalk: the link is refused: " + why)
                # The link has left the address, and the end screen is laid out: its text over the
                # picture, "start again" on it, the key line filled.
                self.assertEqual(self.driver.execute_script("return location.hash"), "")
                view = self.driver.find_element(By.ID, "view").rect
                end = self.driver.find_element(By.ID, "end").rect
                self.assertEqual(end, view)
                self.assertGreater(view["width"], 600)
                self.assertNotEqual(self.driver.find_element(By.ID, "keyline").text, "")
                # "start again" starts a fresh walk on the page's own map, and a file dropped then
                # keeps only itself.
                self.driver.find_element(By.ID, "restart").click()
                wait_for(lambda: self.driver.execute_script("return mapwalk.status") == "running")
                self.first_view()
                with open(os.path.join(self.site, "gwpic.dat"), "rb") as f:
                    drop(self.driver, "sheet.dat", f.read())
                time.sleep(1.0)
                self.assertEqual(self.driver.execute_script("return mapwalk.status"), "running")
                self.driver.refresh()
                wait_for(lambda: self.driver.execute_script("return window.mapwalk && mapwalk.status === 'running'"))
                self.assertEqual(self.driver.find_element(By.ID, "notice").text, "")
                self.first_view()
                time.sleep(0.5)  # the walk takes the keyboard
                ActionChains(self.driver).key_down(Keys.ESCAPE).pause(0.3).key_up(Keys.ESCAPE).perform()
                self.assertEqual(self.ended(), [0, CREDIT])

    def test_a_bad_file_kept_from_a_visit_before_is_refused_and_forgotten(self):
        self.load()
        self.first_view()
        # As an older page kept it, before it checked what a link carried.
        self.driver.execute_async_script("""
            const done = arguments[0];
            const r = indexedDB.open('mapwalk page settings', 1);
            r.onsuccess = () => {
              const t = r.result.transaction('settings', 'readwrite');
              t.objectStore('settings').put(new Map([['gwmap.001', new Uint8Array(256).fill(255)]]), 'files');
              t.oncomplete = () => { r.result.close(); done(); };
            };""")
        self.driver.refresh()
        wait_for(lambda: self.driver.execute_script("return window.mapwalk && mapwalk.status === 'running'"))
        self.assertEqual(self.driver.find_element(By.ID, "notice").text,
                         "gwmap.001: not a map or a picture sheet: byte 0 is 255, and a map's tiles are 0 to 47")
        time.sleep(0.5)
        ActionChains(self.driver).key_down(Keys.ESCAPE).pause(0.3).key_up(Keys.ESCAPE).perform()
        self.assertEqual(self.ended(), [0, CREDIT])
        kept = self.driver.execute_async_script("""
            const done = arguments[0];
            const r = indexedDB.open('mapwalk page settings', 1);
            r.onsuccess = () => {
              const g = r.result.transaction('settings').objectStore('settings').get('files');
              g.onsuccess = () => done(g.result ? [...g.result.keys()] : null);
            };""")
        self.assertEqual(kept, [])

    def test_a_gigabyte_file_is_refused_unread_two_maps_at_once_say_which_is_used_and_only_what_is_read_is_kept(self):
        big = os.path.join(self.served.dir, "huge.001")
        with open(big, "wb") as f:
            f.truncate(1 << 30)  # sparse: a gigabyte of zeros, which are tiles
        with open(os.path.join(self.site, "gwmap.001"), "rb") as f:
            own_map = f.read()
        own_map = bytes([own_map[0] ^ 1]) + own_map[1:]  # another tile in the corner: not the site's map
        for name in ("one.001", "two.001"):
            with open(os.path.join(self.served.dir, name), "wb") as f:
                f.write(own_map + b"\xff" * 5000)  # the program reads the first 256 bytes
        self.load()
        self.first_view()
        files = self.driver.find_element(By.ID, "files")
        self.driver.execute_script("arguments[0].style.display = 'block'", files)
        files.send_keys(big)
        notice = lambda: self.driver.find_element(By.ID, "notice").text
        wait_for(notice)
        self.assertEqual(notice(), "huge.001: too large: 1073741824 bytes, where a data file of mapwalk's has at most 16 MB")
        files.send_keys(os.path.join(self.served.dir, "one.001") + "\n" + os.path.join(self.served.dir, "two.001"))
        wait_for(lambda: notice().startswith("two.001"))
        self.assertEqual(notice(), "two.001: left out: one.001, given with it, is the gwmap.001")
        # Of the map only what the program reads is kept.
        kept = lambda: self.driver.execute_async_script("""
            const done = arguments[0];
            const r = indexedDB.open('mapwalk page settings', 1);
            r.onsuccess = () => {
              const g = r.result.transaction('settings').objectStore('settings').get('files');
              g.onsuccess = () => done(g.result && g.result.has('gwmap.001') ? Array.from(g.result.get('gwmap.001')) : null);
            };""")
        self.assertEqual(bytes(wait_for(kept)), own_map)

    def test_a_bad_recorded_session_is_refused_and_the_walk_goes_on_and_a_later_map_starts_afresh(self):
        self.load()
        self.first_view()
        drop(self.driver, "bad.keys", b"wait 100\npress Foo\n")
        notice = lambda: self.driver.find_element(By.ID, "notice").text
        wait_for(notice)
        self.assertEqual(notice(), "bad.keys: line 2: unknown key 'Foo'")
        time.sleep(0.5)
        self.assertEqual(self.driver.execute_script("return mapwalk.status"), "running")
        # A session recorded natively and dropped, then a map: the map starts a fresh walk, not
        # the session's replay on it, which would stop at its first check.
        with tempfile.TemporaryDirectory() as work:
            with open(os.path.join(work, "walk.keys"), "w") as f:
                f.write("wait 1500\npress Down 300\nwait 1500\n")
            subprocess.run([self.mapwalk, "--headless", "--keys", "walk.keys", "--record-keys", "rec.keys"], cwd=work,
                           capture_output=True, timeout=60)
            with open(os.path.join(work, "rec.keys"), "rb") as f:
                recorded = f.read()
        self.assertIn(b"\ncheck ", recorded)
        drop(self.driver, "rec.keys", recorded)
        time.sleep(1.0)
        self.assertEqual(notice(), "")
        with open(os.path.join(self.site, "gwmap.001"), "rb") as f:
            own_map = bytearray(f.read())
        own_map[0] = 12 if own_map[0] != 12 else 13
        drop(self.driver, "mine.001", bytes(own_map))
        time.sleep(2.5)
        self.assertEqual(self.driver.execute_script("return mapwalk.status"), "running")
        ActionChains(self.driver).key_down(Keys.ESCAPE).pause(0.3).key_up(Keys.ESCAPE).perform()
        self.assertEqual(self.ended(), [0, CREDIT])
