// The machine's clock: emulated time, charged by the operations of the program.
#pragma once

#include <cstdint>

#include "platform/costs.h"

namespace pc {

using cost::Nanoseconds;

// Mode 13h scans 449 lines of 800 dots at 25.175 MHz: 70.086 frames a second.
// Frame k begins, by our convention, with its vertical retrace.
//
// Every 25 175 frames last exactly 359.2 s. The arithmetic takes those whole
// periods out first, so that no product passes 64 bits: it is exact over the
// clock's whole range (2^64 ns, 584 years).
inline constexpr std::uint64_t kPeriodFrames = 25'175;
inline constexpr Nanoseconds kPeriod = 359'200'000'000;

constexpr Nanoseconds frame_start(std::uint64_t k) {
  return k / kPeriodFrames * kPeriod + k % kPeriodFrames * kPeriod / kPeriodFrames;
}
// The frame under way at `t`: the last k with frame_start(k) <= t. Frame r of
// a period starts within its first s + 1 ns exactly when
// r * kPeriod < (s + 1) * kPeriodFrames.
constexpr std::uint64_t frame_at(Nanoseconds t) {
  const Nanoseconds s = t % kPeriod;
  return t / kPeriod * kPeriodFrames + ((s + 1) * kPeriodFrames - 1) / kPeriod;
}
// The retrace pulse lasts two scan lines.
inline constexpr Nanoseconds kRetraceLength = 2 * 800 * 1'000'000'000ULL / 25'175'000ULL;

// Charges that a fast path runs up without touching the clock (the buffered
// fgetc), each of them leaving the clock short of its next service point.
// The clock makes them as one (settle) before it next charges anything, says
// what time it is or takes a new service point, so that every charge and
// every service point comes at the same emulated time as if each had been
// made on its own.
class Deferred {
 public:
  // Returns the charges run up since the deferral began and stops the fast
  // path from running up more: it has to come back to the clock first.
  virtual Nanoseconds settle() = 0;

 protected:
  ~Deferred() = default;
};

class Clock {
 public:
  using DueHandler = void (*)();

  explicit Clock(DueHandler on_due) : on_due_(on_due) {}

  Nanoseconds now() {
    settle();
    return now_;
  }

  // Charges `cost` to the program; runs the machine's service point once the
  // time that the machine asked for has come. Always inlined: it runs on every
  // emulated access, and an out-of-line copy could come from any module,
  // built with other options (the fuzzers count coverage in the library's).
  // While charges are deferred the service point is held at 0, so that the
  // first tick settles them on its slow path.
  [[gnu::always_inline]] void tick(Nanoseconds cost) {
    now_ += cost;
    if (now_ >= due_) [[unlikely]] due_reached();
  }

  void set_due(Nanoseconds due) {
    settle();
    due_ = due;
  }
  Nanoseconds due() {
    settle();
    return due_;
  }
  // Time passes with nothing charged: the machine's program is halted
  // until `to` (Machine::halt).
  void pass_to(Nanoseconds to) {
    settle();
    if (to > now_) now_ = to;
  }
  void reset(Nanoseconds now = 0) {
    settle();
    now_ = now;
    due_ = now;
  }

  // A polled read of the program's, charged inline: one that follows the
  // last with nothing charged between them, before the time from which the
  // machine looks at each (Machine::poll), and reaching no service point.
  // False, and nothing charged, when the machine has to take it.
  [[gnu::always_inline]] bool polled_read() {
    if (now_ != polled_to_ || now_ >= polled_limit_ || now_ + cost::kPolledRead >= due_) return false;
    now_ += cost::kPolledRead;
    polled_to_ = now_;
    return true;
  }
  // The end of the program's last polled read, and where polled_read()
  // stops charging them (the machine's reads of them).
  Nanoseconds polled_to() const { return polled_to_; }
  void set_polled(Nanoseconds to, Nanoseconds limit) {
    polled_to_ = to;
    polled_limit_ = limit;
  }

  // Hands the clock charges to be run up by `d` (see Deferred); those of an
  // earlier deferral are made first.
  void defer(Deferred* d) {
    settle();
    deferred_ = d;
    held_due_ = due_;
    due_ = 0;
  }
  // Makes the deferred charges, if there are any.
  void settle() {
    if (deferred_) [[unlikely]] settle_deferred();
  }
  bool deferring(const Deferred* d) const { return deferred_ == d; }

 private:
  void settle_deferred();
  void due_reached();

  Nanoseconds now_ = 0;
  Nanoseconds due_ = 0;
  Nanoseconds held_due_ = 0;  // the service point while charges are deferred
  Deferred* deferred_ = nullptr;
  Nanoseconds polled_to_ = 0, polled_limit_ = 0;
  DueHandler on_due_;
};

}  // namespace pc
