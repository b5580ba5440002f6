// MEMTOMEM: moves count bytes from one segment and offset to another, in
// ascending order. Mode 0 leaves the destination alone where the source byte
// is 0 (the transparent copy); any other mode copies every byte.
#include "graphics/graphics.h"
#include "platform/machine.h"

void memtomem(std::uint16_t dest_seg, std::uint16_t dest_off, std::uint16_t src_seg, std::uint16_t src_off,
              std::uint16_t count, std::uint8_t mode) {
  pc::machine().memory.copy(FarPtr(dest_seg, dest_off), FarPtr(src_seg, src_off), count,
                            mode == 0 ? pc::Copy::transparent : pc::Copy::opaque);
}
