// PUTIMAGE: draws an image block on the visible screen with its top-left
// pixel at (x, y). Mode 1 leaves the screen alone under the block's 0 bytes;
// any other mode draws every byte. This is the opposite sense of memtomem's.
#include "graphics/graphics.h"
#include "platform/dos.h"

void putimage256(std::uint16_t x, std::uint16_t y, std::int16_t mode, FarPtr block) {
  const std::uint16_t width = std::uint16_t(dos::peekb(block + 0) + dos::peekb(block + 1) + 1);
  const std::uint16_t last_row = std::uint16_t(y + dos::peekb(block + 2));
  const std::uint8_t copy_mode = mode == 1 ? 0 : 1;

  std::uint16_t read_pos = 3;
  for (std::uint32_t row = y; row <= last_row; ++row) {
    memtomem(pc::kVideoSegment, std::uint16_t(320 * row + x), dos::FP_SEG(block),
             std::uint16_t(dos::FP_OFF(block) + read_pos), width, copy_mode);
    read_pos = std::uint16_t(read_pos + width);
  }
}
