// The host keyboard's keys as the PC keyboard's: SDL scancodes to scan-code
// set 1.
#pragma once

#include <SDL_scancode.h>

#include <optional>

#include "platform/keyboard.h"

namespace pc::host {

// The PC key at the same place on the keyboard, or nothing for keys that a
// PC keyboard does not have. The grey keys (cursor block, Home, End, PgUp,
// PgDn, Ins, Del), right Ctrl, right Alt, keypad Enter and keypad / come with
// the E0h prefix; the keypad's own keys send the codes of their grey twins
// without it. Print Screen and Pause send their longer sequences.
std::optional<ScanKey> scan_key_for(SDL_Scancode scancode);

}  // namespace pc::host
