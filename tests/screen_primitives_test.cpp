// The mode 13h primitives: fill_box, memtomem, smemtosmem, vertical_retrace,
// setvmode and monitor_onoff, on the emulated PC.
#include <algorithm>
#include <cstring>

#include "fixture.h"
#include "graphics/graphics.h"
#include "platform/dos.h"

namespace {

class ScreenPrimitives : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    setvmode(0x13);
  }
  std::uint8_t pixel(int x, int y) const { return pc::Memory::screen()[320 * y + x]; }
  int count(std::uint8_t colour) const {
    const auto s = pc::Memory::screen();
    return int(std::count(s.begin(), s.end(), colour));
  }
  std::uint8_t* ram = pc::Memory::raw();
};

TEST_F(ScreenPrimitives, fill_box_sorts_its_corners_and_fills_exactly_the_rectangle) {
  struct Case {
    std::uint16_t x1, y1, x2, y2;
  };
  for (const Case c : {Case{5, 8, 10, 20}, Case{10, 20, 5, 8}, Case{10, 8, 5, 20}, Case{5, 20, 10, 8}}) {
    fill_box(0, 0, 319, 199, 0);
    fill_box(c.x1, c.y1, c.x2, c.y2, 7);
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x)
        ASSERT_EQ(pixel(x, y), (x >= 5 && x <= 10 && y >= 8 && y <= 20) ? 7 : 0) << x << "," << y;
  }
}

TEST_F(ScreenPrimitives, fill_box_of_one_corner_changes_one_pixel_and_the_whole_screen_all) {
  fill_box(319, 199, 319, 199, 9);
  EXPECT_EQ(count(9), 1);
  EXPECT_EQ(pixel(319, 199), 9);
  fill_box(0, 0, 319, 199, 4);
  EXPECT_EQ(count(4), 64000);
}

TEST_F(ScreenPrimitives, memtomem_opaque_and_transparent_copies) {
  // Source: 0, 1, 0, 2 ... at 2000:0000; destination prefilled with 9s at 3000:0000.
  for (int k = 0; k < 16; ++k) ram[0x20000 + k] = std::uint8_t(k % 2 ? k : 0);
  struct Case {
    std::uint8_t mode;
    bool transparent;
  };
  for (const Case c : {Case{0, true}, Case{1, false}, Case{2, false}, Case{255, false}}) {
    std::memset(ram + 0x30000, 9, 16);
    memtomem(0x3000, 0, 0x2000, 0, 16, c.mode);
    for (int k = 0; k < 16; ++k) {
      const int expected = (k % 2) ? k : (c.transparent ? 9 : 0);
      EXPECT_EQ(ram[0x30000 + k], expected) << "mode " << int(c.mode) << " byte " << k;
    }
  }
}

TEST_F(ScreenPrimitives, memtomem_of_zero_bytes_and_of_nothing) {
  std::memset(ram + 0x20000, 0, 64);
  std::memset(ram + 0x30000, 5, 64);
  memtomem(0x3000, 0, 0x2000, 0, 64, 0);  // transparent copy of zeros: unchanged
  EXPECT_TRUE(std::all_of(ram + 0x30000, ram + 0x30040, [](std::uint8_t b) { return b == 5; }));
  memtomem(0x3000, 0, 0x2000, 0, 0, 1);  // count 0: nothing
  smemtosmem(dos::MK_FP(0x3000, 0), dos::MK_FP(0x2000, 0), 0);
  EXPECT_TRUE(std::all_of(ram + 0x30000, ram + 0x30040, [](std::uint8_t b) { return b == 5; }));
  memtomem(0x3000, 0, 0x2000, 0, 64, 1);  // opaque copy of zeros: all zero
  EXPECT_TRUE(std::all_of(ram + 0x30000, ram + 0x30040, [](std::uint8_t b) { return b == 0; }));
}

TEST_F(ScreenPrimitives, memtomem_wraps_the_offset_within_its_segment) {
  // Four bytes from offset FFFEh: the last two land at offsets 0 and 1 of the same segment.
  for (int k = 0; k < 4; ++k) ram[0x20000 + k] = std::uint8_t(0x40 + k);
  memtomem(0x3000, 0xFFFE, 0x2000, 0, 4, 1);
  EXPECT_EQ(ram[0x3FFFE], 0x40);
  EXPECT_EQ(ram[0x3FFFF], 0x41);
  EXPECT_EQ(ram[0x30000], 0x42);
  EXPECT_EQ(ram[0x30001], 0x43);
  EXPECT_EQ(ram[0x40000], 0);  // the next segment is untouched
}

TEST_F(ScreenPrimitives, overlapping_moves_follow_the_ascending_byte_order) {
  for (int k = 0; k < 8; ++k) ram[0x20000 + k] = std::uint8_t(k + 1);
  memtomem(0x2000, 1, 0x2000, 0, 7, 1);  // each byte copied on: 1 1 1 1 ...
  for (int k = 0; k < 8; ++k) EXPECT_EQ(ram[0x20000 + k], 1) << k;
}

TEST_F(ScreenPrimitives, uiswap_exchanges) {
  std::uint16_t a = 3, b = 65535;
  uiswap(&a, &b);
  EXPECT_EQ(a, 65535);
  EXPECT_EQ(b, 3);
}

TEST_F(ScreenPrimitives, vertical_retrace_returns_at_the_start_of_the_next_retrace) {
  // Called inside a running retrace, it waits for that one to end and returns at the next.
  const std::uint64_t k = pc::frame_at(m.clock.now()) + 2;
  m.idle_for(pc::frame_start(k) + 10'000 - m.clock.now());
  ASSERT_TRUE(dos::inportb(0x3DA) & 8);
  vertical_retrace();
  EXPECT_GE(m.clock.now(), pc::frame_start(k + 1));
  EXPECT_LT(m.clock.now(), pc::frame_start(k + 1) + 5'000);
  // Called between retraces, it returns at the next one.
  m.idle_for(5'000'000);
  vertical_retrace();
  EXPECT_GE(m.clock.now(), pc::frame_start(k + 2));
  EXPECT_LT(m.clock.now(), pc::frame_start(k + 2) + 5'000);
  EXPECT_TRUE(dos::inportb(0x3DA) & 8);
}

TEST_F(ScreenPrimitives, setvmode_and_monitor_onoff_drive_what_the_monitor_shows) {
  fill_box(0, 0, 10, 10, 3);
  EXPECT_TRUE(m.screen().shown);
  monitor_onoff(1);
  EXPECT_FALSE(m.screen().shown);
  EXPECT_EQ(pixel(5, 5), 3);  // memory keeps its contents while dark
  monitor_onoff(0);
  EXPECT_TRUE(m.screen().shown);
  setvmode(3);
  EXPECT_FALSE(m.screen().shown);
  EXPECT_EQ(m.vga.mode(), 3);
  setvmode(0x13);  // mode 13h clears video memory and loads the standard colours
  EXPECT_EQ(count(0), 64000);
  EXPECT_EQ(m.dac.registers()[15], (std::array<std::uint8_t, 3>{63, 63, 63}));
  EXPECT_EQ(m.dac.registers()[32], (std::array<std::uint8_t, 3>{0, 0, 63}));
}

}  // namespace
