// Brightness, grey and the fades of LOADPCX: what reaches the DAC ports, and
// how the fades are paced by the vertical retrace.
#include <algorithm>
#include <array>
#include <vector>

#include "fixture.h"
#include "graphics/graphics.h"
#include "picture/loadpcx.h"
#include "platform/clock.h"
#include "platform/host.h"

namespace {

using Port = std::pair<std::uint16_t, std::uint8_t>;
using Rgb = std::array<std::uint8_t, 3>;

// Tests drive the palette routines directly and read the result in two places: the DAC registers,
// and the recorded port writes, where 0x3C8 takes the index and 0x3C9 the data. Expected values
// come from the master palette in R_, G_ and B_, which the fixture fills and the routines only
// read. The derived fixture adds a host that keeps the DAC of each presented frame, so that a fade
// can be checked step by step against the frame count.
class Effects : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    fill_master();
  }
  // All values fit the DAC's six bits, and the three ramps differ so that swapped components show
  // up: entry 10 is (10, 30, 53). The ramps repeat every 64 entries.
  void fill_master() {
    for (int k = 0; k < 256; ++k) {
      R_[k] = std::uint8_t(k & 63);
      G_[k] = std::uint8_t((k * 3) & 63);
      B_[k] = std::uint8_t(63 - (k & 63));
    }
  }
  Rgb reg(int k) const { return m.dac.registers()[std::size_t(k)]; }
  // Integer division truncates before the mask keeps six bits, so 63 at 50 gives 31.
  bool dac_is_master_at(int factor) const {
    for (int k = 0; k < 256; ++k) {
      const Rgb want{std::uint8_t(R_[k] * factor / 100 & 63), std::uint8_t(G_[k] * factor / 100 & 63),
                     std::uint8_t(B_[k] * factor / 100 & 63)};
      if (reg(k) != want) return false;
    }
    return true;
  }
  std::vector<std::uint8_t> data_writes() const {
    std::vector<std::uint8_t> out;
    for (const auto& [port, value] : m.port_writes)
      if (port == 0x3C9) out.push_back(value);
    return out;
  }
  // brightCtrl and greyCtrl write the index once per call, so this counts palette updates.
  int index_writes() const {
    return int(std::count_if(m.port_writes.begin(), m.port_writes.end(), [](const Port& w) { return w.first == 0x3C8; }));
  }
};

TEST_F(Effects, bright_ctrl_scales_in_signed_16_bits_truncates_and_does_not_clamp) {
  struct Case {
    std::uint8_t component;
    std::int16_t factor;
    std::uint8_t written;  // the low eight bits of the quotient; the DAC keeps six
  };
  // The product wraps as a signed 16-bit number before the division: 255 * 200 = 51000 becomes
  // -14536, then -145, whose low eight bits are 111. Likewise 164 * 200 = 32800 becomes -32736,
  // then -327, giving 185.
  const Case cases[] = {
      {63, 0, 0},     {1, 0, 0},      {63, 1, 0},     {99, 1, 0},     {100, 1, 1},    {63, 99, 62},
      {1, 99, 0},     {63, 100, 63},  {17, 100, 17},  {40, 150, 60},  {50, 150, 75},  {40, 160, 64},
      {63, 200, 126}, {1, -100, 255}, {63, -100, 193}, {255, 200, 111}, {164, 200, 185},
  };
  for (const Case& c : cases) {
    m.dac.reset();
    m.trace_ports(true);
    brightCtrl(0, 1, &c.component, &c.component, &c.component, c.factor);
    EXPECT_EQ(m.port_writes, (std::vector<Port>{{0x3C8, 0}, {0x3C9, c.written}, {0x3C9, c.written}, {0x3C9, c.written}}))
        << int(c.component) << " at " << c.factor;
    // Nothing clamps a large result: 40 at 160 writes 64, which the DAC shows as 0.
    const auto shown = std::uint8_t(c.written & 63);
    EXPECT_EQ(reg(0), (Rgb{shown, shown, shown})) << int(c.component) << " at " << c.factor;
  }
}

TEST_F(Effects, bright_ctrl_sets_registers_from_the_first_one_on) {
  // The filler value 9 makes a write outside registers 10 and 11 visible in their neighbours.
  for (int k = 0; k < 256; ++k) m.dac.set(std::uint8_t(k), 9, 9, 9);
  const std::uint8_t r[] = {1, 2}, g[] = {3, 4}, b[] = {5, 6};
  m.trace_ports(true);
  brightCtrl(10, 2, r, g, b, 100);
  // One index write is enough for both entries, because the DAC moves to the next register after
  // three data bytes.
  EXPECT_EQ(index_writes(), 1);
  EXPECT_EQ(reg(9), (Rgb{9, 9, 9}));
  EXPECT_EQ(reg(10), (Rgb{1, 3, 5}));
  EXPECT_EQ(reg(11), (Rgb{2, 4, 6}));
  EXPECT_EQ(reg(12), (Rgb{9, 9, 9}));
  EXPECT_EQ(r[0], 1);
}

TEST_F(Effects, a_count_of_zero_or_below_writes_only_the_index) {
  for (const std::int16_t n : {0, -1, -300}) {
    m.trace_ports(true);
    brightCtrl(17, n, R_, G_, B_, 100);
    EXPECT_EQ(m.port_writes, (std::vector<Port>{{0x3C8, 17}})) << n;
    m.trace_ports(true);
    greyCtrl(17, n, R_, G_, B_, 100);
    EXPECT_EQ(m.port_writes, (std::vector<Port>{{0x3C8, 17}})) << n;
  }
}

TEST_F(Effects, bright_ctrl_of_the_master_palette_at_100_and_0) {
  m.trace_ports(true);
  brightCtrl(0, 256, R_, G_, B_, 100);
  EXPECT_EQ(index_writes(), 1);
  EXPECT_TRUE(dac_is_master_at(100));
  m.trace_ports(true);
  brightCtrl(0, 256, R_, G_, B_, 0);
  EXPECT_EQ(data_writes(), std::vector<std::uint8_t>(768, 0));
  EXPECT_EQ(R_[5], 5);  // the references stay as they are
}

TEST_F(Effects, grey_ctrl_weights_and_truncation) {
  struct Case {
    std::uint8_t r, g, b;
    std::int16_t factor;
    std::uint8_t grey;
  };
  // Pure red, green and blue give 18, 31 and 12, which add up to 61, yet white gives 63: the
  // weighted parts are summed before the division truncates.
  const Case cases[] = {
      {63, 63, 63, 100, 63}, {63, 0, 0, 100, 18},  {0, 63, 0, 100, 31},   {0, 0, 63, 100, 12},
      {1, 1, 0, 100, 0},     {63, 63, 63, 50, 31}, {63, 63, 63, 200, 126}, {255, 255, 255, 200, 111},
  };
  for (const Case& c : cases) {
    m.trace_ports(true);
    greyCtrl(3, 1, &c.r, &c.g, &c.b, c.factor);
    EXPECT_EQ(m.port_writes, (std::vector<Port>{{0x3C8, 3}, {0x3C9, c.grey}, {0x3C9, c.grey}, {0x3C9, c.grey}}))
        << int(c.r) << "," << int(c.g) << "," << int(c.b) << " at " << c.factor;
  }
}

// Records the DAC as the monitor receives it at the start of every frame.
class FrameRecorder : public pc::Host {
 public:
  struct Frame {
    std::uint64_t number;
    pc::DacTable dac;
  };
  void present(const pc::Screen& screen, std::uint64_t frame) override { frames.push_back({frame, screen.dac}); }
  // The returned time is the next service point; the largest value puts it out of reach, leaving
  // only the frames to record.
  pc::Nanoseconds service(pc::Machine&, pc::Nanoseconds) override { return ~pc::Nanoseconds{0}; }
  std::vector<Frame> frames;
};

class Fades : public Effects {
 protected:
  // The second boot attaches the recorder, and the palette is filled again after it. Frames
  // presented during the idle time are dropped, so the first one kept is start_frame + 1.
  void SetUp() override {
    Effects::SetUp();
    m.boot(&recorder);
    fill_master();
    m.idle_for(5'000'000);  // start in the middle of a frame
    start_frame = pc::frame_at(m.clock.now());
    recorder.frames.clear();
  }
  // The machine outlives the fixture, so it is booted without the recorder before that member is
  // destroyed.
  void TearDown() override {
    m.boot();
    Effects::TearDown();
  }

  // The frames from start_frame + 1 on show the master palette at these
  // factors, one frame each, none skipped.
  void expect_frames_show(const std::vector<int>& factors) const {
    // The sizes must agree before the loop indexes the frames. A failed ASSERT leaves only this
    // helper; the calling test goes on.
    ASSERT_EQ(recorder.frames.size(), factors.size());
    for (std::size_t j = 0; j < factors.size(); ++j) {
      const auto& f = recorder.frames[j];
      ASSERT_EQ(f.number, start_frame + 1 + j);
      for (int k = 0; k < 256; ++k) {
        const int factor = factors[j];
        // No six-bit mask is needed here, since factors from 0 to 100 keep each component at 63 or
        // below.
        ASSERT_EQ(f.dac[std::size_t(k)], (Rgb{std::uint8_t(R_[k] * factor / 100), std::uint8_t(G_[k] * factor / 100),
                                               std::uint8_t(B_[k] * factor / 100)}))
            << "frame " << j << " register " << k;
      }
    }
  }

  FrameRecorder recorder;
  std::uint64_t start_frame = 0;
};

TEST_F(Fades, fade_in_shows_one_step_per_frame_from_black_to_the_master_palette) {
  m.trace_ports(true);
  Fade_In();
  EXPECT_EQ(index_writes(), 102);  // 101 steps and the closing write
  EXPECT_EQ(data_writes().size(), 102u * 768);

  // Step i is written just after the retrace that starts frame start + i
  // (step 0 at once), so frame start + 1 + i shows it.
  std::vector<int> want;
  for (int i = 0; i <= 100; ++i) want.push_back(i);
  expect_frames_show(want);

  // The closing write follows the 101st retrace wait, within that frame.
  EXPECT_EQ(pc::frame_at(m.clock.now()), start_frame + 101);
  EXPECT_TRUE(dac_is_master_at(100));
}

TEST_F(Fades, fade_out_shows_one_step_per_frame_down_to_black_and_keeps_the_master_palette) {
  // Done before tracing starts, so this update is not among the 102 counted below.
  brightCtrl(0, 256, R_, G_, B_, 100);
  m.trace_ports(true);
  Fade_Out();
  EXPECT_EQ(index_writes(), 102);

  std::vector<int> want;
  for (int i = 100; i >= 0; --i) want.push_back(i);
  expect_frames_show(want);
  EXPECT_EQ(pc::frame_at(m.clock.now()), start_frame + 101);
  for (int k = 0; k < 256; ++k) ASSERT_EQ(reg(k), (Rgb{0, 0, 0})) << k;
  EXPECT_EQ(R_[10], 10);
  EXPECT_EQ(B_[10], 53);
}

TEST_F(Fades, fade_out_then_fade_in_brings_the_master_palette_back) {
  Fade_Out();
  Fade_In();
  EXPECT_TRUE(dac_is_master_at(100));
  // Each fade waits for 101 retraces, and the second starts in the frame where the first ended.
  EXPECT_EQ(pc::frame_at(m.clock.now()), start_frame + 202);
}

}  // namespace
