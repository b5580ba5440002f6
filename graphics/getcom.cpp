// GETCOM: draws an image block into a 320-wide buffer with its top-left pixel
// at (x, y). The low byte of mode is memtomem's: 0 leaves the buffer alone
// under the block's 0 bytes, anything else draws every byte.
#include "graphics/graphics.h"
#include "platform/dos.h"

void getcomposition(FarPtr block, std::uint16_t x, std::uint16_t y, FarPtr buffer, std::int16_t mode) {
  const std::uint16_t width = std::uint16_t(dos::peekb(block + 0) + dos::peekb(block + 1) + 1);
  const std::uint16_t last_row = std::uint16_t(y + dos::peekb(block + 2));

  // Block row k, from source position 3 + k * width, onto buffer row y + k.
  const std::uint32_t rows = last_row >= y ? last_row - y + 1u : 0;
  memtomem_rows(dos::FP_SEG(buffer), std::uint16_t(dos::FP_OFF(buffer) + 320 * y + x), 320, dos::FP_SEG(block),
                std::uint16_t(dos::FP_OFF(block) + 3), width, width, rows, std::uint8_t(mode));
}
