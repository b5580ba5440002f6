"""The page's own files, the keys it leaves to the browser, Esc in full
screen, the toolbar by keyboard and its hotkeys as --help lists them, in
Chromium (run by page_test.py)."""
import os
import subprocess
import time

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from page_test import CREDIT, PageCase, shot, wait_for

# Dispatches a key event on the element with the focus (the body when none
# has it) and says whether the page kept it from the browser.
DISPATCH = """
const [type, code, key, mods] = arguments;
const target = document.activeElement || document.body;
return !target.dispatchEvent(new KeyboardEvent(type, Object.assign({code: code, key: key, bubbles: true,
                                                                    cancelable: true}, mods)));
"""


class PageFilesKeysTest(PageCase):
    def give(self, *names):
        """Gives the served files `names` with "use your own files" at once."""
        files = self.driver.find_element(By.ID, "files")
        self.driver.execute_script("arguments[0].style.display = 'block'", files)
        files.send_keys("\n".join(os.path.join(self.served.dir, name) for name in names))

    def serve(self, name, data):
        with open(os.path.join(self.served.dir, name), "wb") as f:
            f.write(data)

    def notice(self):
        return self.driver.find_element(By.ID, "notice").text

    def settled(self):
        """The screen once the picture has stood still for a moment."""
        def still():
            before = shot(self.driver)
            time.sleep(0.3)
            return before if before == shot(self.driver) else None
        time.sleep(0.6)
        return wait_for(still)

    def test_files_are_told_apart_by_what_they_hold_and_the_others_refused_in_one_line(self):
        with open(os.path.join(self.served.dir, "gwmap.001"), "rb") as f:
            own_map = bytearray(f.read())
        own_map[0] = 12 if own_map[0] != 12 else 13  # another tile in the view's top-left corner
        with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "map.png"), "rb") as f:
            self.serve("photo.png", f.read())
        self.serve("notes.txt", b"hello map\n")
        self.serve("mine.bin", bytes(own_map))
        self.load()
        self.first_view()
        first = self.settled()
        ActionChains(self.driver).key_down(Keys.ARROW_DOWN).pause(0.4).key_up(Keys.ARROW_DOWN).perform()
        walked = self.settled()
        self.assertTrue(walked != first, "the walk did not start")

        # A PNG picture, a 10-byte text and a map with a tile that the sheet
        # lacks: each refused in a line, and the walk goes on untouched.
        self.give("photo.png", "notes.txt", "badmap.001")
        wait_for(lambda: self.notice())
        self.assertEqual(self.notice().split("\n"), [
            "photo.png: not a map or a picture sheet: a PNG picture; convert it with pcxtool",
            "notes.txt: not a map or a picture sheet: text",
            "badmap.001: not a map or a picture sheet: byte 37 is 48, and a map's tiles are 0 to 47",
        ])
        self.assertEqual(self.driver.find_element(By.ID, "notice").get_attribute("role"), "alert")
        time.sleep(1.0)
        self.assertEqual(self.driver.execute_script("return mapwalk.status"), "running")
        self.assertTrue(shot(self.driver) == walked, "a refused file started the PC again")

        # Dropped on the page likewise.
        self.driver.execute_script("""
            const drop = new DataTransfer();
            drop.items.add(new File([new TextEncoder().encode('GIF89a' + 'x'.repeat(900))], 'anim.gif'));
            dispatchEvent(new DragEvent('drop', {dataTransfer: drop, bubbles: true, cancelable: true}));""")
        wait_for(lambda: self.notice().startswith("anim.gif: "))
        self.assertEqual(self.notice(), "anim.gif: not a map or a picture sheet: a GIF picture; save it as a PNG of "
                                        "256 colours and convert that with pcxtool")
        self.assertTrue(shot(self.driver) == walked, "a refused file started the PC again")

        # A folder picked is a folder, as one dropped is; so is the head of a sheet cut short.
        os.makedirs(os.path.join(self.served.dir, "maps"), exist_ok=True)
        with open(os.path.join(self.served.dir, "gwpic.dat"), "rb") as f:
            self.serve("head.dat", f.read()[:13295])
        self.give("maps")
        wait_for(lambda: self.notice().startswith("maps: "))
        self.assertEqual(self.notice(), "maps: not a map or a picture sheet: a folder")
        self.give("head.dat")
        wait_for(lambda: self.notice().startswith("head.dat: "))
        self.assertEqual(self.notice(), "head.dat: not a map or a picture sheet: cut short: its picture at byte 13167 "
                                        "ends at byte 13295, within its lines")
        self.assertTrue(shot(self.driver) == walked, "a refused file started the PC again")

        # A map under a name of its own goes in as the map, beside a refusal.
        self.give("mine.bin", "notes.txt")
        wait_for(lambda: self.notice() == "notes.txt: not a map or a picture sheet: text")
        own = self.settled()
        self.assertTrue(own != first and own != walked, "the own map is not in use")
        self.assertEqual(self.driver.execute_script("return mapwalk.status"), "running")

        # "built-in files" puts the site's map back.
        self.driver.find_element(By.ID, "builtin").click()
        wait_for(lambda: shot(self.driver) == first, timeout=10)
        time.sleep(0.5)  # the walk takes the keyboard
        ActionChains(self.driver).key_down(Keys.ESCAPE).pause(0.3).key_up(Keys.ESCAPE).perform()
        self.assertEqual(self.ended(), [0, CREDIT])

    def test_the_browsers_shortcuts_pass_and_the_pcs_keys_and_hotkeys_stay_the_pages(self):
        self.load()
        self.first_view()
        ctrl, meta = {"ctrlKey": True}, {"metaKey": True}
        cases = [  # code, key, modifiers, kept by the page
            ("F5", "F5", {}, False), ("F11", "F11", {}, False), ("KeyR", "r", ctrl, False),
            ("KeyL", "l", ctrl, False), ("KeyT", "t", ctrl, False), ("KeyW", "w", ctrl, False),
            ("KeyF", "f", ctrl, False), ("Equal", "=", ctrl, False), ("Equal", "+", dict(ctrl, shiftKey=True), False),
            ("Minus", "-", ctrl, False), ("Digit0", "0", ctrl, False), ("NumpadAdd", "+", ctrl, False),
            ("KeyR", "r", meta, False),
            ("ArrowDown", "ArrowDown", {}, True), ("Tab", "Tab", {}, True), ("Space", " ", {}, True),
            ("KeyR", "r", {}, True), ("F12", "F12", {}, True), ("F11", "F11", ctrl, True),
            ("Enter", "Enter", {"altKey": True}, True),
        ]
        for code, key, mods, kept in cases:
            self.assertEqual(self.driver.execute_script(DISPATCH, "keydown", code, key, mods), kept, (code, mods))
            self.driver.execute_script(DISPATCH, "keyup", code, key, mods)

        # The PC sees Ctrl and R go down for Ctrl+R; when the browser then
        # takes the focus, both go up.
        self.load()
        self.first_view()
        self.driver.find_element(By.ID, "record").click()
        self.driver.execute_script(DISPATCH, "keydown", "ControlLeft", "Control", ctrl)
        self.assertFalse(self.driver.execute_script(DISPATCH, "keydown", "KeyR", "r", ctrl))
        time.sleep(0.2)
        self.driver.execute_script("dispatchEvent(new Event('blur'))")
        time.sleep(0.2)
        self.driver.find_element(By.ID, "record").click()
        keys = wait_for(lambda: self.driver.execute_script(
            "const d = mapwalk.downloads.find(d => d.name.endsWith('.keys'));"
            "return d && new TextDecoder().decode(d.bytes)"))
        events = [line for line in keys.split("\n") if line.startswith(("down ", "up "))]
        self.assertEqual(events[:2], ["down Ctrl", "down R"])
        self.assertEqual(sorted(events[2:]), ["up Ctrl", "up R"])

    def test_the_hotkeys_buttons_name_the_rows_of_help_and_do_what_those_keys_do(self):
        """The buttons' titles are rows of the native --help's hotkeys, and the
        keys each one names, pressed, do what the button does: the same
        numbered downloads as --help names them, the same pause."""
        listed = subprocess.run([self.mapwalk, "--help"], capture_output=True, text=True, check=True).stdout
        section = listed.split("Hotkeys of the window and the page")[1].split("\n\n")[0].split("\n")[1:]
        rows = {line.split()[0]: line for line in section}
        self.load()
        self.first_view()
        titles = self.driver.execute_script(
            "return Object.fromEntries(['fullscreen', 'screenshot', 'clip', 'pause', 'advance', 'rewind']"
            ".map((id) => [id, document.getElementById(id).title]))")
        keys = {button: title.split(": ")[0] for button, title in titles.items()}
        for button, title in titles.items():
            self.assertIn(keys[button], rows, "%s: %r is no hotkey of --help:\n%s" % (button, title, listed))
        self.assertEqual(len(set(keys.values())), len(keys), keys)

        def press(button):
            *held, code = keys[button].split("+")
            mods = {"altKey": "Alt" in held, "ctrlKey": "Ctrl" in held}
            self.assertTrue(self.driver.execute_script(DISPATCH, "keydown", code, code, mods), keys[button])
            self.driver.execute_script(DISPATCH, "keyup", code, code, mods)

        downloads = lambda ending: self.driver.execute_script(
            "return mapwalk.downloads.map((d) => d.name).filter((n) => n.endsWith(arguments[0]))", ending)
        for button, ending in (("screenshot", ".png"), ("clip", ".gif")):
            press(button)
            self.driver.find_element(By.ID, button).click()
            names = wait_for(lambda: len(downloads(ending)) == 2 and downloads(ending))
            for name in names:
                self.assertIn(name, rows[keys[button]], "--help names the %s's files otherwise" % button)
        status = lambda: self.driver.execute_script("return mapwalk.statusLine")
        press("pause")
        wait_for(lambda: "paused" in status())
        self.driver.find_element(By.ID, "pause").click()
        wait_for(lambda: "paused" not in status())
        self.driver.find_element(By.ID, "pause").click()
        wait_for(lambda: "paused" in status())
        press("pause")
        wait_for(lambda: "paused" not in status())

    def test_esc_reaches_the_pc_in_full_screen(self):
        self.load()
        self.first_view()
        self.assertTrue(self.driver.execute_script("return !!(navigator.keyboard && navigator.keyboard.lock)"))
        self.driver.find_element(By.ID, "fullscreen").click()
        wait_for(lambda: self.driver.execute_script("return !!document.fullscreenElement && input.escapeLocked()"))
        time.sleep(0.5)
        ActionChains(self.driver).key_down(Keys.ESCAPE).pause(0.3).key_up(Keys.ESCAPE).perform()
        self.assertEqual(self.ended(), [0, CREDIT])
        # Out of full screen the key is the browser's again.
        self.driver.execute_script("document.exitFullscreen()")
        wait_for(lambda: self.driver.execute_script("return !document.fullscreenElement && !input.escapeLocked()"))

    def test_where_the_browser_has_no_full_screen_its_button_is_left_out_and_alt_enter_does_nothing(self):
        spy = self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": """
            delete Element.prototype.requestFullscreen;  // as the iPhone's browser has it
            window.errors = [];
            addEventListener('error', (e) => errors.push(e.message));"""})
        self.addCleanup(self.driver.execute_cdp_cmd, "Page.removeScriptToEvaluateOnNewDocument", spy)
        self.load()
        self.first_view()
        self.assertFalse(self.driver.find_element(By.ID, "fullscreen").is_displayed())
        self.assertTrue(self.driver.find_element(By.ID, "screenshot").is_displayed())
        self.driver.find_element(By.ID, "view").click()
        ActionChains(self.driver).key_down(Keys.ALT).send_keys(Keys.ENTER).key_up(Keys.ALT).perform()
        time.sleep(0.3)
        self.assertEqual(self.driver.execute_script("return [errors, mapwalk.status]"), [[], "running"])

    def test_the_toolbar_by_keyboard_and_back_to_the_pc(self):
        self.load()
        self.first_view()
        first = self.settled()
        active = lambda: self.driver.execute_script("return document.activeElement.id")
        # A click on a button leaves the keyboard with the PC.
        self.driver.find_element(By.ID, "pause").click()
        self.driver.find_element(By.ID, "pause").click()
        self.assertNotEqual(active(), "pause")
        # A key held on the PC is let go when F6 takes the focus to the toolbar.
        ActionChains(self.driver).key_down(Keys.ARROW_DOWN).pause(0.3).key_down(Keys.F6).key_up(Keys.F6).perform()
        self.assertEqual(active(), "fullscreen")
        stopped = self.settled()
        ActionChains(self.driver).key_up(Keys.ARROW_DOWN).perform()
        self.assertTrue(stopped != first, "the walk did not start")
        # On the toolbar the keys are the buttons': Tab moves on, an arrow does not walk, Enter presses.
        ActionChains(self.driver).send_keys(Keys.TAB).perform()
        self.assertEqual(active(), "screenshot")
        ActionChains(self.driver).key_down(Keys.ARROW_DOWN).pause(0.4).key_up(Keys.ARROW_DOWN).perform()
        ActionChains(self.driver).send_keys(Keys.ENTER).perform()
        wait_for(lambda: self.driver.execute_script("return mapwalk.downloads.some(d => d.name === 'mapwalk-0001.png')"))
        ActionChains(self.driver).key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT).perform()
        self.assertEqual(active(), "fullscreen")
        self.assertTrue(self.settled() == stopped, "a key on the toolbar reached the PC")
        # Space held on "rewind" rewinds while it is held.
        for _ in range(12):
            if active() == "rewind":
                break
            ActionChains(self.driver).send_keys(Keys.TAB).perform()
        self.assertEqual(active(), "rewind")
        status = lambda: self.driver.execute_script("return mapwalk.statusLine")
        ActionChains(self.driver).key_down(Keys.SPACE).perform()
        wait_for(lambda: "rewinding" in status())
        ActionChains(self.driver).key_up(Keys.SPACE).perform()
        wait_for(lambda: "rewinding" not in status())
        # Esc on the toolbar gives the keyboard back to the PC's screen, with a
        # focus ring, and does not reach the PC; F6 goes to and fro.
        ActionChains(self.driver).send_keys(Keys.ESCAPE).perform()
        self.assertEqual(active(), "view")
        self.assertTrue(self.driver.execute_script("return document.querySelector('#view:focus-visible') !== null"))
        self.assertEqual(self.driver.execute_script("return getComputedStyle(document.activeElement).outlineStyle"),
                         "solid")
        ActionChains(self.driver).send_keys(Keys.F6).perform()
        self.assertEqual(active(), "fullscreen")
        ActionChains(self.driver).send_keys(Keys.F6).perform()
        self.assertEqual(active(), "view")
        time.sleep(0.3)
        self.assertEqual(self.driver.execute_script("return mapwalk.status"), "running")
        ActionChains(self.driver).key_down(Keys.ARROW_RIGHT).pause(0.4).key_up(Keys.ARROW_RIGHT).perform()
        self.assertTrue(self.settled() != stopped, "the PC did not get the keys back")
        # The touch pad's buttons are no stops of Tab.
        self.assertEqual(self.driver.execute_script(
            "return [...document.querySelectorAll('#pad button')].filter(b => b.tabIndex >= 0).length"), 0)
