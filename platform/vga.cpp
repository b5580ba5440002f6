/*
 * Works out the status bits from the time within the frame alone, so a read alters nothing.
 */
#include "platform/vga.h"

namespace pc {

std::uint8_t Vga::read_3da(Nanoseconds now) const {
  const Nanoseconds into_frame = now - frame_start(frame_at(now));
  const bool retrace = into_frame < kRetraceLength;
  const Nanoseconds dot = into_frame * 25'175 / 1'000'000;  // 25.175 dots a microsecond
  const Nanoseconds line = dot / 800, column = dot % 800;
  const bool blank = line < 37 || line >= 37 + 400 || column >= 640;
  return std::uint8_t((retrace ? 0x08 : 0) | (blank ? 0x01 : 0));
}

}  // namespace pc
