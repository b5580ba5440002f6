// VIRTUAL2: copies a rectangle of a 320-wide buffer to the visible screen so
// that its top-left pixel lands on (dest_x, dest_y). The low byte of mode is
// memtomem's: 0 transparent, anything else opaque.
#include "graphics/graphics.h"

void virtualscreen2(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2, std::uint16_t dest_x,
                    std::uint16_t dest_y, std::int16_t mode, FarPtr buffer) {
  if (y2 < y1) uiswap(&y1, &y2);
  if (x2 < x1) uiswap(&x1, &x2);
  const std::uint16_t width = std::uint16_t(x2 - x1 + 1);

  // Buffer row y1 + k onto screen row dest_y + k.
  memtomem_rows(pc::kVideoSegment, std::uint16_t(320 * dest_y + dest_x), 320, buffer.segment(),
                std::uint16_t(buffer.offset() + 320 * y1 + x1), 320, width, y2 - y1 + 1u, std::uint8_t(mode));
}
