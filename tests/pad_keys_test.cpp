// A game controller as keys: the table of controls to scan codes, the stick's
// dead zone and its eight directions.
#include <gtest/gtest.h>

#include <initializer_list>

#include "platform/host/pad_keys.h"

namespace {

using pc::ScanKey;
using pc::host::PadButton;
using pc::host::PadState;

// The second member marks an extended code and is part of the key's identity: the arrows carry
// true, the Shift keys, Tab and Esc false. Left Shift is {0x2A, false}, and {0x2A, true} counts as
// a different key in the key_changes cases.
constexpr ScanKey kUp{0x48, true}, kDown{0x50, true}, kLeft{0x4B, true}, kRight{0x4D, true};
constexpr ScanKey kLShift{0x2A, false}, kRShift{0x36, false}, kTab{0x0F, false}, kEsc{0x01, false};

// mapwalk's controller: the shoulder buttons Shift, west Tab, Back Esc.
const pc::host::PadMapping kWalk = {.buttons = {{PadButton::left_shoulder, kLShift},
                                                {PadButton::right_shoulder, kRShift},
                                                {PadButton::west, kTab},
                                                {PadButton::back, kEsc}}};
// picshow's: no arrows, the south button Space.
const pc::host::PadMapping kShow = {.arrows = false, .buttons = {{PadButton::south, {0x39, false}}}};

// Builds a state from the buttons held and a stick position. Buttons not listed keep the default
// of PadState, and the stick rests at the centre unless given. Negative y is up: the case "stick
// up" passes y = -1.
PadState pad(std::initializer_list<PadButton> buttons, double x = 0, double y = 0) {
  PadState s;
  for (PadButton b : buttons) s.buttons[int(b)] = true;
  s.stick_x = x;
  s.stick_y = y;
  return s;
}

// The key lists are compared as vectors, so their order counts too: directions first, in the order
// up, down, left, right, then the button keys. Back, west and d-pad down held together give Down,
// Tab, Esc, whatever order the buttons were listed in.
TEST(PadKeys, controls_become_the_keys_of_the_walk) {
  struct Case {
    const char* what;
    PadState state;
    std::vector<ScanKey> keys;
  };
  // The stick and the d-pad are merged before keys are made, so left on both gives one Left.
  // Different directions add up: d-pad up with the stick to the right gives Up and Right.
  const Case cases[] = {
      {"nothing", pad({}), {}},
      {"d-pad up", pad({PadButton::dpad_up}), {kUp}},
      {"d-pad down", pad({PadButton::dpad_down}), {kDown}},
      {"d-pad left", pad({PadButton::dpad_left}), {kLeft}},
      {"d-pad right", pad({PadButton::dpad_right}), {kRight}},
      {"d-pad up and left: two keys", pad({PadButton::dpad_up, PadButton::dpad_left}), {kUp, kLeft}},
      {"d-pad down and right", pad({PadButton::dpad_down, PadButton::dpad_right}), {kDown, kRight}},
      {"left shoulder: left Shift", pad({PadButton::left_shoulder}), {kLShift}},
      {"right shoulder: right Shift", pad({PadButton::right_shoulder}), {kRShift}},
      {"west: Tab", pad({PadButton::west}), {kTab}},
      {"back: Esc", pad({PadButton::back}), {kEsc}},
      {"the other buttons: nothing",
       pad({PadButton::south, PadButton::east, PadButton::north, PadButton::start, PadButton::guide,
            PadButton::left_trigger, PadButton::right_trigger, PadButton::left_stick, PadButton::right_stick}),
       {}},
      {"stick right", pad({}, 1, 0), {kRight}},
      {"stick up", pad({}, 0, -1), {kUp}},
      {"stick down-left", pad({}, -0.7, 0.7), {kDown, kLeft}},
      {"stick and d-pad the same way: one key", pad({PadButton::dpad_left}, -1, 0), {kLeft}},
      {"stick and d-pad apart", pad({PadButton::dpad_up}, 1, 0), {kUp, kRight}},
      {"a direction with the buttons", pad({PadButton::back, PadButton::west, PadButton::dpad_down}),
       {kDown, kTab, kEsc}},
  };
  for (const Case& c : cases) EXPECT_EQ(pc::host::pad_keys(c.state, kWalk), c.keys) << c.what;
  // A program without arrows gets none from the d-pad or the stick.
  EXPECT_EQ(pc::host::pad_keys(pad({PadButton::dpad_up, PadButton::south}, 1, 0), kShow),
            (std::vector<ScanKey>{{0x39, false}}));
}

// The dead zone is a circle of radius 0.25 that includes its edge, and distance is measured from
// the centre, not per axis: (-0.17, -0.17) is 0.24 away and gives nothing, though (-0.18, -0.18)
// at 0.255 gives a diagonal.
TEST(PadKeys, the_stick_counts_outside_its_dead_zone_in_eight_sectors_of_45_degrees) {
  using D = pc::host::Directions;
  struct Case {
    double x, y;
    D directions;
  };
  // The four flags are up, down, left, right. Sectors are centred on the axes and diagonals, so
  // the borders lie 22.5 degrees from each axis; the pairs with 0.37 and 0.38 against 0.9 fall
  // just on either side of one.
  const Case cases[] = {
      {0, 0, {}},
      {0.25, 0, {}},                                 // on the edge of the dead zone
      {0.26, 0, {false, false, false, true}},
      {-0.17, -0.17, {}},                            // 0.24 from the centre
      {-0.18, -0.18, {true, false, true, false}},    // 0.255: up and left
      {0.9, 0.37, {false, false, false, true}},      // 22.3 degrees below the horizontal: right
      {0.9, 0.38, {false, true, false, true}},       // 22.9 degrees: the diagonal
      {0.37, -0.9, {true, false, false, false}},     // 22.3 degrees from the vertical: up
      {0.38, -0.9, {true, false, false, true}},
      {-1, 0.1, {false, false, true, false}},
      {-0.5, 1, {false, true, true, false}},         // 26.6 degrees from the vertical: down-left
      {-1, -1, {true, false, true, false}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pc::host::stick_directions(c.x, c.y), c.directions) << c.x << ", " << c.y;
}

TEST(PadKeys, only_the_buttons_of_the_mapping_are_keys_and_help_names_them) {
  int keys = 0;
  // Goes through every button number, so a key given to a button outside the mapping would raise
  // the count above the four entries of kWalk.
  for (int b = 0; b < pc::host::kPadButtons; ++b) keys += pc::host::pad_button_key(kWalk, PadButton(b)).has_value();
  EXPECT_EQ(keys, 4);
  EXPECT_EQ(pc::host::pad_button_key(kWalk, PadButton::west), kTab);
  EXPECT_FALSE(pc::host::pad_button_key(kWalk, PadButton::dpad_up));  // a direction, not a button key
  EXPECT_EQ(pc::host::pad_help(kShow), "A game controller is the keyboard too: south button Space.");
  // With neither arrows nor buttons there is nothing to describe, and the help text is empty.
  EXPECT_EQ(pc::host::pad_help({.arrows = false}), "");
}

// key_changes returns the changes and also updates the held list it is given, so both results are
// checked.
TEST(PadKeys, key_changes_take_the_keys_held_to_the_keys_wanted) {
  using pc::host::KeyChange;
  struct Case {
    const char* what;
    std::vector<ScanKey> held, wanted;
    std::vector<KeyChange> changes;
    std::vector<ScanKey> held_after;
  };
  // Releases come first, in the order of the held list, then presses in the order wanted. The held
  // list keeps its surviving keys in place and appends the new ones, so {Down, Tab} stays as it is
  // when {Tab, Down} is wanted.
  const Case cases[] = {
      {"nothing to do", {kDown, kTab}, {kTab, kDown}, {}, {kDown, kTab}},
      {"a new key", {kDown}, {kDown, kLeft}, {{true, kLeft}}, {kDown, kLeft}},
      {"a key let go", {kDown, kLeft, kTab}, {kTab}, {{false, kDown}, {false, kLeft}}, {kTab}},
      {"ups before downs", {kUp}, {kDown}, {{false, kUp}, {true, kDown}}, {kDown}},
      {"a key wanted twice (keyboard and controller) goes down once", {}, {kDown, kEsc, kDown},
       {{true, kDown}, {true, kEsc}}, {kDown, kEsc}},
      {"everything let go (a controller unplugged)", {kDown, kRight, kLShift}, {},
       {{false, kDown}, {false, kRight}, {false, kLShift}}, {}},
      {"extended and plain codes are different keys", {kLShift}, {ScanKey{0x2A, true}},
       {{false, kLShift}, {true, ScanKey{0x2A, true}}}, {ScanKey{0x2A, true}}},
  };
  for (const Case& c : cases) {
    // A copy, because key_changes modifies its first argument and the case is const.
    std::vector<ScanKey> held = c.held;
    EXPECT_EQ(pc::host::key_changes(held, c.wanted), c.changes) << c.what;
    EXPECT_EQ(held, c.held_after) << c.what;
  }
}

}  // namespace
