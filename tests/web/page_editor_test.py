"""The map editor in the page, in Chromium (run by page_test.py): every key,
touch on a phone-sized page, the walk on the edited map and back, a reload,
a link with the edited map, and maps in Tiled's format and CSV given to it."""
import json
import os
import shutil
import tempfile
import time

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from page_first_minute_test import keep_shot
from page_share_offline_test import unpacked
from page_test import PageCase, chromium, native_run, quit_chromium, shot, wait_for


def flood(cells, column, row, tile):
    """The cells of (column, row)'s tile joined to it by their sides, set to `tile`."""
    cells = list(cells)
    start = cells[16 * row + column]
    todo, seen = [(column, row)], {(column, row)}
    while todo:
        c, r = todo.pop()
        cells[16 * r + c] = tile
        for n in ((c - 1, r), (c + 1, r), (c, r - 1), (c, r + 1)):
            if 0 <= n[0] < 16 and 0 <= n[1] < 16 and n not in seen and cells[16 * n[1] + n[0]] == start:
                seen.add(n)
                todo.append(n)
    return cells


def view_cell(raw, column, row):
    """The pixels of window cell (column, row) of a .raw shot."""
    x, y = 70 + 20 * column, 50 + 20 * row
    return b"".join(raw[320 * (y + k) + x:320 * (y + k) + x + 20] for k in range(20))


class PageEditorTest(PageCase):
    def editing(self, driver=None, query="?edit"):
        driver = driver or self.driver
        self.load(query, driver=driver)
        wait_for(lambda: driver.execute_script("return mapwalk.status === 'editing'"))
        return driver

    def bytes(self, driver=None):
        return (driver or self.driver).execute_script("return mapwalk.editor.bytes()")

    def keys(self, *presses):
        """Each press: a key, or (modifier, key)."""
        chain = ActionChains(self.driver)
        for press in presses:
            if isinstance(press, tuple):
                for modifier in press[:-1]:
                    chain.key_down(modifier)
                chain.send_keys(press[-1])
                for modifier in reversed(press[:-1]):
                    chain.key_up(modifier)
            else:
                chain.send_keys(press)
        chain.perform()

    def line(self, driver=None):
        return (driver or self.driver).find_element(By.ID, "edline").text

    def test_every_key_of_the_editor_then_the_walk_on_the_edited_map_and_back(self):
        self.editing()
        first = self.bytes()
        self.assertEqual(len(first), 256)
        self.assertTrue(self.driver.find_element(By.ID, "edmap").is_displayed())
        self.assertFalse(self.driver.find_element(By.ID, "view").is_displayed(), "the PC's screen is shown")
        keep_shot(self.driver, "editor.png")
        # [ wraps round to 47, ] back to 0, then up to tile 21 (it blocks);
        # the cursor starts on the start cell (4, 2): down to (4, 5), Space paints.
        self.keys("[", "]", *["]"] * 21, Keys.ARROW_DOWN, Keys.ARROW_DOWN, Keys.ARROW_DOWN, " ")
        painted = list(first)
        painted[16 * 5 + 4] = 21
        self.assertEqual(self.bytes(), painted)
        self.keys((Keys.CONTROL, "z"))
        self.assertEqual(self.bytes(), first)
        self.keys((Keys.CONTROL, "y"))
        self.assertEqual(self.bytes(), painted)
        self.keys((Keys.CONTROL, "z"), (Keys.CONTROL, Keys.SHIFT, "z"))
        self.assertEqual(self.bytes(), painted)
        # I takes the tile of (5, 5); it is painted on (5, 6).
        self.keys(Keys.ARROW_RIGHT, "i", Keys.ARROW_DOWN, " ")
        expected = list(painted)
        expected[16 * 6 + 5] = first[16 * 5 + 5]
        self.assertEqual(self.bytes(), expected)
        # F floods from (5, 6) with the next tile, R replaces every cell of that tile by the next again.
        self.keys("]", "f")
        expected = flood(expected, 5, 6, first[16 * 5 + 5] + 1)
        self.assertEqual(self.bytes(), expected)
        self.keys("]", "r")
        expected = [first[16 * 5 + 5] + 2 if t == first[16 * 5 + 5] + 1 else t for t in expected]
        self.assertEqual(self.bytes(), expected)
        # Shift and the arrows select (5, 6) to (6, 7), B fills it, Ctrl+C copies it,
        # Ctrl+V stamps it with its top-left corner at the cursor, two cells on.
        chosen = first[16 * 5 + 5] + 2
        self.keys((Keys.SHIFT, Keys.ARROW_RIGHT), (Keys.SHIFT, Keys.ARROW_DOWN), "b", (Keys.CONTROL, "c"),
                  Keys.ARROW_RIGHT, Keys.ARROW_RIGHT, (Keys.CONTROL, "v"))
        for c, r in ((5, 6), (6, 6), (5, 7), (6, 7), (8, 7), (9, 7), (8, 8), (9, 8)):
            expected[16 * r + c] = chosen
        self.assertEqual(self.bytes(), expected)
        self.assertEqual(self.driver.find_element(By.ID, "ed-walk").text, "walk")
        # Ctrl+S offers the map as the program's own file.
        self.keys((Keys.CONTROL, "s"))
        wait_for(lambda: self.driver.execute_script("return mapwalk.downloads.some(d => d.name === 'gwmap.001')"))
        saved = self.driver.execute_script("return Array.from(mapwalk.downloads.find(d => d.name === 'gwmap.001').bytes)")
        self.assertEqual(saved, expected)

        # A walkable tile outside the walker's region, next to one it reaches:
        # the walk is refused, and the button and the line say why.
        self.keys(*[Keys.ARROW_LEFT] * 5, " ")
        wait_for(lambda: self.driver.find_element(By.ID, "ed-walk").text == "cannot walk")
        self.assertIn("the player can reach cell (3, 7)", self.line())
        self.assertIn("can reach cell (3, 7)", self.driver.find_element(By.ID, "ed-walk").get_attribute("title"))
        self.keys(Keys.ENTER)
        time.sleep(0.3)
        self.assertEqual(self.driver.execute_script("return mapwalk.status"), "editing")
        self.keys((Keys.CONTROL, "z"))
        self.assertEqual(self.bytes(), expected)

        # Enter walks on the edited map, in under half a second: the first view
        # shows the edited tiles where the site's map has others.
        began = self.driver.execute_script("return performance.now()")
        self.keys(Keys.ENTER)
        wait_for(lambda: self.driver.execute_script("return mapwalk.firstViewAt !== null"))
        took = self.driver.execute_script("return mapwalk.firstViewAt") - began
        print("the walk on the edited map showed %d ms after Enter" % took)
        self.assertLess(took, 500, "the walk took %d ms to show" % took)
        self.assertEqual(self.driver.execute_script("return mapwalk.status"), "running")
        time.sleep(0.6)
        walked = shot(self.driver)
        _, native = native_run(self.mapwalk, "wait 600\nshot first.raw\npress Esc 100\nwait 500\n", ["first"])
        self.assertNotEqual(view_cell(walked, 4, 3), view_cell(native["first"], 4, 3), "(4, 3) is not the edited tile")
        self.assertEqual(view_cell(walked, 0, 0), view_cell(native["first"], 0, 0))
        # "edit" comes back to the map as it was.
        self.driver.find_element(By.ID, "edit").click()
        wait_for(lambda: self.driver.execute_script("return mapwalk.status === 'editing'"))
        self.assertEqual(self.bytes(), expected)
        self.driver.find_element(By.ID, "ed-undo").click()
        self.assertNotEqual(self.bytes(), expected, "the history was lost on the walk")

        # A reload keeps the edited map, and the map file walked.
        time.sleep(0.6)  # the page remembers a moment after the last change
        edited = self.bytes()
        self.editing()
        self.assertEqual(self.bytes(), edited)
        self.load()
        wait_for(lambda: self.driver.execute_script("return mapwalk.status === 'running'"))
        self.first_view()
        time.sleep(0.6)
        self.assertEqual(view_cell(shot(self.driver), 4, 3), view_cell(walked, 4, 3))

    def test_by_touch_on_a_phone_360_css_pixels_wide(self):
        phone = chromium(mobile=True)
        self.addCleanup(quit_chromium, phone)
        phone.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                              {"width": 360, "height": 740, "deviceScaleFactor": 2, "mobile": True})
        self.editing(phone)
        first = self.bytes(phone)
        self.assertEqual(phone.execute_script("return document.documentElement.scrollWidth"), 360,
                         "the page is wider than the phone")
        box = phone.execute_script("const r = document.getElementById('edmap').getBoundingClientRect();"
                                   "return [r.left, r.top, r.width, r.height]")
        self.assertTrue(box[0] >= 0 and box[0] + box[2] <= 360 and box[2] == box[3] and box[2] % 320 == 0, box)
        keep_shot(phone, "editor-phone.png")

        def at(column, row):
            left, top, width, height = phone.execute_script(
                "const r = document.getElementById('edmap').getBoundingClientRect(); return [r.left, r.top, r.width, r.height]")
            return {"x": left + width * (column + 0.5) / 16, "y": top + height * (row + 0.5) / 16, "id": 1}

        def touch(*points):
            # At a finger's pace: a drag of no time at all is a fling, and the
            # browser takes the next tap for the one that stops it.
            phone.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [points[0]]})
            for p in points[1:]:
                time.sleep(0.05)
                phone.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchMove", "touchPoints": [p]})
            time.sleep(0.05)
            phone.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})

        def tap(element_id):
            r = phone.execute_script("const r = document.getElementById(arguments[0]).getBoundingClientRect();"
                                     "return [r.left + r.width / 2, r.top + r.height / 2, r.right, r.bottom]", element_id)
            self.assertLessEqual(r[2], 360, element_id + " is beyond the phone's width")
            touch({"x": r[0], "y": r[1], "id": 1})

        # Tile 21 from the palette (8 to a row on a phone): row 2, column 5.
        palette = phone.execute_script("const r = document.getElementById('edpalette').getBoundingClientRect();"
                                       "return [r.left, r.top, r.width, r.height]")
        self.assertLessEqual(palette[0] + palette[2], 360)
        touch({"x": palette[0] + palette[2] * 5.5 / 8, "y": palette[1] + palette[3] * 2.5 / 6, "id": 1})
        # A tap paints a cell; a drag paints every cell it passes, as one step.
        touch(at(6, 4))
        expected = list(first)
        expected[16 * 4 + 6] = 21
        wait_for(lambda: self.bytes(phone) == expected)
        touch(at(5, 11), at(6, 11), at(7, 11))
        dragged = list(expected)
        for c in (5, 6, 7):
            dragged[16 * 11 + c] = 21
        wait_for(lambda: self.bytes(phone) == dragged)
        tap("ed-undo")
        wait_for(lambda: self.bytes(phone) == expected)
        tap("ed-redo")
        wait_for(lambda: self.bytes(phone) == dragged)
        # The tool bar's other tools: a rectangle dragged, the eyedropper, a flood fill.
        tap("ed-rectangle")
        wait_for(lambda: "on" in phone.find_element(By.ID, "ed-rectangle").get_attribute("class"))
        touch(at(9, 12), at(10, 13))
        for c, r in ((9, 12), (10, 12), (9, 13), (10, 13)):
            dragged[16 * r + c] = 21
        wait_for(lambda: self.bytes(phone) == dragged)
        tap("ed-pick")
        wait_for(lambda: "on" in phone.find_element(By.ID, "ed-pick").get_attribute("class"))
        touch(at(4, 2))
        tap("ed-flood")
        wait_for(lambda: "on" in phone.find_element(By.ID, "ed-flood").get_attribute("class"))
        touch(at(10, 13))  # the rectangle of 21 joined to the trees around it becomes the start cell's tile
        flooded = flood(dragged, 10, 13, first[16 * 2 + 4])
        wait_for(lambda: self.bytes(phone) == flooded)
        # "walk" is a button too.
        tap("ed-undo")
        wait_for(lambda: self.bytes(phone) == dragged)
        tap("ed-walk")
        wait_for(lambda: phone.execute_script("return mapwalk.status === 'running'"))

    def copied_link(self):
        self.driver.execute_cdp_cmd("Browser.grantPermissions", {
            "origin": self.served.url.rstrip("/"), "permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})
        self.driver.execute_script("document.getElementById('linknote').textContent = ''")
        self.driver.find_element(By.ID, "copylink").click()
        wait_for(lambda: self.driver.find_element(By.ID, "linknote").text.startswith("link copied"))
        return self.driver.execute_async_script("navigator.clipboard.readText().then(arguments[0])")

    def test_a_link_carries_the_edited_map(self):
        # The shipped map walked from the editor: the link names no map and stays short.
        self.editing()
        self.keys(Keys.ENTER)
        wait_for(lambda: self.driver.execute_script("return mapwalk.status === 'running'"))
        self.first_view()
        shipped = self.copied_link()
        self.assertNotIn("?edit", shipped)
        self.assertLessEqual(len(shipped), 400, shipped)
        self.assertNotIn(b"file gwmap.001", unpacked(shipped))

        self.driver.find_element(By.ID, "edit").click()
        wait_for(lambda: self.driver.execute_script("return mapwalk.status === 'editing'"))
        self.keys(Keys.ARROW_DOWN, *["]"] * 9, " ")  # tile 9 on (4, 3)
        edited = self.bytes()
        self.keys(Keys.ENTER)
        wait_for(lambda: self.driver.execute_script("return mapwalk.status === 'running'"))
        link = self.copied_link()
        self.assertIn(b"file gwmap.001 256\n" + bytes(edited), unpacked(link))
        print("links of a walk just begun: %d characters on the shipped map, %d on it edited"
              % (len(shipped), len(link)))
        fresh = chromium()  # nothing remembered: the map comes with the link
        self.addCleanup(quit_chromium, fresh)
        fresh.get(link)
        wait_for(lambda: fresh.execute_script("return window.mapwalk && mapwalk.status === 'running'"))
        self.assertEqual(self.bytes(fresh), edited)
        fresh.find_element(By.ID, "edit").click()
        wait_for(lambda: fresh.execute_script("return mapwalk.status === 'editing'"))
        self.assertEqual(self.bytes(fresh), edited)

    def test_maps_of_tiled_and_csv_are_imported_and_refused_as_maptool_does(self):
        self.editing()
        first = self.bytes()
        changed = list(first)
        changed[16 * 6 + 6] = 9
        tmj = {"type": "map", "orientation": "orthogonal", "width": 16, "height": 16, "tilewidth": 20,
               "tileheight": 20, "infinite": False, "nextlayerid": 2, "nextobjectid": 1,
               "layers": [{"id": 1, "name": "m", "type": "tilelayer", "width": 16, "height": 16, "x": 0, "y": 0,
                           "opacity": 1, "visible": True, "data": [t + 1 for t in changed]}],
               "tilesets": [{"firstgid": 1, "source": "tiles.tsj"}]}
        flipped = json.loads(json.dumps(tmj))
        flipped["layers"][0]["data"][37] |= 0x80000000
        csv = "".join(",".join(str(t) for t in first[16 * r:16 * r + 16]) + "\n" for r in range(16))
        for name, text in (("mine.tmj", json.dumps(tmj)), ("flip.tmj", json.dumps(flipped)),
                           ("back.csv", csv), ("short.csv", "1,2\n")):
            with open(os.path.join(self.served.dir, name), "w") as f:
                f.write(text)
        files = self.driver.find_element(By.ID, "files")
        self.driver.execute_script("arguments[0].style.display = 'block'", files)
        files.send_keys(os.path.join(self.served.dir, "mine.tmj"))
        wait_for(lambda: self.bytes() == changed)
        files.send_keys(os.path.join(self.served.dir, "flip.tmj"))
        wait_for(lambda: self.driver.find_element(By.ID, "notice").text ==
                 "flip.tmj: cell (5, 2) is flipped or rotated, and the walk draws tiles as they are")
        self.assertEqual(self.bytes(), changed)
        files.send_keys(os.path.join(self.served.dir, "short.csv"))
        wait_for(lambda: self.driver.find_element(By.ID, "notice").text == "short.csv: 1 rows, and a map has 16")
        files.send_keys(os.path.join(self.served.dir, "back.csv"))
        wait_for(lambda: self.bytes() == first)
        self.driver.find_element(By.ID, "ed-undo").click()
        self.assertEqual(self.bytes(), changed, "an import is one step of the history")
        # The program's own map file that the walk cannot be played on is refused with the rule's line.
        open_map = bytearray(first)
        open_map[16 * 7 + 3] = 0
        open_map[16 * 6 + 3] = 0
        with open(os.path.join(self.served.dir, "open.001"), "wb") as f:
            f.write(bytes(open_map))
        files.send_keys(os.path.join(self.served.dir, "open.001"))
        wait_for(lambda: self.driver.find_element(By.ID, "notice").text.startswith(
            "open.001: a map that mapwalk cannot use: the player can reach cell (3, "))

    def test_the_page_in_one_file_has_the_editor(self):
        with tempfile.TemporaryDirectory() as alone:
            shutil.copy(os.path.join(self.served.dir, "mapwalk.html"), alone)
            self.driver.get("file://" + os.path.join(alone, "mapwalk.html") + "?edit")
            wait_for(lambda: self.driver.execute_script("return window.mapwalk && mapwalk.status === 'editing'"))
            with open(os.path.join(self.served.dir, "gwmap.001"), "rb") as f:
                self.assertEqual(self.bytes(), list(f.read()))
            self.keys(Keys.ARROW_DOWN, " ")  # tile 0 on (4, 3)
            self.assertEqual(self.bytes()[16 * 3 + 4], 0)
            self.keys(Keys.ENTER)
            wait_for(lambda: self.driver.execute_script("return mapwalk.status === 'running'"))
