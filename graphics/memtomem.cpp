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

// The rows of a rectangle, one memtomem each; the machine checks the
// rectangle's ranges once instead of row by row.
void memtomem_rows(std::uint16_t dest_seg, std::uint16_t dest_off, std::uint16_t dest_pitch, std::uint16_t src_seg,
                   std::uint16_t src_off, std::uint16_t src_pitch, std::uint16_t count, std::uint32_t rows,
                   std::uint8_t mode) {
  pc::machine().memory.copy_rows(FarPtr(dest_seg, dest_off), dest_pitch, FarPtr(src_seg, src_off), src_pitch, count,
                                 rows, mode == 0 ? pc::Copy::transparent : pc::Copy::opaque);
}
