/*
 * Hands out the emulated data segment from the bottom up, never taking space back, and converts
 * between far addresses and host pointers.
 */
#include "platform/program_data.h"

#include <cstdio>
#include <cstdlib>

#include "platform/memory.h"

namespace pc {
namespace {

std::uint32_t next_free = 0;  // constant-initialised: ready before any global is built

}  // namespace

FarPtr reserve_program_data(std::size_t size, std::size_t alignment) {
  // Rounds up to a multiple of the alignment, which must not be zero: 5 with alignment 4 becomes
  // 8.
  next_free = std::uint32_t((next_free + alignment - 1) / alignment * alignment);
  if (next_free + size > 0x10000) {
    std::fputs("program data: the globals do not fit into one 64 KiB segment\n", stderr);
    std::abort();
  }
  const FarPtr at(kDataSegment, std::uint16_t(next_free));
  next_free += std::uint32_t(size);
  return at;
}

std::uint8_t* host_address(FarPtr p) { return Memory::raw() + p.linear(); }

FarPtr far_address(const void* global) {
  const auto* byte = static_cast<const std::uint8_t*>(global);
  const std::uint8_t* base = Memory::raw() + std::uint32_t{kDataSegment} * 16;
  // The address just past the segment is refused too, so the difference below fits in 16 bits.
  if (byte < base || byte >= base + 0x10000) {
    std::fputs("far_address: not a global of the program's data segment\n", stderr);
    std::abort();
  }
  return FarPtr(kDataSegment, std::uint16_t(byte - base));
}

}  // namespace pc
