// The machine's clock: emulated time, charged by the operations of the program.
#pragma once

#include <cstdint>

#include "platform/costs.h"

namespace pc {

using cost::Nanoseconds;

// Mode 13h scans 449 lines of 800 dots at 25.175 MHz: 70.086 frames a second.
// Frame k begins, by our convention, with its vertical retrace.
constexpr Nanoseconds frame_start(std::uint64_t k) {
  return k * 359'200'000'000ULL / 25'175ULL;
}
constexpr std::uint64_t frame_at(Nanoseconds t) {
  std::uint64_t k = t * 25'175ULL / 359'200'000'000ULL;  // may be one too low
  while (frame_start(k + 1) <= t) ++k;
  return k;
}
// The retrace pulse lasts two scan lines.
inline constexpr Nanoseconds kRetraceLength = 2 * 800 * 1'000'000'000ULL / 25'175'000ULL;

class Clock {
 public:
  using DueHandler = void (*)();

  explicit Clock(DueHandler on_due) : on_due_(on_due) {}

  Nanoseconds now() const { return now_; }

  // Charges `cost` to the program; runs the machine's service point once the
  // time that the machine asked for has come. Always inlined: it runs on every
  // emulated access, and an out-of-line copy could come from any module,
  // built with other options (the fuzzers count coverage in the library's).
  [[gnu::always_inline]] void tick(Nanoseconds cost) {
    now_ += cost;
    if (now_ >= due_) [[unlikely]] on_due_();
  }

  void set_due(Nanoseconds due) { due_ = due; }
  Nanoseconds due() const { return due_; }
  void reset() { now_ = 0; due_ = 0; }

 private:
  Nanoseconds now_ = 0;
  Nanoseconds due_ = 0;
  DueHandler on_due_;
};

}  // namespace pc
