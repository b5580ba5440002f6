#include "platform/memory.h"

#include <algorithm>
#include <cstring>

#include "platform/processor_paths.h"

namespace pc {
namespace {

constinit std::uint8_t* const ram = Memory::raw();  // the machine's memory

// The copies below all give what moving one byte at a time in ascending order
// gives; the fast ones only where that is the same thing.

// The rule itself, for ranges that wrap their segment or that overlap: source
// byte k goes to destination byte k, k = 0, 1, ..., each read after the
// stores before it. A transparent copy leaves the destination byte alone
// where the source byte is 0.
void copy_by_bytes(FarPtr dest, FarPtr src, std::uint32_t count, Copy kind) {
  for (std::uint32_t k = 0; k < count; ++k) {
    const std::uint8_t b = ram[(src + k).linear()];
    if (kind == Copy::opaque || b != 0) ram[(dest + k).linear()] = b;
  }
}

// Opaque copy of a range that overlaps its source from above (d <= s): each
// source byte is read before the copy stores over it, so one memmove does it.
void copy_opaque_downwards(std::uint8_t* d, const std::uint8_t* s, std::uint32_t n) { std::memmove(d, s, n); }

// The colour-keyed copy of two separate runs: where the source byte is 0 the
// destination keeps its byte. The reference form is
//     if (*src != 0) *dst = *src;
// This one takes 16 bytes at a time (8 for a run of 8 to 15) without a branch
// per byte (merge_block). The last block is the one that ends with the run,
// overlapping the block before it; a byte done twice comes out the same, as
// the source does not change. Proved equal to the byte rule over lengths and
// alignments in fast_copy_test.

template <class Block>
void merge_blocks(std::uint8_t* d, const std::uint8_t* s, std::uint32_t n) {
  const std::uint32_t last = n - sizeof(Block);
  for (std::uint32_t i = 0; i < last; i += sizeof(Block)) merge_block<Block>(d + i, s + i);
  merge_block<Block>(d + last, s + last);
}

void transparent_run(std::uint8_t* d, const std::uint8_t* s, std::uint32_t n) {
  if (n >= sizeof(Block16)) return merge_blocks<Block16>(d, s, n);
  if (n >= sizeof(Block8)) return merge_blocks<Block8>(d, s, n);
  for (; n > 0; --n, ++s, ++d)
    if (*s != 0) *d = *s;
}

template <class Block>
void move_block(std::uint8_t* to, const std::uint8_t* from) {
  Block v;
  std::memcpy(&v, from, sizeof v);
  std::memcpy(to, &v, sizeof v);
}

// The opaque copy of a row of two separate runs, for rows of the screen's
// size (longer and shorter ones go to the C library's memcpy), a Block at a
// time: the first Block, then one at a time from the first destination byte
// on a Block's boundary, so that no store straddles two cache lines (the rows
// of image blocks lie 3 bytes off any boundary, behind their header), then the
// last Block, which may overlap the ones before. A row shorter than a Block
// is two moves of 32 or 16, the second the one that ends with the row.
template <class Block>
void opaque_row(std::uint8_t* d, const std::uint8_t* s, std::uint32_t n) {
  constexpr std::uint32_t size = sizeof(Block);
  if (n > 320 || n < sizeof(Block16)) return (void)std::memcpy(d, s, n);
  if (n < size) {
    if constexpr (size > sizeof(Block32)) {
      if (n >= sizeof(Block32)) {
        move_block<Block32>(d, s);
        move_block<Block32>(d + n - 32, s + n - 32);
        return;
      }
    }
    move_block<Block16>(d, s);
    move_block<Block16>(d + n - 16, s + n - 16);
    return;
  }
  move_block<Block>(d, s);
  for (std::uint32_t i = size - std::uint32_t(reinterpret_cast<std::uintptr_t>(d) & (size - 1)); i + size < n;
       i += size)
    move_block<Block>(d + i, s + i);
  move_block<Block>(d + n - size, s + n - size);
}

// The portable C++ of the opaque row: the C library's memcpy.
void opaque_row_plain(std::uint8_t* d, const std::uint8_t* s, std::uint32_t n) { std::memcpy(d, s, n); }

template <void (*Row)(std::uint8_t*, const std::uint8_t*, std::uint32_t)>
void opaque_rows(std::uint8_t* d, std::uint32_t d_pitch, const std::uint8_t* s, std::uint32_t s_pitch,
                 std::uint32_t width, std::uint32_t rows) {
  for (std::uint32_t k = 0; k < rows; ++k) Row(d + std::size_t{k} * d_pitch, s + std::size_t{k} * s_pitch, width);
}

// The variants of the two routines, one for each processor level: the
// moves of 64 bytes (AVX-512), of 32 (AVX2) and of 16 (SSE2; NEON on ARM),
// each built for what it needs, the loop around them in the same function.
#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx512f")]] void opaque_row_avx512(std::uint8_t* d, const std::uint8_t* s, std::uint32_t n) {
  opaque_row<Block64>(d, s, n);
}
[[gnu::target("avx2")]] void opaque_row_avx2(std::uint8_t* d, const std::uint8_t* s, std::uint32_t n) {
  opaque_row<Block32>(d, s, n);
}
[[gnu::target("sse2")]] void opaque_row_sse2(std::uint8_t* d, const std::uint8_t* s, std::uint32_t n) {
  opaque_row<Block16>(d, s, n);
}
[[gnu::target("avx2")]] void opaque_rows_avx2(std::uint8_t* d, std::uint32_t d_pitch, const std::uint8_t* s,
                                              std::uint32_t s_pitch, std::uint32_t width, std::uint32_t rows) {
  for (std::uint32_t k = 0; k < rows; ++k)
    opaque_row<Block32>(d + std::size_t{k} * d_pitch, s + std::size_t{k} * s_pitch, width);
}
[[gnu::target("sse2")]] void opaque_rows_sse2(std::uint8_t* d, std::uint32_t d_pitch, const std::uint8_t* s,
                                              std::uint32_t s_pitch, std::uint32_t width, std::uint32_t rows) {
  for (std::uint32_t k = 0; k < rows; ++k)
    opaque_row<Block16>(d + std::size_t{k} * d_pitch, s + std::size_t{k} * s_pitch, width);
}
#elif defined(__ARM_NEON)
void opaque_row_neon(std::uint8_t* d, const std::uint8_t* s, std::uint32_t n) { opaque_row<Block16>(d, s, n); }
#endif

using RowFn = void(std::uint8_t*, const std::uint8_t*, std::uint32_t);
using RowsFn = void(std::uint8_t*, std::uint32_t, const std::uint8_t*, std::uint32_t, std::uint32_t, std::uint32_t);

// A single row: 64 bytes a move on processors with AVX-512, 32 with AVX2, 16
// with SSE2 or NEON. (A picture's line goes through two such rows one after
// the other, each reading what the one before stored: fewer, wider moves on
// the same boundaries halved what the two cost.)
constexpr processor::Paths<RowFn>::Variant kRowVariants[] = {
#if defined(__x86_64__) || defined(__i386__)
    {"avx512", processor::kAvx512f, opaque_row_avx512},
    {"avx2", processor::kAvx2, opaque_row_avx2},
    {"sse2", processor::kSse2, opaque_row_sse2},
#elif defined(__ARM_NEON)
    {"neon", processor::kNeon, opaque_row_neon},
#endif
    {"plain", 0, opaque_row_plain},
};
// The rows of a block: 32 bytes a move with AVX2 (and AVX-512), 16 with SSE2 or NEON.
constexpr processor::Paths<RowsFn>::Variant kRowsVariants[] = {
#if defined(__x86_64__) || defined(__i386__)
    {"avx2", processor::kAvx2, opaque_rows_avx2},
    {"sse2", processor::kSse2, opaque_rows_sse2},
#elif defined(__ARM_NEON)
    {"neon", processor::kNeon, opaque_rows<opaque_row_neon>},
#endif
    {"plain", 0, opaque_rows<opaque_row_plain>},
};
processor::Paths<RowFn> row_paths(kRowVariants);
processor::Paths<RowsFn> rows_paths(kRowsVariants);

void move_opaque_rows(std::uint8_t* d, std::uint32_t d_pitch, const std::uint8_t* s, std::uint32_t s_pitch,
                      std::uint32_t width, std::uint32_t rows) {
  rows_paths.chosen()(d, d_pitch, s, s_pitch, width, rows);
}

}  // namespace

alignas(64) std::uint8_t Memory::ram_[kMemorySize];

void Memory::copy_opaque(std::uint8_t* d, const std::uint8_t* s, std::uint32_t n) { row_paths.chosen()(d, s, n); }
void Memory::copy_transparent_run(std::uint8_t* d, const std::uint8_t* s, std::uint32_t n) { transparent_run(d, s, n); }

std::span<const std::uint8_t, kScreenBytes> Memory::screen() {
  return std::span<const std::uint8_t, kScreenBytes>(ram + kVideoBase, kScreenBytes);
}

void Memory::clear() {
  std::memset(ram, 0, kMemorySize);
  changes_.note_everything();
}

void Memory::note_write(FarPtr p, std::uint32_t count) {
  // Run by run: up to the segment's end, or to the end of the 1 MiB.
  while (count > 0) {
    const std::uint32_t run = std::min({count, 0x10000u - p.offset(), kMemorySize - p.linear()});
    note_run(p.linear(), run);
    p += run;
    count -= run;
  }
}

std::uint8_t Memory::read8(FarPtr p) {
  charge(p, 1);
  return ram[p.linear()];
}

void Memory::write8(FarPtr p, std::uint8_t value) {
  ram[p.linear()] = value;
  note_run(p.linear(), 1);
  charge(p, 1);
}

std::uint16_t Memory::read16(FarPtr p) {
  charge(p, 2);
  return std::uint16_t(ram[p.linear()] | ram[(p + 1).linear()] << 8);
}

void Memory::write16(FarPtr p, std::uint16_t value) {
  ram[p.linear()] = std::uint8_t(value);
  ram[(p + 1).linear()] = std::uint8_t(value >> 8);
  note_write(p, 2);
  charge(p, 2);
}

void Memory::copy_otherwise(FarPtr dest, FarPtr src, std::uint32_t count, Copy kind) {
  if (count == 0) return;
  const std::uint32_t d = dest.linear(), s = src.linear();
  if (kind == Copy::opaque && d <= s && one_run(dest, count) && one_run(src, count))
    copy_opaque_downwards(ram + d, ram + s, count);
  else
    copy_by_bytes(dest, src, count, kind);
  note_write(dest, count);
  clock_.tick(count * (is_video(d) || is_video(s) ? cost::kVideoByte : cost::kRamByte));
}

void Memory::copy_rows(FarPtr dest, std::uint32_t dest_pitch, FarPtr src, std::uint32_t src_pitch,
                       std::uint32_t width, std::uint32_t rows, Copy kind) {
  if (width == 0 || rows == 0) return;
  // Each range from its first row's start to its last row's end.
  const std::uint64_t dest_span = std::uint64_t{dest_pitch} * (rows - 1) + width;
  const std::uint64_t src_span = std::uint64_t{src_pitch} * (rows - 1) + width;
  const std::uint32_t d = dest.linear(), s = src.linear();
  const auto one_range = [](FarPtr p, std::uint64_t span) {
    return span <= 0x10000u - p.offset() && span <= kMemorySize - p.linear();
  };
  // The last row starts within the range, so the rows' starts are all in
  // video memory or all outside it when the first and the last are.
  const auto same_kind = [](std::uint32_t first, std::uint64_t span, std::uint32_t width) {
    return is_video(first) == is_video(std::uint32_t(first + span - width));
  };
  if (!one_range(dest, dest_span) || !one_range(src, src_span) || !(d + dest_span <= s || s + src_span <= d) ||
      !same_kind(d, dest_span, width) || !same_kind(s, src_span, width)) {
    for (std::uint32_t k = 0; k < rows; ++k) copy(dest + k * dest_pitch, src + k * src_pitch, width, kind);
    return;
  }
  const Nanoseconds row_cost = width * (is_video(d) || is_video(s) ? cost::kVideoByte : cost::kRamByte);
  const bool to_screen = d < kVideoBase + kScreenBytes && d + dest_span > kVideoBase;
  std::uint32_t k = 0;
  while (k < rows) {
    const std::uint32_t quiet = quiet_charges(row_cost, rows - k);
    std::uint8_t* to = ram_ + d + std::size_t{k} * dest_pitch;
    const std::uint8_t* from = ram_ + s + std::size_t{k} * src_pitch;
    if (kind == Copy::opaque) {
      move_opaque_rows(to, dest_pitch, from, src_pitch, width, quiet);
    } else {
      for (std::uint32_t i = 0; i < quiet; ++i)
        copy_transparent(to + std::size_t{i} * dest_pitch, from + std::size_t{i} * src_pitch, width);
    }
    if (quiet > 0) {
      if (to_screen) note_rows(d + k * dest_pitch, dest_pitch, width, quiet);
      clock_.tick(quiet * row_cost);
      k += quiet;
    }
    // The row that reaches the service point, as copy() moves it.
    if (k < rows) {
      copy(dest + k * dest_pitch, src + k * src_pitch, width, kind);
      ++k;
    }
  }
}

void Memory::note_rows(std::uint32_t linear, std::uint32_t pitch, std::uint32_t width, std::uint32_t rows) {
  const std::uint32_t offset = linear - kVideoBase;
  if (linear >= kVideoBase && pitch == ScreenChanges::kWidth && offset % pitch + width <= pitch &&
      offset + pitch * (rows - 1) + width <= kScreenBytes) {
    changes_.note_columns(offset / pitch, rows, offset % pitch, width);
    return;
  }
  for (std::uint32_t k = 0; k < rows; ++k) note_run(linear + k * pitch, width);
}

void Memory::fill(FarPtr dest, std::uint8_t value, std::uint32_t count) {
  if (count == 0) return;
  if (one_run(dest, count)) {
    std::memset(ram + dest.linear(), value, count);
  } else {
    for (std::uint32_t k = 0; k < count; ++k) ram[(dest + k).linear()] = value;
  }
  note_write(dest, count);
  charge(dest, count);
}

void Memory::load(FarPtr dest, const void* host, std::uint32_t count) {
  const auto* bytes = static_cast<const std::uint8_t*>(host);
  if (one_run(dest, count)) {
    std::memcpy(ram + dest.linear(), bytes, count);
  } else {
    for (std::uint32_t k = 0; k < count; ++k) ram[(dest + k).linear()] = bytes[k];
  }
  note_write(dest, count);
  charge(dest, count);
}

void Memory::store(void* host, FarPtr src, std::uint32_t count) {
  auto* bytes = static_cast<std::uint8_t*>(host);
  if (one_run(src, count)) {
    std::memcpy(bytes, ram + src.linear(), count);
  } else {
    for (std::uint32_t k = 0; k < count; ++k) bytes[k] = ram[(src + k).linear()];
  }
  charge(src, count);
}

std::uint32_t Memory::quiet_reads(FarPtr p, std::uint32_t size, std::uint32_t count) {
  const std::uint64_t span = std::uint64_t{size} * count;
  if (size == 0 || count == 0 || span > 0x10000u || !one_run(p, std::uint32_t(span)) ||
      is_video(p) != is_video(std::uint32_t(p.linear() + span - size)))
    return 0;
  return quiet_charges(size * (is_video(p) ? cost::kVideoByte : cost::kRamByte), count);
}

// Most blocks end well short of the service point: then no division.
std::uint32_t Memory::quiet_charges(Nanoseconds each, std::uint32_t count) {
  const Nanoseconds now = clock_.now(), due = clock_.due();
  if (due <= now) return 0;
  const Nanoseconds room = due - now - 1;
  return room >= count * each ? count : std::uint32_t(room / each);
}

}  // namespace pc
