#include "platform/vga.h"

namespace pc {

// 400 of the 449 lines of a frame are displayed; the other 49, around the
// retrace, are blanked. Line time is 800 dots at 25.175 MHz.
std::uint8_t Vga::read_3da(Nanoseconds now) const {
  constexpr Nanoseconds line = 800 * 1'000'000'000ULL / 25'175'000ULL;
  const Nanoseconds into_frame = now - frame_start(frame_at(now));
  const bool retrace = into_frame < kRetraceLength;
  // The retrace sits 12 lines after the last displayed one; the display
  // starts again 37 lines after it.
  const bool blank = into_frame < 37 * line || into_frame >= (37 + 400) * line;
  return std::uint8_t((retrace ? 0x08 : 0) | (blank ? 0x01 : 0));
}

}  // namespace pc
