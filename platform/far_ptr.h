// Real-mode far pointers: a segment and an offset in one 32-bit value.
#pragma once

#include <cstdint>

namespace pc {

// The byte at segment * 16 + offset. The segment sits in the high word and
// the offset in the low word, as a far pointer does in a large-model program.
// Arithmetic moves the offset only and wraps it within the segment.
class FarPtr {
 public:
  constexpr FarPtr() = default;
  constexpr FarPtr(std::uint16_t segment, std::uint16_t offset)
      : value_(std::uint32_t{segment} << 16 | offset) {}

  static constexpr FarPtr from_value(std::uint32_t value) {
    return FarPtr(std::uint16_t(value >> 16), std::uint16_t(value));
  }

  constexpr std::uint32_t value() const { return value_; }
  constexpr std::uint16_t segment() const { return std::uint16_t(value_ >> 16); }
  constexpr std::uint16_t offset() const { return std::uint16_t(value_); }
  // Linear address in the 1 MiB space; like an 8086 (A20 off), it wraps at 1 MiB.
  constexpr std::uint32_t linear() const {
    return (std::uint32_t{segment()} * 16 + offset()) & 0xFFFFF;
  }
  constexpr bool is_null() const { return value_ == 0; }
  constexpr explicit operator bool() const { return value_ != 0; }

  constexpr FarPtr operator+(std::uint32_t n) const {
    return FarPtr(segment(), std::uint16_t(offset() + n));
  }
  constexpr FarPtr& operator+=(std::uint32_t n) { return *this = *this + n; }

  friend constexpr bool operator==(FarPtr, FarPtr) = default;

 private:
  std::uint32_t value_ = 0;
};

inline constexpr std::uint16_t kVideoSegment = 0xA000;  // mode 13h screen buffer
inline constexpr std::uint16_t kBiosDataSegment = 0x0040;

}  // namespace pc
