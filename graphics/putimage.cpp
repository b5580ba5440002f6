// PUTIMAGE: draws an image block on the visible screen with its top-left
// pixel at (x, y). Mode 1 leaves the screen alone under the block's 0 bytes;
// any other mode draws every byte. This is the opposite sense of memtomem's.
#include "graphics/graphics.h"
#include "platform/dos.h"

void putimage256(std::uint16_t x, std::uint16_t y, std::int16_t mode, FarPtr block) {
  const std::uint16_t width = std::uint16_t(dos::peekb(block + 0) + dos::peekb(block + 1) + 1);
  const std::uint16_t last_row = std::uint16_t(y + dos::peekb(block + 2));
  const std::uint8_t copy_mode = mode == 1 ? 0 : 1;

  // Block row k, from read position 3 + k * width, onto screen row y + k.
  const std::uint32_t rows = last_row >= y ? last_row - y + 1u : 0;
  memtomem_rows(pc::kVideoSegment, std::uint16_t(320 * y + x), 320, dos::FP_SEG(block),
                std::uint16_t(dos::FP_OFF(block) + 3), width, width, rows, copy_mode);
}
