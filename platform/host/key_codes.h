// The host keyboard's keys as the PC keyboard's, by their place on the
// keyboard: USB HID keyboard usages (which SDL's scancodes are, number for
// number) and the browser's KeyboardEvent.code names of the same keys, to
// scan-code set 1. One table for the window and the page.
#pragma once

#include <optional>
#include <string_view>

#include "platform/keyboard.h"

namespace pc::host {

// The PC key at the same place, or nothing for keys that a PC keyboard does
// not have. The grey keys (cursor block, Home, End, PgUp, PgDn, Ins, Del),
// right Ctrl, right Alt, the Windows keys, keypad Enter and keypad / come
// with the E0h prefix; the keypad's own keys send the codes of their grey
// twins without it. Print Screen and Pause send their longer sequences.
std::optional<ScanKey> scan_key_for_usage(int usage);
// The usage of the key that KeyboardEvent.code names, for those a PC
// keyboard has: the page hands its keys to the session by usage.
std::optional<int> usage_for_code(std::string_view code);
// The KeyboardEvent.code of the key with the usage, or an empty string: the
// page presses the hotkeys' keys for its buttons.
std::string_view code_for_usage(int usage);
// The KeyboardEvent.code of the key that sends `key` (the first in the
// table: the grey key, not its keypad twin), or an empty string.
std::string_view code_for_scan_key(ScanKey key);

}  // namespace pc::host
