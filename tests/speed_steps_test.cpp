// The speed hotkeys' steps.
#include <gtest/gtest.h>

#include "platform/host/speed_steps.h"

namespace {

using pc::host::kSpeedMax;

TEST(SpeedSteps, halving_and_doubling_between_a_sixteenth_and_sixteen_then_max) {
  struct Case {
    double from, slower, faster;
  };
  // kSpeedMax is 0, so it needs cases of its own: halved as a number it would stay 0, yet one step
  // slower must give 16. From 0.001, already under the slowest step, slower leaves the speed alone
  // instead of raising it to 1/16.
  const Case cases[] = {
      {1, 0.5, 2},
      {1.0 / 16, 1.0 / 16, 1.0 / 8},  // the slowest step
      {1.0 / 8, 1.0 / 16, 1.0 / 4},
      {8, 4, 16},
      {16, 8, kSpeedMax},
      {kSpeedMax, 16, kSpeedMax},
      {3, 1.5, 6},
      {12, 6, 16},                    // doubling stops at 16
      {0.1, 1.0 / 16, 0.2},           // halving stops at 1/16
      {1000, 16, kSpeedMax},          // from outside the steps, towards them
      {0.001, 0.001, 0.002},
  };
  for (const Case& c : cases) {
    // Exact comparison of doubles holds here because halving and doubling change only the
    // exponent.
    EXPECT_EQ(pc::host::slower(c.from), c.slower) << c.from;
    EXPECT_EQ(pc::host::faster(c.from), c.faster) << c.from;
  }
}

TEST(SpeedSteps, the_title_shows_fractions_of_two_as_fractions) {
  struct Case {
    double speed;
    const char* text;
  };
  // 0.75 stays decimal because it is not one over a whole number; 1/1000 shows the denominator
  // need not be a power of two.
  const Case cases[] = {{1, "1"}, {0.5, "1/2"}, {1.0 / 16, "1/16"}, {16, "16"},
                        {kSpeedMax, "max"}, {1.5, "1.5"}, {0.75, "0.75"}, {0.001, "1/1000"}};
  for (const Case& c : cases) EXPECT_EQ(pc::host::speed_text(c.speed), c.text) << c.speed;
}

}  // namespace
