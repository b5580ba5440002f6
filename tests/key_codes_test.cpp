// The one key table of the window and the page: the browser's KeyboardEvent.code
// names reach the same PC keys as SDL's scancodes of the same places.
#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <string_view>

#include "platform/host/key_codes.h"

namespace {

// Each row is walked as one chain: the code gives a usage, the usage must equal the SDL scancode
// and give the code back, and the same usage gives the scan key. A row that breaks a link means
// that the window and the page would send different keys for one place on the keyboard.
TEST(KeyCodes, browser_codes_and_sdl_scancodes_of_one_place_send_the_same_key) {
  struct Case {
    std::string_view code;
    SDL_Scancode scancode;
    // The make code and a flag that tells keys with the same make code apart: 0x48 is ArrowUp with
    // true and Numpad8 with false, and 0x1C is NumpadEnter with true and Enter with false.
    pc::ScanKey key;
  };
  const Case cases[] = {
      {"Escape", SDL_SCANCODE_ESCAPE, {0x01, false}},     {"Tab", SDL_SCANCODE_TAB, {0x0F, false}},
      {"ShiftLeft", SDL_SCANCODE_LSHIFT, {0x2A, false}},  {"ShiftRight", SDL_SCANCODE_RSHIFT, {0x36, false}},
      {"Space", SDL_SCANCODE_SPACE, {0x39, false}},       {"Enter", SDL_SCANCODE_RETURN, {0x1C, false}},
      {"NumpadEnter", SDL_SCANCODE_KP_ENTER, {0x1C, true}},
      {"ControlRight", SDL_SCANCODE_RCTRL, {0x1D, true}}, {"AltRight", SDL_SCANCODE_RALT, {0x38, true}},
      {"ArrowUp", SDL_SCANCODE_UP, {0x48, true}},         {"Numpad8", SDL_SCANCODE_KP_8, {0x48, false}},
      {"ArrowDown", SDL_SCANCODE_DOWN, {0x50, true}},     {"Numpad2", SDL_SCANCODE_KP_2, {0x50, false}},
      {"ArrowLeft", SDL_SCANCODE_LEFT, {0x4B, true}},     {"Numpad4", SDL_SCANCODE_KP_4, {0x4B, false}},
      {"ArrowRight", SDL_SCANCODE_RIGHT, {0x4D, true}},   {"Numpad6", SDL_SCANCODE_KP_6, {0x4D, false}},
      {"Home", SDL_SCANCODE_HOME, {0x47, true}},          {"Numpad7", SDL_SCANCODE_KP_7, {0x47, false}},
      {"PageUp", SDL_SCANCODE_PAGEUP, {0x49, true}},      {"Numpad9", SDL_SCANCODE_KP_9, {0x49, false}},
      {"End", SDL_SCANCODE_END, {0x4F, true}},            {"Numpad1", SDL_SCANCODE_KP_1, {0x4F, false}},
      {"PageDown", SDL_SCANCODE_PAGEDOWN, {0x51, true}},  {"Numpad3", SDL_SCANCODE_KP_3, {0x51, false}},
      {"Numpad5", SDL_SCANCODE_KP_5, {0x4C, false}},      {"NumpadDivide", SDL_SCANCODE_KP_DIVIDE, {0x35, true}},
      {"KeyA", SDL_SCANCODE_A, {0x1E, false}},            {"KeyQ", SDL_SCANCODE_Q, {0x10, false}},
      {"KeyZ", SDL_SCANCODE_Z, {0x2C, false}},            {"Digit1", SDL_SCANCODE_1, {0x02, false}},
      {"Digit0", SDL_SCANCODE_0, {0x0B, false}},          {"F11", SDL_SCANCODE_F11, {0x57, false}},
      {"Backquote", SDL_SCANCODE_GRAVE, {0x29, false}},   {"IntlBackslash", SDL_SCANCODE_NONUSBACKSLASH, {0x56, false}},
      {"Backslash", SDL_SCANCODE_BACKSLASH, {0x2B, false}}, {"MetaLeft", SDL_SCANCODE_LGUI, {0x5B, true}},
      {"ContextMenu", SDL_SCANCODE_APPLICATION, {0x5D, true}}, {"PrintScreen", SDL_SCANCODE_PRINTSCREEN, pc::kPrintScreen},
      {"Pause", SDL_SCANCODE_PAUSE, pc::kPause},
  };
  for (const Case& c : cases) {
    const auto usage = pc::host::usage_for_code(c.code);
    // The optional is dereferenced below, so an unknown code has to end the test here.
    ASSERT_TRUE(usage) << c.code;
    EXPECT_EQ(*usage, int(c.scancode)) << c.code;  // SDL's scancodes are the usages
    EXPECT_EQ(pc::host::code_for_usage(*usage), c.code);
    const auto key = pc::host::scan_key_for_usage(*usage);
    ASSERT_TRUE(key) << c.code;
    // The cast makes the failure message show the make code as a hex number, whatever small type
    // holds it.
    EXPECT_EQ(*key, c.key) << c.code << ": " << std::hex << int(key->make);
  }
}

TEST(KeyCodes, codes_of_keys_a_pc_keyboard_lacks_send_nothing) {
  // Names match exactly: the last two differ from ArrowUp only in case and in a trailing space,
  // and the empty name finds nothing.
  for (std::string_view code : {"", "F13", "Fn", "AudioVolumeUp", "IntlYen", "arrowup", "ArrowUp "})
    EXPECT_FALSE(pc::host::usage_for_code(code)) << "'" << code << "'";
  // A negative or far too large usage must be answered like a gap in the table, with no scan key
  // and an empty code.
  for (int usage : {-1, 0, 0x68, 0xE8, 0x1000}) {
    EXPECT_FALSE(pc::host::scan_key_for_usage(usage)) << usage;
    EXPECT_EQ(pc::host::code_for_usage(usage), "") << usage;
  }
}

}  // namespace
