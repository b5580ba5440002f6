// Names of keys, as key scripts write them.
#pragma once

#include <optional>
#include <string_view>

#include "platform/keyboard.h"

namespace pc::host {

// Esc Tab Enter Ctrl LShift RShift Alt Space CapsLock NumLock ScrollLock,
// the grey keys Home Up PgUp Left Right End Down PgDn Ins Del (sent with E0h),
// Center (keypad 5), KP0 to KP9 and KPDot (the keypad twins), PrtSc and Pause
// (with their longer sequences), letters and digits. Case does not matter.
std::optional<ScanKey> key_by_name(std::string_view name);

}  // namespace pc::host
