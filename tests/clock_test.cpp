// The machine's clock over its whole range: the frame arithmetic against
// exact 128-bit arithmetic, and a machine switched on late that still shows
// its frames, ends a retrace wait within a frame and repeats a held key at the
// typematic rate.
#include <limits>
#include <utility>
#include <vector>

#include "fixture.h"
#include "graphics/graphics.h"
#include "keyboard/v256key.h"
#include "platform/dos.h"

namespace {

using pc::Nanoseconds;

constexpr Nanoseconds kEnd = std::numeric_limits<Nanoseconds>::max();

// (Where the compiler has 128-bit integers: not on 32-bit processors, whose
// builds run the same 64-bit arithmetic as the others.)
#if defined(__SIZEOF_INT128__)
__extension__ typedef unsigned __int128 Exact;

// Frame k begins after k frames of 449 lines of 800 dots at 25 175 000 dots a second.
Exact exact_start(Exact k) { return k * 449 * 800 * 1'000'000'000 / 25'175'000; }
Exact exact_frame(Exact t) {
  Exact k = t * 25'175'000 / (Exact{449} * 800 * 1'000'000'000);
  while (exact_start(k + 1) <= t) ++k;
  while (exact_start(k) > t) --k;
  return k;
}

TEST(FrameArithmetic, agrees_with_exact_arithmetic_over_the_whole_clock) {
  struct Around {
    const char* what;
    Nanoseconds t;
  };
  const Around cases[] = {
      {"the start", 0},
      {"the point where 64-bit products wrapped", Nanoseconds((Exact{1} << 64) / 25'175)},
      {"2^63 ns", Nanoseconds{1} << 63},
      {"100 years", 100 * 31'557'600'000'000'000ULL},
      {"the end of the clock", kEnd - 40'000'000},
  };
  for (const Around& c : cases) {
    // Every 997th nanosecond of 80 ms around the point.
    const Nanoseconds from = c.t < 40'000'000 ? 0 : c.t - 40'000'000;
    for (Nanoseconds t = from; t <= c.t + 40'000'000 - 997; t += 997)
      ASSERT_EQ(pc::frame_at(t), exact_frame(t)) << c.what << ", t = " << t;
    // The frames there: where each starts, and the nanoseconds either side.
    const std::uint64_t k0 = pc::frame_at(c.t);
    for (std::uint64_t k = k0 < 3 ? 1 : k0 - 3; k <= k0 + 3 && exact_start(k) <= kEnd; ++k) {
      ASSERT_EQ(pc::frame_start(k), exact_start(k)) << c.what << ", k = " << k;
      EXPECT_EQ(pc::frame_at(pc::frame_start(k)), k) << c.what;
      EXPECT_EQ(pc::frame_at(pc::frame_start(k) - 1), k - 1) << c.what;
    }
  }
  EXPECT_EQ(pc::frame_at(kEnd), exact_frame(kEnd));
  EXPECT_EQ(pc::frame_start(pc::frame_at(kEnd)), exact_start(exact_frame(kEnd)));
  // And a spread over the whole range.
  for (Nanoseconds i = 1, t = 0; i <= 200'000; ++i) {
    t += 0x9E37'79B9'7F4A'7C15ULL;  // wraps round, visiting every part of the range
    ASSERT_EQ(pc::frame_at(t), exact_frame(t)) << t;
    ASSERT_EQ(pc::frame_start(pc::frame_at(t)), exact_start(exact_frame(t))) << t;
  }
}
#endif

// A host that notes each frame it is shown and when.
struct FrameLog : pc::Host {
  void present(const pc::Screen&, std::uint64_t frame) override {
    shown.emplace_back(frame, pc::machine().clock.now());
  }
  Nanoseconds service(pc::Machine&, Nanoseconds) override { return kEnd; }
  std::vector<std::pair<std::uint64_t, Nanoseconds>> shown;
};

class LateMachine : public MachineTest {};

TEST_F(LateMachine, shows_every_frame_at_its_retrace) {
  for (const LateStart& late : kLateStarts) {
    FrameLog host;
    m.boot(&host, late.power_on);
    m.idle_for(2'000'000'000);
    // From the frame under way at the first millisecond's end to the last one.
    ASSERT_FALSE(host.shown.empty()) << late.what;
    const std::uint64_t first = host.shown.front().first, last = pc::frame_at(m.clock.now());
    EXPECT_EQ(first, pc::frame_at(late.power_on + 1'000'000)) << late.what;
    ASSERT_EQ(host.shown.size(), last - first + 1) << late.what;
    EXPECT_GE(host.shown.size(), 140u) << late.what;  // 70.086 a second
    for (std::size_t i = 0; i < host.shown.size(); ++i) {
      const auto [frame, at] = host.shown[i];
      ASSERT_EQ(frame, first + i) << late.what;
      if (i == 0) continue;  // shown when the machine first looked
      EXPECT_GE(at, pc::frame_start(frame)) << late.what << ", frame " << frame;
      EXPECT_LT(at, pc::frame_start(frame) + 1'000'000) << late.what << ", frame " << frame;
    }
  }
}

TEST_F(LateMachine, vertical_retrace_returns_at_the_next_retrace_within_a_frame) {
  for (const LateStart& late : kLateStarts) {
    m.boot(nullptr, late.power_on);
    for (int call = 0; call < 200; ++call) {  // nearly three seconds of frames
      const Nanoseconds called = m.clock.now();
      vertical_retrace();
      const Nanoseconds now = m.clock.now();
      const Nanoseconds started = pc::frame_start(pc::frame_at(now));
      ASSERT_GT(started, called) << late.what << ": the retrace under way at the call does not count";
      ASSERT_LT(now - started, 5'000u) << late.what << ", call " << call;
      ASSERT_LE(now - called, pc::frame_start(1) + 5'000) << late.what << ", call " << call;
    }
  }
}

std::vector<std::pair<Nanoseconds, std::uint8_t>>* received;

// Interrupt 9 that notes each byte and when it came.
void note_byte() {
  received->emplace_back(pc::machine().clock.now(), dos::inportb(0x60));
  dos::outportb(0x20, 0x20);
}

TEST_F(LateMachine, a_held_key_repeats_at_the_typematic_rate) {
  for (const LateStart& late : kLateStarts) {
    std::vector<std::pair<Nanoseconds, std::uint8_t>> bytes;
    received = &bytes;
    m.boot(nullptr, late.power_on);
    setkeyint();  // 250 ms, then 2 a second
    dos::setvect(9, note_byte);
    const Nanoseconds pressed = m.clock.now();
    m.keyboard.press({0x4D, true}, pressed);  // the grey Right
    m.service();
    m.idle_for(2'100'000'000);
    // The press, then repeats 250, 750, 1250 and 1750 ms after it.
    const Nanoseconds due[] = {0, 250'000'000, 750'000'000, 1'250'000'000, 1'750'000'000};
    ASSERT_EQ(bytes.size(), 2 * std::size(due)) << late.what;
    for (std::size_t i = 0; i < std::size(due); ++i) {
      EXPECT_EQ(bytes[2 * i].second, 0xE0) << late.what;
      EXPECT_EQ(bytes[2 * i + 1].second, 0x4D) << late.what;
      const Nanoseconds after = bytes[2 * i].first - pressed;
      EXPECT_GE(after, due[i]) << late.what << ", make " << i;
      EXPECT_LT(after, due[i] + 1'000'000) << late.what << ", make " << i;
    }
  }
  received = nullptr;
}

}  // namespace
