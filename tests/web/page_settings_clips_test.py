"""What the page remembers from one visit to the next (the touch pad's
choice, the user's own files) and forgets again, and its clip button."""
import os
import time

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from page_test import CREDIT, PageCase, downloads_into, shot, wait_for


class PageSettingsClipsTest(PageCase):
    def setUp(self):
        # Each test starts from a page that remembers nothing.
        self.load()
        self.driver.find_element(By.ID, "forget").click()
        self.settled()

    def settled(self):
        """Waits until what the page wrote into its database is there to read."""
        time.sleep(0.5)

    def pad_shown(self):
        return self.driver.execute_script("return document.getElementById('pad').classList.contains('shown')")

    def give_own_map(self):
        files = self.driver.find_element(By.ID, "files")
        self.driver.execute_script("arguments[0].style.display = 'block'", files)
        files.send_keys(os.path.join(self.served.dir, "plainmap.001"))

    def screen_after_start(self):
        """The screen once the walk has drawn its map."""
        self.first_view()
        time.sleep(1.5)
        return shot(self.driver)

    def test_the_touch_pad_shown_or_hidden_survives_a_reload_until_forgotten(self):
        self.load()
        self.assertFalse(self.pad_shown(), "a desktop shows no touch pad by itself")
        self.driver.find_element(By.ID, "padtoggle").click()
        self.assertTrue(self.pad_shown())
        self.settled()
        self.load()
        self.assertTrue(self.pad_shown(), "the touch pad shown was not remembered")
        self.driver.find_element(By.ID, "padtoggle").click()
        self.settled()
        self.load()
        self.assertFalse(self.pad_shown(), "the touch pad hidden was not remembered")
        self.driver.find_element(By.ID, "padtoggle").click()
        self.driver.find_element(By.ID, "forget").click()
        self.settled()
        self.load()
        self.assertFalse(self.pad_shown(), "forget left the touch pad's choice")

    def test_own_files_survive_a_reload_until_built_in_files_or_forget(self):
        # The browser is asked to keep them: counted where the page asks.
        spy = self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": """
            window.persistAsked = 0;
            if (navigator.storage) navigator.storage.persist = () => { ++persistAsked; return Promise.resolve(true); };"""})
        self.addCleanup(self.driver.execute_cdp_cmd, "Page.removeScriptToEvaluateOnNewDocument", spy)
        self.load()
        built_in = self.screen_after_start()
        self.assertEqual(self.driver.execute_script("return persistAsked"), 0)
        self.give_own_map()
        own = self.screen_after_start()
        self.assertNotEqual(own, built_in, "the own map was not used")
        self.assertEqual(self.driver.execute_script("return persistAsked"), 1)
        self.settled()
        # The own map again after a reload.
        self.load()
        self.assertEqual(self.screen_after_start(), own, "the own map was not remembered")
        # "built-in files": the site's map, then and after a reload.
        self.driver.find_element(By.ID, "builtin").click()
        self.settled()
        self.load()
        self.assertEqual(self.screen_after_start(), built_in)
        self.driver.find_element(By.ID, "view").click()
        ActionChains(self.driver).key_down(Keys.ESCAPE).pause(0.3).key_up(Keys.ESCAPE).perform()
        self.assertEqual(self.ended(), [0, CREDIT])
        # Forgotten: the next visit has the site's map again.
        self.load()
        self.give_own_map()
        self.assertEqual(self.screen_after_start(), own)
        self.driver.find_element(By.ID, "forget").click()
        self.settled()
        self.load()
        self.assertEqual(self.screen_after_start(), built_in, "forget left the own map")

    def test_the_clip_button_downloads_the_last_seconds_as_numbered_gifs(self):
        with downloads_into(self.driver) as downloads:
            self.load()
            self.first_view()
            self.driver.find_element(By.ID, "view").click()
            ActionChains(self.driver).key_down(Keys.ARROW_DOWN).pause(0.6).key_up(Keys.ARROW_DOWN).perform()
            time.sleep(0.3)
            self.driver.find_element(By.ID, "clip").click()
            self.driver.find_element(By.ID, "clip").click()
            wait_for(lambda: sorted(n for n in os.listdir(downloads) if n.endswith(".gif")) == [
                "mapwalk-clip-0001.gif", "mapwalk-clip-0002.gif"])
            for name in ("mapwalk-clip-0001.gif", "mapwalk-clip-0002.gif"):
                path = os.path.join(downloads, name)
                wait_for(lambda: os.path.getsize(path) > 0)
                with open(path, "rb") as f:
                    gif = f.read()
                self.assertEqual(gif[:10], b"GIF89a\x40\x01\xc8\x00", name + ": not a 320 x 200 GIF")
                self.assertEqual(gif[-1:], b";", name + ": no trailer")
                self.assertGreater(gif.count(b"\x21\xf9\x04"), 2, name + ": not the frames of a walk")
