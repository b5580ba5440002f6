// VIRGETIM: captures a rectangle of a 320-wide buffer into an image block:
// the size header first, then the rectangle's rows one after the other.
#include "graphics/graphics.h"
#include "platform/dos.h"

void getimagevirtual(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2, FarPtr block,
                     FarPtr buffer) {
  if (y1 > y2) uiswap(&y1, &y2);
  if (x1 > x2) uiswap(&x1, &x2);

  // Width - 1 above 255 spills into the second header byte.
  const std::uint16_t d = std::uint16_t(x2 - x1);
  dos::pokeb(block + 2, std::uint8_t(y2 - y1));
  if (d > 255) {
    dos::pokeb(block + 0, 255);
    dos::pokeb(block + 1, std::uint8_t(d - 255));
  } else {
    dos::pokeb(block + 0, std::uint8_t(d));
    dos::pokeb(block + 1, 0);
  }
  const std::uint16_t width = std::uint16_t(dos::peekb(block + 0) + dos::peekb(block + 1) + 1);

  // Buffer row y1 + k into the block at write position 3 + k * width.
  const FarPtr from = buffer + std::uint16_t(320 * y1 + x1);
  memtomem_rows(dos::FP_SEG(block), std::uint16_t(dos::FP_OFF(block) + 3), width, dos::FP_SEG(from), dos::FP_OFF(from),
                320, width, y2 - y1 + 1u, 1);
}
