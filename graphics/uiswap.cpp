// UISWAP: exchanges two unsigned 16-bit values.
#include "graphics/graphics.h"

void uiswap(std::uint16_t* first, std::uint16_t* second) {
  const std::uint16_t kept = *first;
  *first = *second;
  *second = kept;
}
