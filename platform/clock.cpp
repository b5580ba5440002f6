// The clock's slow paths and the check of its frame arithmetic.
#include "platform/clock.h"

namespace pc {

void Clock::settle_deferred() {
  Deferred* const d = deferred_;
  deferred_ = nullptr;
  due_ = held_due_;
  now_ += d->settle();
}

void Clock::due_reached() {
  settle();
  if (now_ >= due_) on_due_();
}

static_assert(frame_start(1) == 14'268'123, "70.086 Hz frame period");
static_assert(frame_at(frame_start(5)) == 5 && frame_at(frame_start(5) - 1) == 4);
static_assert(frame_start(kPeriodFrames) == kPeriod && frame_at(kPeriod - 1) == kPeriodFrames - 1);
static_assert(kRetraceLength == 63'555);

}  // namespace pc
