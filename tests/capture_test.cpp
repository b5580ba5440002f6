// The frame conversion that every host shares: the DAC's 6-bit colours
// widened to 32-bit pixels, on every processor level this processor can run.
#include <gtest/gtest.h>

#include <vector>

#include "platform/host/capture.h"
#include "tests/processor_levels.h"

namespace {

// The parameter is the name of a processor level. A level that keep_to turns down skips the test
// before its body runs, so it counts as neither passed nor failed.
class DacConversion : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (!level_.keep_to(GetParam())) GTEST_SKIP() << "this processor cannot run " << GetParam();
  }
  ProcessorLevel level_;
};
MAPWALK_PROCESSOR_LEVELS(DacConversion);

TEST(DacColour, six_bit_components_widen_to_the_full_eight_bit_range) {
  struct Case {
    std::uint8_t dac, rgb;
  };
  // The values follow v * 4 + v / 16: 16 gives 64 + 1 = 65 and 63 gives 252 + 3 = 255, so full
  // brightness comes out as 255 and not 252.
  const Case cases[] = {{0, 0}, {1, 4}, {16, 65}, {31, 125}, {32, 130}, {62, 251}, {63, 255}};
  for (const Case& c : cases) EXPECT_EQ(pc::host::widen6(c.dac), c.rgb) << int(c.dac);
  // The bits above the sixth are not part of the component.
  EXPECT_EQ(pc::host::widen6(0x40 | 21), pc::host::widen6(21));
  // Strictly rising means that no two of the 64 levels fall together after widening.
  for (int v = 1; v < 64; ++v) EXPECT_GT(pc::host::widen6(std::uint8_t(v)), pc::host::widen6(std::uint8_t(v - 1)));
}

TEST(DacColour, the_frame_shows_each_pixel_through_its_register_and_black_while_dark) {
  std::vector<std::uint8_t> pixels(pc::kScreenBytes, 0);
  pixels[0] = 7;
  // The last pixel of the 320 by 200 screen, index 63999, so both ends of the frame are looked at.
  pixels[320 * 199 + 319] = 255;
  pc::DacTable dac{};
  dac[7] = {63, 0, 32};
  dac[255] = {1, 2, 3};
  const std::span<const std::uint8_t, pc::kScreenBytes> span(pixels.data(), pc::kScreenBytes);
  std::vector<std::uint32_t> argb(pc::kScreenBytes);
  const std::span<std::uint32_t, pc::kScreenBytes> out(argb.data(), pc::kScreenBytes);

  pc::host::to_argb({span, dac, true}, out);
  // Register 7 holds {63, 0, 32}, which widens to 255, 0 and 130 (0x82) under an opaque alpha.
  EXPECT_EQ(argb[0], 0xFFFF0082u);
  EXPECT_EQ(argb[1], 0xFF000000u);  // register 0 is black
  EXPECT_EQ(argb[320 * 199 + 319], 0xFF04080Cu);

  // The same buffer still holds the colours from above, so a dark screen has to write black over
  // them, not leave the pixels alone.
  pc::host::to_argb({span, dac, false}, out);
  for (std::uint32_t v : argb) ASSERT_EQ(v, 0xFF000000u);
}

TEST_P(DacConversion, every_pixel_of_a_busy_frame_is_its_register_widened) {
  // The conversion works eight pixels at a time; each must still be its own lookup.
  std::vector<std::uint8_t> pixels(pc::kScreenBytes);
  // Neighbours differ by 7, or by 8 across a row's end, so any eight in a row have different low
  // six bits and a lookup landing in the wrong place shows.
  for (std::uint32_t i = 0; i < pc::kScreenBytes; ++i) pixels[i] = std::uint8_t(i * 7 + i / 320);
  pc::DacTable dac{};
  // All 256 registers differ, and red and blue add up to 63, so they are never equal and swapping
  // them shows. Register 200 is {8, 50, 55}.
  for (int k = 0; k < 256; ++k) dac[k] = {std::uint8_t(k & 63), std::uint8_t((k >> 2) & 63), std::uint8_t(63 - (k & 63))};
  std::vector<std::uint32_t> argb(pc::kScreenBytes);
  pc::host::to_argb({std::span<const std::uint8_t, pc::kScreenBytes>(pixels.data(), pc::kScreenBytes), dac, true},
                    std::span<std::uint32_t, pc::kScreenBytes>(argb.data(), pc::kScreenBytes));
  for (std::uint32_t i = 0; i < pc::kScreenBytes; ++i) {
    const auto& c = dac[pixels[i]];
    const std::uint32_t expected = 0xFF000000u | std::uint32_t{pc::host::widen6(c[0])} << 16 |
                                   std::uint32_t{pc::host::widen6(c[1])} << 8 | pc::host::widen6(c[2]);
    ASSERT_EQ(argb[i], expected) << "pixel " << i;
  }
}

TEST_P(DacConversion, a_run_of_any_length_and_place_converts_its_pixels_and_nothing_beside_them) {
  // The conversion takes many pixels a step and the last ones under a mask or
  // one by one: every length, at every offset within a step, both orders.
  std::vector<std::uint8_t> pixels(pc::kScreenBytes);
  for (std::uint32_t i = 0; i < pc::kScreenBytes; ++i) pixels[i] = std::uint8_t(i * 13 + i / 7);
  pc::DacTable dac{};
  for (int k = 0; k < 256; ++k)
    dac[k] = {std::uint8_t(63 - (k & 63)), std::uint8_t(k >> 2), std::uint8_t((k * 5) & 63)};
  const pc::Screen screen{std::span<const std::uint8_t, pc::kScreenBytes>(pixels.data(), pc::kScreenBytes), dac, true};
  // Its top byte is 0x12 where a converted pixel has 0xFF, so the two can't be confused.
  constexpr std::uint32_t kUntouched = 0x12345678u;
  std::vector<std::uint32_t> frame(pc::kScreenBytes, kUntouched);
  const std::span<std::uint32_t, pc::kScreenBytes> out(frame.data(), pc::kScreenBytes);
  for (const pc::host::PixelOrder order : {pc::host::PixelOrder::argb, pc::host::PixelOrder::abgr}) {
    for (std::uint32_t length = 1; length <= 200; ++length) {
      for (std::uint32_t column = 0; column < 64; ++column) {
        // Column plus length is at most 63 + 200, under 320, so a run stays in one row and its
        // area is one pixel high. Length 5 at column 3 starts at 1603 and gives {3, 5, 5, 1}.
        const std::uint32_t at = 320 * (length % 200) + column;
        pc::ScreenChanges changes;
        changes.clear();
        changes.note_written(at, length);
        ASSERT_EQ(pc::host::update_frame(screen, changes, out, order),
                  (pc::Area{int(column), int(length % 200), int(length), 1}));
        const std::uint32_t end = std::min(at + length + 80, pc::kScreenBytes);
        // The check reaches 80 pixels to either side, cut at the frame's ends. Without the min, a
        // start below 80 would wrap round, being unsigned.
        for (std::uint32_t i = at - std::min(at, 80u); i < end; ++i) {
          const auto& c = dac[pixels[i]];
          const std::uint32_t r = pc::host::widen6(c[0]), g = pc::host::widen6(c[1]), b = pc::host::widen6(c[2]);
          const std::uint32_t want = order == pc::host::PixelOrder::argb ? 0xFF000000u | r << 16 | g << 8 | b
                                                                         : 0xFF000000u | b << 16 | g << 8 | r;
          ASSERT_EQ(frame[i], i >= at && i < at + length ? want : kUntouched)
              << "pixel " << i << " of a run of " << length << " from " << at;
        }
        // Puts back only the run, as the pixels beside it were just found untouched. Left
        // converted, it would fail the next column's check.
        std::fill(frame.begin() + at, frame.begin() + at + length, kUntouched);
      }
    }
  }
}

}  // namespace
