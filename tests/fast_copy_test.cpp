// The machine's fast moves and fills against the plain rule they stand for:
// bytes handled one at a time in ascending order, offsets wrapping within
// their segments, a transparent copy storing only the source bytes that are
// not 0. Tables of lengths 0 to 80 at every offset within 32, ranges apart,
// ranges that wrap their segment or the 1 MiB end, and ranges that overlap;
// each on every processor level this processor can run.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixture.h"
#include "tests/processor_levels.h"

namespace {

using pc::Copy;
using pc::FarPtr;

constexpr std::uint32_t kGuard = 40;  // bytes checked on each side of a range

// A model of memory that the rule is applied to, side by side with the machine's.
class Shadow {
 public:
  Shadow() : bytes_(pc::kMemorySize) {}

  // Puts test bytes into the `count` bytes at `p` and a guard around them, in
  // the machine's memory, and takes the same bytes into the model.
  // mix 0: every byte 0 or not at random; 1: runs of 1 to 20 zeros and non-zeros;
  // 2: no byte 0; 3: all 0.
  void scramble(FarPtr p, std::uint32_t count, int mix) {
    bool zeros = false;
    std::uint32_t run = 0;
    for (std::uint32_t k = 0; k < count + 2 * kGuard; ++k) {
      const std::uint32_t r = next();
      std::uint8_t b = std::uint8_t(1 + r % 255);
      switch (mix) {
        case 0: b = (r >> 9) & 1 ? b : 0; break;
        case 1:
          if (run == 0) {
            zeros = !zeros;
            run = 1 + (r >> 12) % 20;
          }
          --run;
          b = zeros ? 0 : b;
          break;
        case 2: break;
        default: b = 0; break;
      }
      const std::uint32_t at = (p + (k - kGuard)).linear();
      pc::Memory::raw()[at] = b;
      bytes_[at] = b;
    }
  }

  // The rule, on the model.
  void copy(FarPtr dest, FarPtr src, std::uint32_t count, Copy kind) {
    for (std::uint32_t k = 0; k < count; ++k) {
      const std::uint8_t b = bytes_[(src + k).linear()];
      if (kind == Copy::opaque || b != 0) bytes_[(dest + k).linear()] = b;
    }
  }
  void fill(FarPtr dest, std::uint8_t value, std::uint32_t count) {
    for (std::uint32_t k = 0; k < count; ++k) bytes_[(dest + k).linear()] = value;
  }

  // The first byte around `p` (the range and its guards) where the machine's
  // memory differs from the model, as an index from the guard's start; -1 if none.
  long first_difference(FarPtr p, std::uint32_t count) const {
    for (std::uint32_t k = 0; k < count + 2 * kGuard; ++k) {
      const std::uint32_t at = (p + (k - kGuard)).linear();
      if (pc::Memory::raw()[at] != bytes_[at]) return long(k);
    }
    return -1;
  }

 private:
  std::uint32_t next() {
    seed_ = seed_ * 1664525u + 1013904223u;
    return seed_ >> 8;
  }

  std::vector<std::uint8_t> bytes_;
  std::uint32_t seed_ = 2024;
};

std::string describe(FarPtr dest, FarPtr src, std::uint32_t count, Copy kind, int mix) {
  std::ostringstream text;
  text << std::hex << (kind == Copy::opaque ? "opaque" : "transparent") << " copy of " << std::dec << count
       << " bytes from " << std::hex << src.segment() << ":" << src.offset() << " to " << dest.segment() << ":"
       << dest.offset() << ", mix " << mix;
  return text.str();
}

std::uint64_t cost_of(FarPtr dest, FarPtr src, std::uint32_t count) {
  const bool video = dest.segment() == pc::kVideoSegment || src.segment() == pc::kVideoSegment;
  return count * (video ? pc::cost::kVideoByte : pc::cost::kRamByte);
}

class FastCopy : public MachineTest, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    if (!level_.keep_to(GetParam())) GTEST_SKIP() << "this processor cannot run " << GetParam();
  }

  // One case: the machine's copy and the rule from the same bytes, then every
  // byte of both ranges and their guards compared, and the time charged.
  // Returns false at the first wrong case, after reporting it.
  bool check(FarPtr dest, FarPtr src, std::uint32_t count, Copy kind, int mix) {
    shadow.scramble(src, count, mix);
    shadow.scramble(dest, count, 2);
    shadow.copy(dest, src, count, kind);
    const std::uint64_t before = m.clock.now();
    m.memory.copy(dest, src, count, kind);
    const std::uint64_t charged = m.clock.now() - before;
    for (FarPtr range : {dest, src}) {
      const long at = shadow.first_difference(range, count);
      if (at >= 0) {
        ADD_FAILURE() << describe(dest, src, count, kind, mix) << ": byte " << at - long(kGuard) << " from "
                      << std::hex << range.segment() << ":" << range.offset() << " differs from the byte rule";
        return false;
      }
    }
    if (charged != cost_of(dest, src, count)) {
      ADD_FAILURE() << describe(dest, src, count, kind, mix) << ": charged " << charged << " ns, not "
                    << cost_of(dest, src, count);
      return false;
    }
    return true;
  }

  // The same for `rows` rows `pitch` apart, moved as one block (copy_rows).
  bool check_rows(FarPtr dest, FarPtr src, std::uint32_t pitch, std::uint32_t width, std::uint32_t rows, Copy kind,
                  int mix) {
    for (std::uint32_t k = 0; k < rows; ++k) shadow.scramble(src + k * pitch, width, mix);
    for (std::uint32_t k = 0; k < rows; ++k) shadow.scramble(dest + k * pitch, width, 2);
    for (std::uint32_t k = 0; k < rows; ++k) shadow.copy(dest + k * pitch, src + k * pitch, width, kind);
    m.memory.copy_rows(dest, pitch, src, pitch, width, rows, kind);
    for (std::uint32_t k = 0; k < rows; ++k)
      for (FarPtr range : {dest + k * pitch, src + k * pitch}) {
        const long at = shadow.first_difference(range, width);
        if (at >= 0) {
          ADD_FAILURE() << describe(dest, src, width, kind, mix) << ", row " << k << " of " << rows << ": byte "
                        << at - long(kGuard) << " from " << std::hex << range.segment() << ":" << range.offset()
                        << " differs from the byte rule";
          return false;
        }
      }
    return true;
  }

  Shadow shadow;
  int cases = 0;
  ProcessorLevel level_;
};
MAPWALK_PROCESSOR_LEVELS(FastCopy);

constexpr Copy kKinds[] = {Copy::opaque, Copy::transparent};

TEST_P(FastCopy, separate_ranges_at_every_alignment_match_the_byte_rule) {
  // The source and destination segments in turn: both in main memory, and to
  // and from video memory, which is charged at its own rate.
  const std::pair<std::uint16_t, std::uint16_t> segments[] = {{0x3000, 0x2000}, {0xA000, 0x2000}, {0x2000, 0xA000}};
  for (const auto& [dest_seg, src_seg] : segments)
    for (Copy kind : kKinds)
      for (std::uint32_t count = 0; count <= 80; ++count)
        for (std::uint16_t s = 0; s < 32; ++s)
          for (std::uint16_t d = 0; d < 32; ++d)
            ASSERT_TRUE(check(FarPtr(dest_seg, std::uint16_t(0x100 + d)), FarPtr(src_seg, std::uint16_t(0x100 + s)),
                              count, kind, (s + d + int(count)) % 4));
}

TEST_P(FastCopy, wide_rows_at_every_alignment_match_the_byte_rule) {
  // Rows up to the screen's width and past it, alone and as a block of rows,
  // in steps of up to 64 bytes (as wide as the processor allows): every
  // alignment of either end within such a step.
  const FarPtr dest(0x3000, 0x100), src(0x2000, 0x100);
  for (Copy kind : kKinds)
    for (std::uint32_t width :
         {16u, 20u, 31u, 32u, 33u, 63u, 64u, 65u, 100u, 127u, 128u, 129u, 180u, 200u, 255u, 319u, 320u, 321u})
      for (std::uint16_t s = 0; s < 64; ++s)
        for (std::uint16_t d = 0; d < 64; ++d) {
          const int mix = (s + d + int(width)) % 4;
          ASSERT_TRUE(check(dest + d, src + s, width, kind, mix));
          ASSERT_TRUE(check_rows(dest + d, src + s, 400, width, 3, kind, mix));
        }
}

TEST_P(FastCopy, ranges_that_wrap_their_segment_match_the_byte_rule) {
  // Ranges that start in the last 32 bytes of a segment, from one that does
  // not wrap, to one that does not, and from one that wraps to another.
  for (Copy kind : kKinds)
    for (std::uint32_t count = 0; count <= 80; ++count)
      for (std::uint16_t a = 0; a < 32; ++a)
        for (std::uint16_t b = 0; b < 32; ++b) {
          const std::uint16_t end = std::uint16_t(0xFFE0 + a), start = std::uint16_t(0x40 + b);
          const int mix = (a + b + int(count)) % 4;
          ASSERT_TRUE(check(FarPtr(0x3000, start), FarPtr(0x2000, end), count, kind, mix));
          ASSERT_TRUE(check(FarPtr(0x3000, end), FarPtr(0x2000, start), count, kind, mix));
          ASSERT_TRUE(check(FarPtr(0x3000, end), FarPtr(0x2000, std::uint16_t(0xFFE0 + b)), count, kind, mix));
        }
}

TEST_P(FastCopy, ranges_that_pass_the_end_of_the_megabyte_match_the_byte_rule) {
  // Segment FFFFh reaches 16 bytes short of 1 MiB at offset 0; an 8086 wraps
  // the address to 0 from there.
  for (Copy kind : kKinds)
    for (std::uint32_t count = 0; count <= 80; ++count)
      for (std::uint16_t a = 0; a < 32; ++a) {
        const int mix = (a + int(count)) % 4;
        ASSERT_TRUE(check(FarPtr(0x2000, std::uint16_t(0x100 + a)), FarPtr(0xFFFF, a), count, kind, mix));
        ASSERT_TRUE(check(FarPtr(0xFFFF, a), FarPtr(0x2000, std::uint16_t(0x100 + a)), count, kind, mix));
      }
}

TEST_P(FastCopy, overlapping_ranges_match_the_ascending_byte_order) {
  // Destinations from a little below the source to a little above it, at
  // every alignment: apart, touching, overlapping, the same; also where both
  // wrap the end of the segment.
  for (Copy kind : kKinds)
    for (std::uint32_t count = 0; count <= 80; ++count)
      for (int delta = -int(count) - 2; delta <= int(count) + 2; ++delta)
        for (std::uint16_t base : {std::uint16_t(0x200), std::uint16_t(0xFFD0)})
          for (std::uint16_t a = 0; a < 32; ++a) {
            const FarPtr src(0x2000, std::uint16_t(base + a));
            ASSERT_TRUE(check(src + std::uint32_t(delta), src, count, kind, (a + delta + 99) % 4));
          }
}

TEST_P(FastCopy, fills_at_every_alignment_match_the_byte_rule) {
  for (std::uint16_t segment : {std::uint16_t(0x2000), pc::kVideoSegment, std::uint16_t(0xFFFF)})
    for (std::uint32_t count = 0; count <= 80; ++count)
      for (std::uint16_t base : {std::uint16_t(0x100), std::uint16_t(0xFFE0), std::uint16_t(0)})
        for (std::uint16_t a = 0; a < 32; ++a) {
          const FarPtr dest(segment, std::uint16_t(base + a));
          const std::uint8_t value = std::uint8_t(count * 7 + a);
          shadow.scramble(dest, count, 2);
          shadow.fill(dest, value, count);
          const std::uint64_t before = m.clock.now();
          m.memory.fill(dest, value, count);
          ASSERT_EQ(shadow.first_difference(dest, count), -1)
              << "fill of " << count << " bytes at " << std::hex << segment << ":" << dest.offset();
          ASSERT_EQ(m.clock.now() - before,
                    count * (segment == pc::kVideoSegment ? pc::cost::kVideoByte : pc::cost::kRamByte));
        }
}

// Rows of copies: Memory::copy_rows against one copy() per row, on the same
// bytes, with a host whose service points come every few rows. Both must
// leave the same memory, the same time, the same record of what changed on
// the screen, and meet the same service points at the same times with the
// same bytes in place.
struct RowBlock {
  const char* what;
  FarPtr dest;
  std::uint32_t dest_pitch;
  FarPtr src;
  std::uint32_t src_pitch, width, rows;
};

class RowsHost : public pc::Host {
 public:
  void present(const pc::Screen& screen, std::uint64_t frame) override {
    log << "present " << frame << " area " << screen.changes->area().x << "," << screen.changes->area().y << " "
        << screen.changes->area().width << "x" << screen.changes->area().height << "\n";
  }
  pc::Nanoseconds service(pc::Machine&, pc::Nanoseconds now) override {
    // What the program has moved so far, at this moment.
    std::uint32_t hash = 2166136261u;
    for (std::uint32_t at : watched)
      for (std::uint32_t k = 0; k < 0x10000 && at + k < pc::kMemorySize; ++k)
        hash = (hash ^ pc::Memory::raw()[at + k]) * 16777619u;
    log << "service " << now << " " << hash << "\n";
    return now + 41'000;
  }
  std::vector<std::uint32_t> watched;
  std::ostringstream log;
};

struct RowsOutcome {
  std::vector<std::uint8_t> memory;
  pc::Nanoseconds now;
  std::string log;
  std::vector<std::pair<int, int>> spans;
};

RowsOutcome run_rows(const RowBlock& b, Copy kind, bool as_block) {
  RowsHost host;
  host.watched = {b.dest.linear(), b.src.linear()};
  pc::machine().boot(&host);
  std::uint32_t seed = 77;
  for (std::uint32_t at : host.watched)
    for (std::uint32_t k = 0; k < 0x10000 && at + k < pc::kMemorySize; ++k) {
      seed = seed * 1664525u + 1013904223u;
      pc::Memory::raw()[at + k] = (seed >> 20) % 3 == 0 ? 0 : std::uint8_t(seed >> 24);
    }
  pc::machine().idle_for(3'000'000);  // the first present is behind us
  if (as_block)
    pc::machine().memory.copy_rows(b.dest, b.dest_pitch, b.src, b.src_pitch, b.width, b.rows, kind);
  else
    for (std::uint32_t k = 0; k < b.rows; ++k)
      pc::machine().memory.copy(b.dest + k * b.dest_pitch, b.src + k * b.src_pitch, b.width, kind);
  RowsOutcome out{std::vector<std::uint8_t>(pc::Memory::raw(), pc::Memory::raw() + pc::kMemorySize),
                  pc::machine().clock.now(), host.log.str(), {}};
  for (int y = 0; y < 200; ++y) {
    const pc::ScreenChanges::Span span = pc::machine().screen_changes.row(y);
    out.spans.emplace_back(span.first, span.last);
  }
  pc::machine().boot();
  return out;
}

TEST_P(FastCopy, rows_as_one_block_are_one_copy_per_row_with_the_same_service_points) {
  const FarPtr video(pc::kVideoSegment, 0), buffer(0x3000, 0x10), block(0x5000, 0x7);
  const RowBlock blocks[] = {
      {"the window of a step, buffer to screen", video + (320 * 50 + 70), 320, buffer + (320 * 50 + 75), 320, 180, 100},
      {"a rectangle into a block", block + 3, 200, buffer + (320 * 50 + 70), 320, 200, 100},
      {"a block into a buffer", buffer + (320 * 90 + 150), 320, block + 3, 16, 16, 16},
      {"a block on the screen", video + (320 * 90 + 150), 320, block + 3, 20, 20, 20},
      {"rows that pass the end of the segment", FarPtr(0x3000, 0xF000), 320, block, 40, 40, 30},
      {"source rows that pass the end of the segment", buffer, 320, FarPtr(0x5000, 0xFE00), 60, 50, 12},
      {"within one buffer, shifted by five pixels", buffer + 320 * 10, 320, buffer + (320 * 10 + 5), 320, 180, 40},
      {"each row onto the next row's source", block + 30, 30, block, 30, 30, 20},
      {"from main memory into video memory", FarPtr(0x9F00, 0xF000 - 320 * 5), 320, buffer, 320, 100, 20},
      {"past the end of the screen", video + (320 * 195 + 10), 320, buffer, 320, 50, 20},
      {"onto the screen at another pitch", video + 100, 200, block, 100, 100, 30},
      {"past the end of the megabyte", FarPtr(0xFFFF, 0x100), 64, buffer, 64, 64, 10},
      {"narrow rows", buffer + 321, 320, block, 5, 5, 9},
      {"rows of an odd width", video + 1000, 320, block + 1, 47, 47, 13},
      {"rows wider than the screen", buffer, 400, block, 401, 400, 3},
      {"no rows", video, 320, buffer, 320, 100, 0},
      {"rows of nothing", video, 320, buffer, 320, 0, 10},
  };
  for (const RowBlock& b : blocks)
    for (Copy kind : kKinds) {
      SCOPED_TRACE(std::string(b.what) + (kind == Copy::opaque ? ", opaque" : ", transparent"));
      const RowsOutcome rows = run_rows(b, kind, false), block_copy = run_rows(b, kind, true);
      EXPECT_TRUE(rows.memory == block_copy.memory);
      EXPECT_EQ(rows.now, block_copy.now);
      EXPECT_EQ(rows.log, block_copy.log);
      EXPECT_EQ(rows.spans, block_copy.spans);
    }
}

}  // namespace
