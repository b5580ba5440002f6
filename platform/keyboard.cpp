#include "platform/keyboard.h"

#include <algorithm>

namespace pc {

void Keyboard::send(ScanKey key, bool make) {
  if (key.extended) queue_.push_back(0xE0);
  queue_.push_back(std::uint8_t(make ? key.make : key.make | 0x80));
}

void Keyboard::press(ScanKey key, Nanoseconds now) {
  if (is_down(key)) return;  // the host's own repeat: the keyboard repeats by itself
  down_.push_back(key);
  // The last key pressed is the one that repeats; Pause never does.
  repeating_ = key != kPause;
  repeat_key_ = key;
  next_repeat_ = now + delay_;
  if (key == kPrintScreen) send({0xE0, 0x2A, 0xE0, 0x37});
  else if (key == kPause && (is_down({0x1D, false}) || is_down({0x1D, true}))) send({0xE0, 0x46, 0xE0, 0xC6});
  else if (key == kPause) send({0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5});
  else send(key, true);
}

void Keyboard::release(ScanKey key, Nanoseconds) {
  const auto it = std::find(down_.begin(), down_.end(), key);
  if (it == down_.end()) return;
  down_.erase(it);
  if (key == kPrintScreen) send({0xE0, 0xB7, 0xE0, 0xAA});
  else if (key != kPause) send(key, false);
  // Only the last key pressed repeats; releasing it ends the repeat even if
  // other keys are still down, as on a real keyboard.
  if (repeating_ && repeat_key_ == key) repeating_ = false;
}

void Keyboard::release_all(Nanoseconds now) {
  while (!down_.empty()) release(down_.back(), now);
}

bool Keyboard::is_down(ScanKey key) const {
  return std::find(down_.begin(), down_.end(), key) != down_.end();
}

// Delay code d gives (d + 1) * 250 ms. Rate code bits 0-2 (A) and 3-4 (B)
// give a period of (8 + A) * 2^B * 4.17 ms: 30 repeats a second at 00h down
// to 2 a second at 1Fh.
void Keyboard::set_typematic(std::uint8_t delay_code, std::uint8_t rate_code) {
  delay_ = Nanoseconds{(delay_code & 3u) + 1} * 250'000'000;
  const unsigned a = rate_code & 7u, b = rate_code >> 3 & 3u;
  period_ = Nanoseconds{(8 + a) << b} * 1'000'000'000 / 240;
}

void Keyboard::run_until(Nanoseconds now) {
  while (repeating_ && next_repeat_ <= now) {
    send(repeat_key_, true);
    next_repeat_ += period_;
  }
}

}  // namespace pc
