// The keyboard and its controller: keys become scan-code set 1 bytes at port 60h.
//
//   60h  read   the last byte the keyboard sent (it stays there until the next)
//
// Each byte raises IRQ 1. The controller hands over the next byte only when
// the interrupt controller has been told that the previous one was handled,
// so a key's bytes arrive one interrupt each.
//
// The extended keys of an enhanced keyboard send E0h before their code. Two
// keys send more:
//   Print Screen  pressed E0 2A E0 37, released E0 B7 E0 AA (a left Shift
//                 made and broken around E0 37); its repeats are E0 37
//   Pause         pressed E1 1D 45 E1 9D C5, released nothing, no repeats;
//                 with a Ctrl key down (Break) E0 46 E0 C6 instead
// The last key pressed repeats its make code while held, after the typematic
// delay and at the typematic rate that INT 16h AH=03h set.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>

#include "platform/clock.h"
#include "platform/scan_key.h"

namespace pc {

class Keyboard {
 public:
  static constexpr Nanoseconds kNever = ~Nanoseconds{0};

  void press(ScanKey key, Nanoseconds now);
  void release(ScanKey key, Nanoseconds now);
  // Releases every key that is down (the host lost the keyboard focus).
  void release_all(Nanoseconds now);
  bool is_down(ScanKey key) const;

  // INT 16h AH=03h AL=05h: BH = delay code 0..3, BL = rate code 0..1Fh.
  void set_typematic(std::uint8_t delay_code, std::uint8_t rate_code);
  Nanoseconds typematic_delay() const { return delay_; }
  Nanoseconds typematic_period() const { return period_; }

  // Sends the repeats that are due by `now`.
  void run_until(Nanoseconds now);
  Nanoseconds next_repeat() const { return repeating_ ? next_repeat_ : kNever; }

  // Controller side.
  bool has_bytes() const { return !queue_.empty(); }
  void latch_next() {
    data_ = queue_.front();
    queue_.pop_front();
  }
  std::uint8_t read_60() const { return data_; }

  void reset() { *this = Keyboard{}; }

 private:
  void send(ScanKey key, bool make);
  void send(std::initializer_list<std::uint8_t> bytes) { queue_.insert(queue_.end(), bytes); }

  std::deque<std::uint8_t> queue_;
  std::uint8_t data_ = 0;
  std::deque<ScanKey> down_;  // keys held, in the order pressed
  bool repeating_ = false;
  ScanKey repeat_key_;
  Nanoseconds next_repeat_ = 0;
  // The power-on setting: 500 ms, then 10.9 repeats a second.
  Nanoseconds delay_ = 500'000'000;
  Nanoseconds period_ = 91'666'667;
};

}  // namespace pc
