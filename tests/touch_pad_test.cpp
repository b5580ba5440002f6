// The page's touch pad as each kind of program gets it: the cross when the
// controller has the arrows, Esc in its middle, the program's other keys after it.
#include "platform/host/touch_pad.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/mapwalk_program.h"

namespace {

using pc::host::PadButton;
using pc::host::ProgramInfo;
using pc::host::TouchButton;

// The flag tells apart keys that share a code: 0x48 with false is keypad 8, while the grey Up
// arrow is 0x48 with true.
constexpr pc::ScanKey kEsc{0x01, false}, kSpace{0x39, false}, kEnter{0x1C, false}, kKeypad8{0x48, false};

// The places as "code label" words, "-" for an empty one.
std::vector<std::string> words(const std::vector<TouchButton>& places) {
  std::vector<std::string> out;
  // An empty code alone makes a place "-", so a label left on an empty place would go unnoticed
  // here.
  for (const TouchButton& b : places) out.push_back(b.code.empty() ? "-" : b.code + " " + b.label);
  return out;
}

TEST(TouchPad, each_program_gets_the_buttons_of_its_own_keys) {
  struct Case {
    const char* what;
    ProgramInfo program;
    std::vector<std::string> places;
  };
  // Nine places read row by row, three to a row. The corners and the middle stay in the list as
  // empty places, since position decides where a button sits.
  const std::vector<std::string> cross = {"-",           "ArrowUp \u2191",   "-",
                                          "ArrowLeft \u2190", "-",           "ArrowRight \u2192",
                                          "-",           "ArrowDown \u2193", "-"};
  // The same nine places with the diagonals filled. Esc takes the fifth, the middle, instead of
  // following in the order of the controller's buttons; the other three keys start at the tenth.
  const std::vector<std::string> walk = {"Home \u2196",      "ArrowUp \u2191",   "PageUp \u2197",
                                   "ArrowLeft \u2190", "Escape Esc",       "ArrowRight \u2192",
                                   "End \u2199",       "ArrowDown \u2193", "PageDown \u2198",
                                   "ShiftLeft L Shift", "ShiftRight R Shift", "Tab Tab"};
  // Fields left out keep their defaults, and the arrows are on by default: the case that gives
  // only a name still gets the cross. In the help lines "cursor keys" names no single key, so it
  // adds no button. In "own", Enter is listed twice and Space comes from both the touch keys and
  // the controller, yet each appears once.
  const Case cases[] = {
      {"mapwalk: eight directions, Esc in the middle, its controller buttons after", kMapwalkProgram, walk},
      {"no arrows on the controller: its buttons alone",
       {.name = "show", .pad = {.arrows = false, .buttons = {{PadButton::south, kSpace}, {PadButton::back, kEsc}}}},
       {"Space Space", "Escape Esc"}},
      {"no controller buttons: the help lines that name one key",
       {.name = "ask", .keys = {{"Enter", "go on"}, {"cursor keys", "move"}, {"Esc", "leave"}}, .pad = {.arrows = false}},
       {"Enter Enter", "Escape Esc"}},
      {"the touch pad's own keys come first, each once",
       {.name = "own", .pad = {.arrows = false, .buttons = {{PadButton::south, kSpace}}}, .touch = {.keys = {kEnter, kEnter, kSpace}}},
       {"Enter Enter", "Space Space"}},
      {"a keypad key has a button of its own place", {.name = "keypad", .pad = {.arrows = false}, .touch = {.keys = {kKeypad8}}},
       {"Numpad8 KP8"}},
      {"the arrows and nothing else: the cross, its middle empty", {.name = "arrows"}, cross},
      {"no arrows and no keys: no pad", {.name = "none", .pad = {.arrows = false}}, {}},
  };
  // Comparing whole lists checks order and length too, so an extra or missing empty place fails.
  for (const Case& c : cases) EXPECT_EQ(words(pc::host::touch_pad(c.program)), c.places) << c.what;
}

}  // namespace
