/*
 * Hands out paragraph-aligned blocks of emulated memory, first fit. Gaps are not stored but found
 * by walking used_ in address order, so neighbouring freed blocks merge by themselves. in_use_
 * must stay the sum of the rounded sizes in used_.
 */
#include "platform/heap.h"

#include <algorithm>

#include "platform/log.h"

namespace pc {

FarPtr Heap::allocate(std::uint32_t size) {
  if (size == 0 || size > kEnd - kBase) return {};
  const std::uint32_t rounded = (size + 15) & ~15u;
  if (in_use_ + rounded > limit_) return {};
  // First fit between the blocks in use.
  std::uint32_t start = kBase;
  for (const auto& [base, used] : used_) {
    // The map is sorted and blocks never overlap, so this gap cannot wrap below zero.
    if (base - start >= rounded) break;
    start = base + used.rounded;
  }
  if (kEnd - start < rounded) return {};
  used_.emplace(start, Used{rounded, size});
  in_use_ += rounded;
  return FarPtr(std::uint16_t(start >> 4), 0);
}

FarPtr Heap::allocate_zeroed(std::uint32_t size) {
  const FarPtr block = allocate(size);
  if (block) {
    std::uint8_t* ram = Memory::raw();
    std::fill(ram + block.linear(), ram + block.linear() + size, std::uint8_t{0});
  }
  return block;
}

void Heap::release(FarPtr block) {
  if (!block) return;
  const auto it = used_.find(block.linear());
  // 1800:0010 and 1801:0000 have the same linear address; only the second, the form allocate
  // returns, is accepted.
  if (it == used_.end() || block.offset() != 0) {
    log_once("heap", "farfree of an address that is not an allocated block");
    return;
  }
  in_use_ -= it->second.rounded;
  used_.erase(it);
}

std::vector<Heap::Block> Heap::blocks() const {
  std::vector<Block> out;
  for (const auto& [base, used] : used_)
    out.push_back({FarPtr(std::uint16_t(base >> 4), 0), used.size});
  return out;
}

void Heap::reset() {
  used_.clear();
  in_use_ = 0;
  // Also drops a limit set by set_limit.
  limit_ = kEnd - kBase;
}

}  // namespace pc
