// Real-mode memory: one 1 MiB address space reached through far pointers.
//
//   0000:0000  interrupt vector table (256 far pointers)
//   0040:0000  BIOS data area
//   0700:0000  the program's code (addresses of its interrupt routines)
//   0800:0000  the program's data segment (its global variables)
//   1800:0000  far heap, up to A000:0000
//   A000:0000  video memory, the mode 13h screen buffer (64 KiB)
//   F000:0000  BIOS
//
// Every access by the program goes through this class, so a primitive that
// runs past the end of its buffer scribbles emulated memory, never the host's.
// Offsets wrap within their segment, as the 16-bit address arithmetic does.
#pragma once

#include <cstdint>
#include <span>

#include "platform/clock.h"
#include "platform/far_ptr.h"

namespace pc {

inline constexpr std::uint32_t kMemorySize = 1u << 20;
inline constexpr std::uint32_t kVideoBase = 0xA0000;
inline constexpr std::uint32_t kVideoSize = 0x10000;
inline constexpr std::uint32_t kScreenBytes = 64000;

enum class Copy { opaque, transparent };  // transparent: source bytes of 0 are not stored

class Memory {
 public:
  explicit Memory(Clock& clock) : clock_(clock) {}

  std::uint8_t read8(FarPtr p);
  void write8(FarPtr p, std::uint8_t value);
  std::uint16_t read16(FarPtr p);
  void write16(FarPtr p, std::uint16_t value);

  // Moves `count` bytes in ascending order, source byte k to destination byte k.
  void copy(FarPtr dest, FarPtr src, std::uint32_t count, Copy kind);
  void fill(FarPtr dest, std::uint8_t value, std::uint32_t count);
  // Transfers between emulated memory and the host, as a BIOS or DOS service does.
  void load(FarPtr dest, const void* host, std::uint32_t count);
  void store(void* host, FarPtr src, std::uint32_t count);

  // Uncharged views for the devices, the hosts and the tests.
  static std::uint8_t* raw();
  static std::span<const std::uint8_t, kScreenBytes> screen();
  void clear();

 private:
  void charge(FarPtr p, std::uint32_t count) {
    clock_.tick(count * (is_video(p) ? cost::kVideoByte : cost::kRamByte));
  }
  static bool is_video(FarPtr p) {
    return p.linear() - kVideoBase < kVideoSize;
  }

  Clock& clock_;
};

}  // namespace pc
