// A key of the PC keyboard as it reaches the machine: its scan code of set 1.
#pragma once

#include <cstdint>

namespace pc {

struct ScanKey {
  std::uint8_t make = 0;   // set 1 make code; the break code is make | 80h
  bool extended = false;   // sent with the E0h prefix
  friend constexpr bool operator==(ScanKey, ScanKey) = default;
};

inline constexpr ScanKey kPrintScreen{0x37, true};
inline constexpr ScanKey kPause{0x45, true};  // no key sends E0 45: this one sends the E1h sequence

}  // namespace pc
