#include "platform/memory.h"

#include <cstring>

namespace pc {
namespace {

alignas(64) std::uint8_t ram[kMemorySize];  // the machine's memory

// True when the `count` bytes from `p` neither pass offset FFFFh nor the 1 MiB
// end, so that they are one contiguous run of host bytes.
bool contiguous(FarPtr p, std::uint32_t count) {
  return p.offset() + count <= 0x10000 && p.linear() + count <= kMemorySize;
}

bool overlap(std::uint32_t a, std::uint32_t b, std::uint32_t count) {
  return a < b + count && b < a + count;
}

// The colour-keyed copy: a source byte of 0 leaves the destination byte alone.
// Eight bytes at a time where the word has no zero byte or is all zero; the
// mixed words fall back to the byte rule.
void copy_transparent(std::uint8_t* d, const std::uint8_t* s, std::uint32_t n) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t highs = 0x8080808080808080ULL;
  for (; n >= 8; n -= 8, s += 8, d += 8) {
    std::uint64_t w;
    std::memcpy(&w, s, 8);
    if (w == 0) continue;
    if (((w - ones) & ~w & highs) == 0) {  // no byte of w is zero
      std::memcpy(d, s, 8);
      continue;
    }
    for (int i = 0; i < 8; ++i)
      if (s[i] != 0) d[i] = s[i];
  }
  for (; n > 0; --n, ++s, ++d)
    if (*s != 0) *d = *s;
}

}  // namespace

std::uint8_t* Memory::raw() { return ram; }

std::span<const std::uint8_t, kScreenBytes> Memory::screen() {
  return std::span<const std::uint8_t, kScreenBytes>(ram + kVideoBase, kScreenBytes);
}

void Memory::clear() { std::memset(ram, 0, sizeof ram); }

std::uint8_t Memory::read8(FarPtr p) {
  charge(p, 1);
  return ram[p.linear()];
}

void Memory::write8(FarPtr p, std::uint8_t value) {
  ram[p.linear()] = value;
  charge(p, 1);
}

std::uint16_t Memory::read16(FarPtr p) {
  charge(p, 2);
  return std::uint16_t(ram[p.linear()] | ram[(p + 1).linear()] << 8);
}

void Memory::write16(FarPtr p, std::uint16_t value) {
  ram[p.linear()] = std::uint8_t(value);
  ram[(p + 1).linear()] = std::uint8_t(value >> 8);
  charge(p, 2);
}

void Memory::copy(FarPtr dest, FarPtr src, std::uint32_t count, Copy kind) {
  if (count == 0) return;
  const std::uint32_t d = dest.linear(), s = src.linear();
  if (contiguous(dest, count) && contiguous(src, count) &&
      (!overlap(d, s, count) || (kind == Copy::opaque && d <= s))) {
    if (kind == Copy::opaque)
      std::memmove(ram + d, ram + s, count);  // ascending order when d <= s
    else
      copy_transparent(ram + d, ram + s, count);
  } else {
    // Wrapping or overlapping ranges: exactly the byte-by-byte rule.
    for (std::uint32_t k = 0; k < count; ++k) {
      const std::uint8_t b = ram[(src + k).linear()];
      if (kind == Copy::opaque || b != 0) ram[(dest + k).linear()] = b;
    }
  }
  clock_.tick(count * ((is_video(dest) || is_video(src)) ? cost::kVideoByte : cost::kRamByte));
}

void Memory::fill(FarPtr dest, std::uint8_t value, std::uint32_t count) {
  if (count == 0) return;
  if (contiguous(dest, count)) {
    std::memset(ram + dest.linear(), value, count);
  } else {
    for (std::uint32_t k = 0; k < count; ++k) ram[(dest + k).linear()] = value;
  }
  charge(dest, count);
}

void Memory::load(FarPtr dest, const void* host, std::uint32_t count) {
  const auto* bytes = static_cast<const std::uint8_t*>(host);
  for (std::uint32_t k = 0; k < count; ++k) ram[(dest + k).linear()] = bytes[k];
  charge(dest, count);
}

void Memory::store(void* host, FarPtr src, std::uint32_t count) {
  auto* bytes = static_cast<std::uint8_t*>(host);
  for (std::uint32_t k = 0; k < count; ++k) bytes[k] = ram[(src + k).linear()];
  charge(src, count);
}

}  // namespace pc
