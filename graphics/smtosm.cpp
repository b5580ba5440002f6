// SMTOSM: memtomem by far pointers, always the opaque copy.
#include "graphics/graphics.h"

void smemtosmem(FarPtr dest, FarPtr src, std::uint16_t count) {
  memtomem(dest.segment(), dest.offset(), src.segment(), src.offset(), count, 1);
}
