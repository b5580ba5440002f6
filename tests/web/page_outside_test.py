"""What reaches the page from outside, of any size or make: long key scripts
by every way they come, a link that unpacks without end, files far larger
than a data file, bad files carried by a link or kept from a visit before.
Run by page_test.py, which sets up PageCase."""
import base64
import os
import subprocess
import tempfile
import zlib

from selenium.webdriver.common.by import By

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
        self.load(fragment)
        self.assertEqual(self.ended()[0], 2)
        self.assertEqual(self.end_text(), "mapwalk: the link is damaged: it unpacks to more than 16 MB")
        # 16 MB of zeros are 16 KB of deflate; the whole link is about a megabyte.
        self.assertLess(self.driver.execute_script("return takenIn"), 64 << 10)
