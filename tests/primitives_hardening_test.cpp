// The screen and image primitives fed rectangles and counts that run off
// every edge of the screen and off the end of their segments. Whatever they
// are given, they touch emulated memory only (the sanitizer build sees any
// host access), and what they write is what the wrapping rule gives: every
// byte at segment x 16 + (offset mod 65536), that address modulo 1 MiB.
//
// Each case runs the primitive on the machine and the same arithmetic, byte
// by byte, on a copy of the whole memory; the two must be equal everywhere.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fixture.h"
#include "graphics/graphics.h"
#include "picture/loadpcx.h"
#include "platform/dos.h"

namespace {

using pc::FarPtr;

// The whole 1 MiB, addressed as the program addresses it.
class Model {
 public:
  Model() : bytes_(pc::Memory::raw(), pc::Memory::raw() + pc::kMemorySize) {}
  static std::uint32_t linear(std::uint16_t seg, std::uint32_t off) {
    return (std::uint32_t{seg} * 16 + std::uint16_t(off)) & 0xFFFFF;
  }
  std::uint8_t get(std::uint16_t seg, std::uint32_t off) const { return bytes_[linear(seg, off)]; }
  void put(std::uint16_t seg, std::uint32_t off, std::uint8_t v) { bytes_[linear(seg, off)] = v; }

  // memtomem: ascending, byte by byte; mode 0 skips source bytes of 0.
  void move(std::uint16_t ds, std::uint16_t doff, std::uint16_t ss, std::uint16_t soff, std::uint16_t count,
            std::uint8_t mode) {
    for (std::uint32_t k = 0; k < count; ++k) {
      const std::uint8_t b = get(ss, soff + k);
      if (mode != 0 || b != 0) put(ds, doff + k, b);
    }
  }

  // The first byte that differs from the machine's memory, or "".
  std::string difference() const {
    const std::uint8_t* ram = pc::Memory::raw();
    if (std::memcmp(ram, bytes_.data(), pc::kMemorySize) == 0) return "";
    for (std::uint32_t a = 0;; ++a)
      if (ram[a] != bytes_[a]) {
        char text[96];
        std::snprintf(text, sizeof text, "at %05X: machine %02X, rule %02X", a, ram[a], bytes_[a]);
        return text;
      }
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

void sort(std::uint16_t& a, std::uint16_t& b) {
  if (b < a) std::swap(a, b);
}

class PrimitivesOffTheEdges : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    setvmode(0x13);
    // Everything from the heap on carries a pattern with 0 bytes among it, so
    // that copies, transparent ones and stray writes all show.
    std::uint8_t* ram = pc::Memory::raw();
    for (std::uint32_t a = pc::Heap::kBase; a < pc::kMemorySize; ++a)
      ram[a] = a % 5 == 0 ? 0 : std::uint8_t(a * 29 + (a >> 9));
  }
};

constexpr std::uint16_t V = pc::kVideoSegment;

TEST_F(PrimitivesOffTheEdges, memtomem_and_smemtosmem_wrap_within_their_segments) {
  struct Case {
    std::uint16_t ds, doff, ss, soff, count;
    std::uint8_t mode;
  };
  const Case cases[] = {
      {V, 63990, 0x3000, 0, 2000, 1},        // past the last screen row, still in A000h
      {V, 0xFFF0, 0x3000, 0, 0x40, 1},       // off the end of the video segment: back to its start
      {V, 0xFFF0, 0x3000, 0, 0x40, 0},       // the same, transparent
      {0x3000, 0, V, 0xFF80, 0xFFFF, 1},     // the source wraps, nearly a whole segment
      {0x4000, 0xFFFF, 0x5000, 0xFFFF, 0xFFFF, 0},  // both start at the last byte of their segment
      {0x3000, 0x100, 0x3000, 0, 0x8000, 1}, // overlapping upwards: the ascending order repeats
      {0x3000, 0, 0x3000, 0x100, 0x8000, 1}, // overlapping downwards
      {0xF000, 0xFFF8, 0x2000, 0, 0x20, 1},  // the last segment's end wraps to its own start
      {0xFF00, 0x0FF8, 0x2000, 0, 0x0C, 1},  // past 1 MiB: on to the bottom of memory, as with A20 off
      {0x2000, 0, 0xFF00, 0x0FF8, 0x10, 1},  // a source past 1 MiB
      {0x3000, 0, 0x2000, 0, 0, 1},          // nothing
  };
  for (const Case& c : cases) {
    for (const bool by_far_pointer : {false, true}) {
      if (by_far_pointer && c.mode == 0) continue;  // smemtosmem is always opaque
      SetUp();
      Model rule;
      rule.move(c.ds, c.doff, c.ss, c.soff, c.count, c.mode);
      if (by_far_pointer)
        smemtosmem(FarPtr(c.ds, c.doff), FarPtr(c.ss, c.soff), c.count);
      else
        memtomem(c.ds, c.doff, c.ss, c.soff, c.count, c.mode);
      EXPECT_EQ(rule.difference(), "") << (by_far_pointer ? "smemtosmem " : "memtomem ") << std::hex << c.ds << ":"
                                       << c.doff << " <- " << c.ss << ":" << c.soff << " count " << c.count
                                       << " mode " << int(c.mode);
    }
  }
}

TEST_F(PrimitivesOffTheEdges, fill_box_rows_and_columns_beyond_the_screen_wrap_in_video_memory) {
  struct Case {
    std::uint16_t x1, y1, x2, y2;
  };
  const Case cases[] = {
      {300, 10, 400, 20},      // off the right edge: on into the next rows
      {0, 190, 319, 260},      // off the bottom: past 64000, then round to the top
      {319, 199, 0, 0},        // corners in reverse
      {65500, 5, 65535, 7},    // columns at the top of the 16-bit range
      {10, 65530, 20, 65535},  // the last rows of the 16-bit range
      {0, 0, 319, 65535},      // every row there is
      {5, 204, 5, 204},        // one pixel below the screen
  };
  for (const Case& c : cases) {
    SetUp();
    Model rule;
    std::uint16_t x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
    sort(y1, y2);
    sort(x1, x2);
    const auto width = std::uint16_t(x2 - x1 + 1);
    for (std::uint32_t row = y1; row <= y2; ++row)
      for (std::uint32_t k = 0; k < width; ++k) rule.put(V, std::uint16_t(320 * row + x1) + k, 0x5A);
    fill_box(c.x1, c.y1, c.x2, c.y2, 0x5A);
    EXPECT_EQ(rule.difference(), "") << "fill_box(" << c.x1 << ", " << c.y1 << ", " << c.x2 << ", " << c.y2 << ")";
  }
}

// A block's size header for a width and height in the range the format holds.
void put_header(FarPtr block, unsigned width, unsigned height) {
  const unsigned d = width - 1;
  dos::pokeb(block, std::uint8_t(d > 255 ? 255 : d));
  dos::pokeb(block + 1, std::uint8_t(d > 255 ? d - 255 : 0));
  dos::pokeb(block + 2, std::uint8_t(height - 1));
}

TEST_F(PrimitivesOffTheEdges, blocks_drawn_off_the_screen_and_over_segment_ends) {
  struct Case {
    std::uint16_t x, y;
    unsigned width, height;
    FarPtr block;   // where the block lies
    FarPtr buffer;  // the 320-wide buffer getcomposition draws into
    std::int16_t mode;
  };
  const Case cases[] = {
      {300, 10, 50, 4, FarPtr(0x3000, 0), FarPtr(0x5000, 0), 1},           // off the right edge
      {10, 190, 20, 30, FarPtr(0x3000, 0), FarPtr(0x5000, 0), 0},          // off the bottom
      {0, 199, 320, 256, FarPtr(0x3000, 0), FarPtr(0x5000, 0), 1},         // the tallest block, from the last row
      {65535, 65535, 511, 2, FarPtr(0x3000, 0), FarPtr(0x5000, 0), 2},     // at the top of the 16-bit range
      {100, 65400, 7, 200, FarPtr(0x3000, 0), FarPtr(0x5000, 0), 1},       // rows that pass 65535 and end
      {40, 40, 30, 30, FarPtr(0x3000, 0xFE00), FarPtr(0x5000, 0xF000), 0}, // block and buffer over their segments' ends
      {0, 0, 1, 1, FarPtr(0x3000, 0xFFFF), FarPtr(0x5000, 0xFFFF), 1},     // the header itself wraps
      {5, 5, 64, 64, FarPtr(0xFF00, 0x0000), FarPtr(0x6000, 0), 256},      // a block past 1 MiB; mode 256 has low byte 0
  };
  for (const Case& c : cases) {
    for (const bool onto_screen : {true, false}) {
      SetUp();
      put_header(c.block, c.width, c.height);
      Model rule;
      const unsigned width = rule.get(c.block.segment(), c.block.offset()) +
                             rule.get(c.block.segment(), c.block.offset() + 1u) + 1u;
      const auto last_row = std::uint16_t(c.y + rule.get(c.block.segment(), c.block.offset() + 2u));
      std::uint16_t from = 3;
      for (std::uint32_t row = c.y; row <= last_row; ++row) {
        if (onto_screen)  // putimage256: mode 1 transparent, anything else opaque
          rule.move(V, std::uint16_t(320 * row + c.x), c.block.segment(), std::uint16_t(c.block.offset() + from),
                    std::uint16_t(width), c.mode == 1 ? 0 : 1);
        else  // getcomposition: memtomem's sense of the mode's low byte
          rule.move(c.buffer.segment(), std::uint16_t(c.buffer.offset() + 320 * row + c.x), c.block.segment(),
                    std::uint16_t(c.block.offset() + from), std::uint16_t(width), std::uint8_t(c.mode));
        from = std::uint16_t(from + width);
      }
      if (onto_screen)
        putimage256(c.x, c.y, c.mode, c.block);
      else
        getcomposition(c.block, c.x, c.y, c.buffer, c.mode);
      EXPECT_EQ(rule.difference(), "") << (onto_screen ? "putimage256" : "getcomposition") << " at " << c.x << ","
                                       << c.y << " of " << c.width << "x" << c.height << " mode " << c.mode;
    }
  }
}

TEST_F(PrimitivesOffTheEdges, rectangles_captured_and_copied_from_beyond_the_buffer) {
  struct Case {
    std::uint16_t x1, y1, x2, y2, dest_x, dest_y;
    FarPtr buffer, block;
    std::int16_t mode;
  };
  const Case cases[] = {
      {300, 10, 339, 20, 0, 0, FarPtr(0x3000, 0), FarPtr(0x6000, 0), 1},          // off the buffer's right edge
      {0, 195, 19, 215, 300, 190, FarPtr(0x3000, 0), FarPtr(0x6000, 0), 0},       // off its bottom, onto the screen's corner
      {19, 19, 0, 0, 65530, 65530, FarPtr(0x3000, 0xFF00), FarPtr(0x6000, 0xFFF0), 1},  // corners reversed, offsets wrapping
      {0, 0, 600, 3, 10, 10, FarPtr(0x3000, 0), FarPtr(0x6000, 0), 1},            // wider than a block can say
      {10, 65534, 12, 65535, 0, 0, FarPtr(0x3000, 0), FarPtr(0x6000, 0), 1},      // the last two rows of the range
      {0, 0, 319, 199, 0, 0, FarPtr(0xFF00, 0x0800), FarPtr(0x2000, 0), 1},       // a buffer that passes 1 MiB
  };
  for (const Case& c : cases) {
    SetUp();
    Model rule;
    std::uint16_t x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
    sort(y1, y2);
    sort(x1, x2);
    // getimagevirtual: the header, read back for the width, then the rows.
    const auto d = std::uint16_t(x2 - x1);
    rule.put(c.block.segment(), c.block.offset() + 2u, std::uint8_t(y2 - y1));
    rule.put(c.block.segment(), c.block.offset(), std::uint8_t(d > 255 ? 255 : d));
    rule.put(c.block.segment(), c.block.offset() + 1u, std::uint8_t(d > 255 ? d - 255 : 0));
    const unsigned width = rule.get(c.block.segment(), c.block.offset()) +
                           rule.get(c.block.segment(), c.block.offset() + 1u) + 1u;
    std::uint16_t to = 3;
    for (std::uint32_t row = y1; row <= y2; ++row) {
      rule.move(c.block.segment(), std::uint16_t(c.block.offset() + to), c.buffer.segment(),
                std::uint16_t(c.buffer.offset() + std::uint16_t(320 * row + x1)), std::uint16_t(width), 1);
      to = std::uint16_t(to + width);
    }
    getimagevirtual(c.x1, c.y1, c.x2, c.y2, c.block, c.buffer);
    EXPECT_EQ(rule.difference(), "") << "getimagevirtual(" << c.x1 << ", " << c.y1 << ", " << c.x2 << ", " << c.y2
                                     << ")";

    // virtualscreen2 of the same rectangle to (dest_x, dest_y).
    for (std::uint32_t r = y1; r <= y2; ++r)
      rule.move(V, std::uint16_t(320 * (r - y1 + c.dest_y) + c.dest_x), c.buffer.segment(),
                std::uint16_t(c.buffer.offset() + 320 * r + x1), std::uint16_t(x2 - x1 + 1), std::uint8_t(c.mode));
    virtualscreen2(c.x1, c.y1, c.x2, c.y2, c.dest_x, c.dest_y, c.mode, c.buffer);
    EXPECT_EQ(rule.difference(), "") << "virtualscreen2(" << c.x1 << ", " << c.y1 << ", " << c.x2 << ", " << c.y2
                                     << ") to " << c.dest_x << "," << c.dest_y;
  }
}

TEST_F(PrimitivesOffTheEdges, displaypcxbuf_from_a_buffer_that_runs_over_its_segment_end) {
  for (const FarPtr image : {FarPtr(0x3000, 0x8000), FarPtr(0xFF00, 0x0100), FarPtr(0x3000, 0)}) {
    for (const int mode : {0, 1, 512}) {
      SetUp();
      Model rule;
      rule.move(V, 0, image.segment(), image.offset(), 64000, std::uint8_t(mode));
      displaypcxbuf(image, mode);
      EXPECT_EQ(rule.difference(), "") << std::hex << image.segment() << ":" << image.offset() << " mode " << mode;
    }
  }
}

}  // namespace
