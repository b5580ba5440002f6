// The far heap: farmalloc, farcalloc and farfree over conventional memory.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "platform/far_ptr.h"
#include "platform/memory.h"

namespace pc {

class Heap {
 public:
  // The heap spans 1800:0000 up to the start of video memory.
  static constexpr std::uint32_t kBase = 0x18000;
  static constexpr std::uint32_t kEnd = 0xA0000;

  struct Block {
    FarPtr address;
    std::uint32_t size;
  };

  // A block of `size` bytes at offset 0 of its own segment, so that any block
  // up to 65 520 bytes lies within one segment; null when the heap cannot
  // supply it (or `size` is 0).
  FarPtr allocate(std::uint32_t size);
  FarPtr allocate_zeroed(std::uint32_t size);
  // Releasing null does nothing; releasing an unknown address is logged and ignored.
  void release(FarPtr block);

  // At most `bytes` may be allocated at once (the default: the whole heap).
  void set_limit(std::uint32_t bytes) { limit_ = bytes; }
  std::uint32_t in_use() const { return in_use_; }
  std::vector<Block> blocks() const;
  void reset();

 private:
  struct Used {
    std::uint32_t rounded;  // whole paragraphs
    std::uint32_t size;     // as asked for
  };
  std::map<std::uint32_t, Used> used_;  // by linear start
  std::uint32_t in_use_ = 0;
  std::uint32_t limit_ = kEnd - kBase;
};

}  // namespace pc
