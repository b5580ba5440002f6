// FILLBOX: fills a rectangle of the visible screen, one block store per row.
#include "graphics/graphics.h"
#include "platform/machine.h"

void fill_box(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2, std::uint8_t color) {
  if (y2 < y1) uiswap(&y1, &y2);
  if (x2 < x1) uiswap(&x1, &x2);
  const std::uint16_t width = std::uint16_t(x2 - x1 + 1);
  // A wider counter than the rows': a box down to row 65535 ends there.
  for (std::uint32_t row = y1; row <= y2; ++row)
    pc::machine().memory.fill(FarPtr(pc::kVideoSegment, std::uint16_t(320 * row + x1)), color, width);
}
