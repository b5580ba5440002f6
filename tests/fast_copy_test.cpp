// The machine's fast moves and fills against the plain rule they stand for:
// bytes handled one at a time in ascending order, offsets wrapping within
// their segments, a transparent copy storing only the source bytes that are
// not 0. Tables of lengths 0 to 80 at every offset within 32, ranges apart,
// ranges that wrap their segment or the 1 MiB end, and ranges that overlap.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixture.h"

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

class FastCopy : public MachineTest {
 protected:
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

  Shadow shadow;
  int cases = 0;
};

constexpr Copy kKinds[] = {Copy::opaque, Copy::transparent};

TEST_F(FastCopy, separate_ranges_at_every_alignment_match_the_byte_rule) {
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

TEST_F(FastCopy, ranges_that_wrap_their_segment_match_the_byte_rule) {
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

TEST_F(FastCopy, ranges_that_pass_the_end_of_the_megabyte_match_the_byte_rule) {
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

TEST_F(FastCopy, overlapping_ranges_match_the_ascending_byte_order) {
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

TEST_F(FastCopy, fills_at_every_alignment_match_the_byte_rule) {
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

}  // namespace
