// Image blocks: imagesize256, getimagevirtual, putimage256, getcomposition
// and virtualscreen2 on the emulated PC.
#include <algorithm>
#include <cstring>
#include <vector>

#include "fixture.h"
#include "graphics/graphics.h"
#include "platform/dos.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks that a rectangle copied out of a 320 x 200 buffer into an image block, and from there or
// straight from the buffer onto the screen or into another buffer, arrives byte for byte. The
// fixture fills the buffer with a pattern computed from x and y alone, so a test can work out the
// byte expected at any place without keeping a copy. capture() allocates a block and fills it from
// the buffer; the drawing tests fill their screen or target with EEh first, so that skipped pixels
// can be told from copied zeros.
class ImageBlock : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    setvmode(0x13);
    buffer = dos::farmalloc(64000);
    // A fatal failure in SetUp ends it here and GoogleTest skips the test body, so nothing is
    // written through a null buffer.
    ASSERT_TRUE(buffer);
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) buf(x, y) = pattern(x, y);
  }

  // A picture with a 0 byte every few pixels, so that the copy modes show.
  static std::uint8_t pattern(int x, int y) {
    // v stays below 250, so v + 1 is 1 to 250 and a 0 can only come from the rule on the next
    // line: (6, 9) gives 159 and so 160, while (5, 0) gives 0.
    const int v = (x * 7 + y * 13) % 250;
    return (x + 2 * y) % 5 == 0 ? 0 : std::uint8_t(v + 1);
  }
  std::uint8_t& buf(int x, int y) { return ram[buffer.linear() + std::uint32_t(320 * y + x)]; }
  static std::uint8_t screen(int x, int y) { return pc::Memory::screen()[std::size_t(320 * y + x)]; }
  Bytes block_bytes(FarPtr block, std::size_t size) const {
    return Bytes(ram + block.linear(), ram + block.linear() + size);
  }
  // Matches only the exact start address of a heap block; otherwise the result is 0, which no
  // expected size equals, since a block has at least four bytes.
  std::uint32_t allocated_size(FarPtr block) const {
    for (const auto& b : m.heap.blocks())
      if (b.address == block) return b.size;
    return 0;
  }
  // Allocates and fills a block for the rectangle, as the scene does.
  FarPtr capture(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2) {
    // imagesize256 allocates the block and stores its address here, so it has to run before
    // getimagevirtual, which needs the memory to write into.
    FarPtr block;
    imagesize256(x1, y1, x2, y2, &block);
    getimagevirtual(x1, y1, x2, y2, block, buffer);
    return block;
  }

  std::uint8_t* ram = pc::Memory::raw();
  FarPtr buffer;
};

TEST_F(ImageBlock, header_size_and_pixels_of_captured_rectangles) {
  struct Case {
    std::uint16_t x1, y1, x2, y2;
    std::uint8_t h0, h1, h2;
  };
  // Width less one is split over two bytes, the first holding up to 255 and the second the rest:
  // 257 pixels give 256, stored as 255 and 1, and 320 give 319, stored as 255 and 64. The third
  // byte is the height less one.
  const Case cases[] = {
      {0, 0, 19, 19, 19, 0, 19},       // a tile
      {5, 7, 5, 7, 0, 0, 0},           // one pixel
      {10, 3, 265, 4, 255, 0, 1},      // 256 wide
      {10, 3, 266, 3, 255, 1, 0},      // 257 wide
      {0, 0, 319, 199, 255, 64, 199},  // the whole buffer
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.x1 << "," << c.y1 << ")-(" << c.x2 << "," << c.y2 << ")");
    const int width = c.x2 - c.x1 + 1;
    const int height = c.y2 - c.y1 + 1;
    const FarPtr block = capture(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(allocated_size(block), std::uint32_t(width * height + 3));

    const Bytes got = block_bytes(block, std::size_t(width * height + 3));
    EXPECT_EQ(got[0], c.h0);
    EXPECT_EQ(got[1], c.h1);
    EXPECT_EQ(got[2], c.h2);
    // Rows follow the three header bytes without padding, so pixel (i, k) is at 3 + k * width + i.
    for (int k = 0; k < height; ++k)
      for (int i = 0; i < width; ++i)
        ASSERT_EQ(got[std::size_t(3 + k * width + i)], pattern(c.x1 + i, c.y1 + k)) << "row " << k << " col " << i;
    dos::farfree(block);
  }
}

TEST_F(ImageBlock, imagesize256_writes_nothing_into_the_block) {
  // A released block's bytes stay in memory; a new block in its place must keep them.
  FarPtr first;
  imagesize256(0, 0, 9, 9, &first);
  // 103 bytes are the whole block, 10 x 10 pixels and the header, so a header written too early
  // would show as well.
  std::memset(ram + first.linear(), 0xAB, 103);
  dos::farfree(first);
  FarPtr again;
  imagesize256(9, 9, 0, 0, &again);
  // The byte check below means something only if the heap handed out the same place again.
  ASSERT_EQ(again, first);
  const Bytes got = block_bytes(again, 103);
  EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](std::uint8_t b) { return b == 0xAB; }));
}

TEST_F(ImageBlock, corners_in_any_order_give_the_same_block) {
  const Bytes expected = block_bytes(capture(3, 4, 22, 30), 20 * 27 + 3);
  struct Corners {
    std::uint16_t x1, y1, x2, y2;
  };
  for (const Corners c : {Corners{22, 30, 3, 4}, Corners{22, 4, 3, 30}, Corners{3, 30, 22, 4}}) {
    const FarPtr block = capture(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(allocated_size(block), expected.size());
    EXPECT_EQ(block_bytes(block, expected.size()), expected) << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2;
  }
}

TEST_F(ImageBlock, whole_buffer_block_drawn_opaque_covers_the_whole_screen) {
  const FarPtr block = capture(0, 0, 319, 199);
  fill_box(0, 0, 319, 199, 0xEE);
  putimage256(0, 0, 0, block);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(screen(x, y), pattern(x, y)) << x << "," << y;
}

TEST_F(ImageBlock, putimage256_mode_1_is_transparent_and_every_other_mode_opaque) {
  const FarPtr block = capture(40, 20, 79, 44);  // 40 x 25, with 0 bytes in it
  struct Case {
    std::int16_t mode;
    bool transparent;
  };
  // Mode 257 has 1 as its low byte and is still opaque: putimage256 compares the whole word,
  // unlike getcomposition.
  for (const Case c : {Case{1, true}, Case{0, false}, Case{2, false}, Case{-1, false}, Case{257, false}}) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode);
    fill_box(0, 0, 319, 199, 0xEE);
    putimage256(100, 150, c.mode, block);
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        const bool inside = x >= 100 && x < 140 && y >= 150 && y < 175;
        const std::uint8_t source = inside ? pattern(x - 100 + 40, y - 150 + 20) : 0;
        // The block's first pixel is pattern(40, 20), which is 0 because 40 + 2 * 20 divides by 5;
        // at (100, 150) mode 1 therefore leaves EEh and the other modes write 0.
        const std::uint8_t expected = !inside ? 0xEE : (source == 0 && c.transparent) ? 0xEE : source;
        ASSERT_EQ(screen(x, y), expected) << x << "," << y;
      }
  }
}

TEST_F(ImageBlock, getcomposition_mode_0_is_transparent_and_every_other_low_byte_opaque) {
  const FarPtr block = capture(40, 20, 79, 44);
  const FarPtr target = dos::farmalloc(64000);
  struct Case {
    std::int16_t mode;
    bool transparent;
  };
  // Only the low byte decides here: 256 has low byte 0 and is transparent, 101h has low byte 1 and
  // is opaque. The meaning of 0 and 1 is the reverse of putimage256's.
  for (const Case c : {Case{0, true}, Case{1, false}, Case{2, false}, Case{256, true}, Case{0x101, false}}) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode);
    std::memset(ram + target.linear(), 0xEE, 64000);
    getcomposition(block, 250, 170, target, c.mode);
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        const bool inside = x >= 250 && x < 290 && y >= 170 && y < 195;
        const std::uint8_t source = inside ? pattern(x - 250 + 40, y - 170 + 20) : 0;
        const std::uint8_t expected = !inside ? 0xEE : (source == 0 && c.transparent) ? 0xEE : source;
        ASSERT_EQ(ram[target.linear() + std::uint32_t(320 * y + x)], expected) << x << "," << y;
      }
  }
}

TEST_F(ImageBlock, a_block_wider_than_256_draws_back_at_its_full_width) {
  // The second header byte carries the width above 256.
  const FarPtr block = capture(10, 60, 309, 62);  // 300 x 3
  fill_box(0, 0, 319, 199, 0xEE);
  putimage256(20, 5, 3, block);
  // Rows 4 and 8 lie just above and below the three drawn rows and must still be EEh.
  for (int y = 4; y < 9; ++y)
    for (int x = 0; x < 320; ++x) {
      const bool inside = x >= 20 && x < 320 && y >= 5 && y < 8;
      ASSERT_EQ(screen(x, y), inside ? pattern(x - 20 + 10, y - 5 + 60) : 0xEE) << x << "," << y;
    }
}

TEST_F(ImageBlock, one_pixel_block_draws_one_pixel) {
  const FarPtr block = capture(6, 9, 6, 9);
  // The pixel is 160, neither 0 nor EEh, so the count of 63999 below proves that exactly one
  // screen byte changed.
  ASSERT_NE(pattern(6, 9), 0);
  fill_box(0, 0, 319, 199, 0xEE);
  putimage256(319, 199, 0, block);
  getcomposition(block, 0, 0, buffer, 1);
  EXPECT_EQ(screen(319, 199), pattern(6, 9));
  EXPECT_EQ(buf(0, 0), pattern(6, 9));
  const auto s = pc::Memory::screen();
  EXPECT_EQ(std::count(s.begin(), s.end(), std::uint8_t{0xEE}), 63999);
  EXPECT_EQ(buf(1, 0), pattern(1, 0));
  EXPECT_EQ(buf(0, 1), pattern(0, 1));
}

TEST_F(ImageBlock, virtualscreen2_places_the_rectangle_at_the_destination) {
  struct Case {
    std::uint16_t x1, y1, x2, y2;
    std::int16_t mode;
    bool transparent;
  };
  const Case cases[] = {
      {60, 40, 239, 139, 1, false},  // the scene's view window
      {239, 139, 60, 40, 1, false},  // the same with its corners reversed
      {60, 40, 239, 139, 0, true},
      {60, 40, 239, 139, 256, true},  // only the low byte counts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.x1 << "," << c.y1 << ")-(" << c.x2 << "," << c.y2 << ") mode "
                                    << c.mode);
    fill_box(0, 0, 319, 199, 0xEE);
    virtualscreen2(c.x1, c.y1, c.x2, c.y2, 70, 50, c.mode, buffer);
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        const bool inside = x >= 70 && x <= 249 && y >= 50 && y <= 149;
        const std::uint8_t source = inside ? pattern(x - 70 + 60, y - 50 + 40) : 0;
        const std::uint8_t expected = !inside ? 0xEE : (source == 0 && c.transparent) ? 0xEE : source;
        ASSERT_EQ(screen(x, y), expected) << x << "," << y;
      }
  }
  // The last case was transparent and left EEh at (70, 50), because pattern(60, 40) is 0. This
  // opaque copy must put that 0 there, and the opposite corner shows that the last row and column
  // are included.
  virtualscreen2(60, 40, 239, 139, 70, 50, 1, buffer);
  EXPECT_EQ(screen(70, 50), pattern(60, 40));
  EXPECT_EQ(screen(249, 149), pattern(239, 139));
}

TEST_F(ImageBlock, imagesize256_without_memory_ends_the_program_in_text_mode) {
  // The block needs 100 * 100 + 3 = 10003 bytes, far more than the 1000 still allowed, so the
  // allocation must fail.
  m.heap.set_limit(m.heap.in_use() + 1000);
  FarPtr block;
  const int status = exit_status([&] { imagesize256(0, 0, 99, 99, &block); });
  EXPECT_EQ(status, 255);
  EXPECT_EQ(output, "Not enough memory!\n");
  // SetUp left the machine in mode 13h, so mode 3 shows that the failing call switched back to
  // text before ending.
  EXPECT_EQ(m.vga.mode(), 3);
  EXPECT_FALSE(block);
}

}  // namespace
