// Names of keys, as key scripts write them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/keyboard.h"

namespace pc::host {

// Esc Tab Enter Ctrl LShift RShift Alt Space CapsLock NumLock ScrollLock,
// the grey keys Home Up PgUp Left Right End Down PgDn Ins Del (sent with E0h),
// Center (keypad 5), KP0 to KP9 and KPDot (the keypad twins), letters and
// digits; and the rest of a 102-key keyboard: F1 to F12, Backspace, Minus,
// Equals, LBracket, RBracket, Semicolon, Quote, Backquote, Backslash, Less
// (the key left of Z on European keyboards), Comma, Period, Slash, KPStar,
// KPMinus, KPPlus, KPSlash, KPEnter, RCtrl, RAlt, LWin, RWin, Menu; and PrtSc and
// Pause, with their longer sequences.
// Case does not matter.
std::optional<ScanKey> key_by_name(std::string_view name);

// The name under which a key script writes `key` (Center for keypad 5), or
// an empty string for a key that has none.
std::string key_name(ScanKey key);

}  // namespace pc::host
