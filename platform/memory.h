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
// Every write that lands in the screen buffer is noted in the record of what
// changed on the screen.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

#include "platform/clock.h"
#include "platform/far_ptr.h"
#include "platform/screen_changes.h"

namespace pc {

inline constexpr std::uint32_t kMemorySize = 1u << 20;
inline constexpr std::uint32_t kVideoBase = 0xA0000;
inline constexpr std::uint32_t kVideoSize = 0x10000;
inline constexpr std::uint32_t kScreenBytes = 64000;

enum class Copy { opaque, transparent };  // transparent: source bytes of 0 are not stored

// 64, 32, 16 and 8 bytes as one SIMD value (SSE2 on x86-64, NEON on ARM; 64
// and 32 bytes are several values of 16 unless the code is built for AVX-512
// or AVX).
typedef std::uint8_t Block64 __attribute__((vector_size(64)));
typedef std::uint8_t Block32 __attribute__((vector_size(32)));
typedef std::uint8_t Block16 __attribute__((vector_size(16)));
typedef std::uint8_t Block8 __attribute__((vector_size(8)));
static_assert(sizeof(Block32) == 32 && sizeof(Block16) == 16 && sizeof(Block8) == 8);

// Stores the block of source bytes at `from` over the one at `to`, except
// where a source byte is 0: the source merged into the destination under the
// mask of its zero bytes, so that a zero byte stores back what `to` held.
template <class Block>
void merge_block(std::uint8_t* to, const std::uint8_t* from) {
  Block v, old;
  std::memcpy(&v, from, sizeof v);
  std::memcpy(&old, to, sizeof old);
  old = (Block(v == 0) & old) | v;
  std::memcpy(to, &old, sizeof old);
}

class Memory {
 public:
  Memory(Clock& clock, ScreenChanges& changes) : clock_(clock), changes_(changes) {}

  std::uint8_t read8(FarPtr p);
  void write8(FarPtr p, std::uint8_t value);
  std::uint16_t read16(FarPtr p);
  void write16(FarPtr p, std::uint16_t value);

  // Moves `count` bytes in ascending order, source byte k to destination byte k.
  // Inline for the common case, two separate runs that wrap nowhere: every
  // row the graphics library moves goes through here.
  void copy(FarPtr dest, FarPtr src, std::uint32_t count, Copy kind) {
    const std::uint32_t d = dest.linear(), s = src.linear();
    if (count != 0 && one_run(dest, count) && one_run(src, count) && (d + count <= s || s + count <= d)) [[likely]] {
      if (kind == Copy::opaque) copy_opaque(ram_ + d, ram_ + s, count);
      else copy_transparent(ram_ + d, ram_ + s, count);
      note_run(d, count);
      clock_.tick(count * (is_video(d) || is_video(s) ? cost::kVideoByte : cost::kRamByte));
    } else {
      copy_otherwise(dest, src, count, kind);
    }
  }
  // Moves `rows` rows of `width` bytes, row k from src + k * src_pitch to
  // dest + k * dest_pitch (offsets wrapping within their segments), one row
  // after the other, each exactly as copy() moves it and charged as copy()
  // charges it. Where no row wraps its segment and the rows' two ranges are
  // apart, that is proved once for the block, and the charges of the rows
  // before the next service point are made as one.
  void copy_rows(FarPtr dest, std::uint32_t dest_pitch, FarPtr src, std::uint32_t src_pitch, std::uint32_t width,
                 std::uint32_t rows, Copy kind);
  void fill(FarPtr dest, std::uint8_t value, std::uint32_t count);
  // Transfers between emulated memory and the host, as a BIOS or DOS service does.
  void load(FarPtr dest, const void* host, std::uint32_t count);
  void store(void* host, FarPtr src, std::uint32_t count);
  // Of `count` reads of `size` bytes each, one after the other from `p` on,
  // how many leave the clock short of its next service point: those are one
  // store() of them all, charged the same. None where the reads wrap their
  // segment or reach into video memory from outside it.
  std::uint32_t quiet_reads(FarPtr p, std::uint32_t size, std::uint32_t count);

  // Uncharged views for the devices, the hosts and the tests.
  static constexpr std::uint8_t* raw() { return ram_; }
  static std::span<const std::uint8_t, kScreenBytes> screen();
  void clear();

 private:
  // Of `count` charges of `each`, how many leave the clock short of its next
  // service point.
  std::uint32_t quiet_charges(Nanoseconds each, std::uint32_t count);
  void charge(FarPtr p, std::uint32_t count) {
    clock_.tick(count * (is_video(p) ? cost::kVideoByte : cost::kRamByte));
  }
  // Notes the bytes from linear address `linear` on that lie in the screen
  // buffer; the `count` bytes, at least one, are one run (they pass no
  // segment's end).
  void note_run(std::uint32_t linear, std::uint32_t count) {
    // [linear, linear + count) meets the screen's bytes: one unsigned comparison.
    if (linear + count - 1 - kVideoBase < kScreenBytes + count - 1) {
      const std::uint32_t from = std::max(linear, kVideoBase), to = std::min(linear + count, kVideoBase + kScreenBytes);
      changes_.note_written(from - kVideoBase, to - from);
    }
  }
  // The same for `count` bytes from `p` that may wrap within the segment.
  void note_write(FarPtr p, std::uint32_t count);
  // The same for `rows` runs of `width` bytes, `pitch` apart.
  void note_rows(std::uint32_t linear, std::uint32_t pitch, std::uint32_t width, std::uint32_t rows);
  static bool is_video(FarPtr p) { return is_video(p.linear()); }
  static bool is_video(std::uint32_t linear) { return linear - kVideoBase < kVideoSize; }
  // True when the `count` bytes from `p` neither pass offset FFFFh nor the
  // 1 MiB end, so that they are one run of host bytes.
  static bool one_run(FarPtr p, std::uint32_t count) {
    return count <= 0x10000u - p.offset() && count <= kMemorySize - p.linear();
  }
  // The plain and the colour-keyed copy of two separate runs of host bytes.
  // A colour-keyed run of 16 to 32 bytes, a figure's row, is merged right
  // here, as one block or two (the second the one that ends with the run,
  // overlapping the first: a byte merged twice comes out the same); the call
  // and the loop of the general one cost as much as the merge itself.
  static void copy_opaque(std::uint8_t* d, const std::uint8_t* s, std::uint32_t n);
  static void copy_transparent(std::uint8_t* d, const std::uint8_t* s, std::uint32_t n) {
    if (n - 16 <= 16) [[likely]] {
      merge_block<Block16>(d, s);
      if (n > 16) merge_block<Block16>(d + n - 16, s + n - 16);
    } else {
      copy_transparent_run(d, s, n);
    }
  }
  static void copy_transparent_run(std::uint8_t* d, const std::uint8_t* s, std::uint32_t n);
  // copy() of ranges that wrap their segment or overlap, and of nothing.
  void copy_otherwise(FarPtr dest, FarPtr src, std::uint32_t count, Copy kind);

  alignas(64) static std::uint8_t ram_[kMemorySize];  // the machine's memory
  Clock& clock_;
  ScreenChanges& changes_;
};

}  // namespace pc
