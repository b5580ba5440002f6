// The keys the page leaves to the browser, beside the hotkeys that it keeps;
// the rows that the page presses for its buttons; the numbered names.
#include "platform/host/hotkeys.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host/key_codes.h"

namespace {

using pc::host::Modifiers;

TEST(Hotkeys, the_browser_keeps_its_own_shortcuts_and_the_page_the_pcs_keys_and_hotkeys) {
  struct Case {
    const char* code;
    Modifiers held;
    const char* key;
    bool browsers;
  };
  constexpr Modifiers none{}, ctrl{.ctrl = true}, alt{.alt = true}, meta{.meta = true};
  const Case cases[] = {
      // The browser's.
      {"F5", none, "F5", true},
      {"F5", ctrl, "F5", true},
      {"F11", none, "F11", true},
      {"KeyR", ctrl, "r", true},
      {"KeyL", ctrl, "l", true},
      {"KeyT", ctrl, "t", true},
      {"KeyW", ctrl, "w", true},
      {"KeyF", ctrl, "f", true},
      {"KeyN", ctrl, "n", true},
      {"Tab", ctrl, "Tab", true},
      {"PageDown", ctrl, "PageDown", true},
      {"Equal", ctrl, "=", true},
      {"Minus", ctrl, "-", true},
      {"Digit0", ctrl, "0", true},
      {"NumpadAdd", ctrl, "+", true},
      {"NumpadSubtract", ctrl, "-", true},
      {"Numpad0", ctrl, "0", true},
      {"BracketRight", ctrl, "+", true},  // Plus where a German keyboard has it
      {"KeyR", meta, "r", true},          // Command+R on a Mac
      {"KeyQ", meta, "q", true},
      // The PC's: its keys, also with Ctrl or Alt when the browser has no shortcut there.
      {"ArrowDown", none, "ArrowDown", false},
      {"Tab", none, "Tab", false},
      {"Space", none, " ", false},
      {"Escape", none, "Escape", false},
      {"KeyR", none, "r", false},
      {"KeyR", alt, "r", false},
      {"KeyA", ctrl, "a", false},
      {"Equal", none, "=", false},
      {"ShiftLeft", none, "Shift", false},
      {"ControlLeft", ctrl, "Control", false},
      // The hotkeys, before the browser: Ctrl+F11 is slower, F12 the screenshot.
      {"F11", ctrl, "F11", false},
      {"F12", none, "F12", false},
      {"Enter", alt, "Enter", false},
      {"F9", ctrl, "F9", false},
  };
  for (const Case& c : cases) {
    const auto usage = pc::host::usage_for_code(c.code);
    ASSERT_TRUE(usage) << c.code;
    EXPECT_EQ(pc::host::browser_keeps(*usage, c.held, c.key), c.browsers) << c.code << " " << c.key;
  }
}

// The page presses a row's key with its modifiers for the row's button: each
// row is the binding that the keys pressed so find, and names a command of its own.
TEST(Hotkeys, each_row_of_help_is_the_binding_its_keys_press) {
  std::vector<std::string> names;
  for (const pc::host::HotkeyRow& row : pc::host::hotkey_rows("unit")) {
    EXPECT_EQ(pc::host::hotkey_for(row.usage, {.alt = row.alt, .ctrl = row.ctrl}), row.command) << row.help.keys;
    EXPECT_NE(pc::host::code_for_usage(row.usage), "") << row.help.keys;
    EXPECT_FALSE(row.help.brief.empty()) << row.help.keys;
    names.push_back(pc::host::command_name(row.command));
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << "two rows for one command";
  EXPECT_EQ(names.size(), 8u);
}

TEST(Hotkeys, files_are_numbered_with_four_digits_or_more) {
  EXPECT_EQ(pc::host::screenshot_name("unit", 1), "unit-0001.png");
  EXPECT_EQ(pc::host::clip_name("unit", 12), "unit-clip-0012.gif");
  EXPECT_EQ(pc::host::recording_name("unit", 10000, ".keys"), "unit-10000.keys");
}

}  // namespace
