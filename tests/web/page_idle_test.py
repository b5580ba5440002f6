"""The page left alone: what it keeps the browser doing while the walk
stands still. Run by page_test.py, which sets up PageCase."""
import time

from page_test import DPAD_DOWN, GAMEPAD, PageCase, pad_button, shot

DPAD_UP = 12  # back the way the d-pad walked down
# A little longer than the page listens for gamepads after its last input or new picture.
QUIET_SECONDS = 11


class PageLeftAlone(PageCase):
    def test_a_page_left_alone_listens_for_gamepads_again_once_it_is_used(self):
        self.load()
        self.first_view()
        time.sleep(QUIET_SECONDS)
        still = shot(self.driver)
        # A gamepad with its d-pad held down, which the page is told of.
        self.driver.execute_script(GAMEPAD)
        pad_button(self.driver, DPAD_DOWN, True)
        self.driver.execute_script("dispatchEvent(new Event('gamepadconnected'))")
        time.sleep(0.6)
        self.assertTrue(still == shot(self.driver), "the page left alone still listened for gamepads")
        # The pointer moved over the page: it looks for gamepads again and finds the one held.
        self.driver.execute_script("dispatchEvent(new PointerEvent('pointermove'))")
        time.sleep(0.6)
        self.assertTrue(still[:64000] != shot(self.driver)[:64000], "the gamepad was not found once the page was used")
        pad_button(self.driver, DPAD_DOWN, False)
        # While a gamepad is connected the page keeps listening, however long it stands still.
        time.sleep(QUIET_SECONDS)
        moved = shot(self.driver)
        pad_button(self.driver, DPAD_UP, True)
        time.sleep(0.6)
        pad_button(self.driver, DPAD_UP, False)
        self.assertTrue(moved[:64000] != shot(self.driver)[:64000], "a connected gamepad stopped being read")
