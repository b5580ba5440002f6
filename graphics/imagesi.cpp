// IMAGESI: allocates an image block for a rectangle: width x height pixels
// behind the 3-byte size header. Nothing is written into it; getimagevirtual
// fills it.
#include "graphics/graphics.h"
#include "platform/dos.h"

void imagesize256(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2, FarPtr* block_ptr) {
  if (y1 > y2) uiswap(&y1, &y2);
  if (x1 > x2) uiswap(&x1, &x2);
  const std::uint32_t width = std::uint32_t(x2 - x1) + 1;
  const std::uint32_t height = std::uint32_t(y2 - y1) + 1;
  const std::uint32_t size = width * height + 3;

  const FarPtr block = dos::farmalloc(size);
  if (!block) {
    setvmode(3);
    dos::printf("Not enough memory!\n");
    dos::exit(-1);
  }
  *block_ptr = block;
}
