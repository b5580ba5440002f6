// The page host: the machine in a web page. In real time it is paced by the
// browser's animation frames, its picture goes into a canvas, and the page's
// keys, touch pad and gamepads are its keyboard; for a key script it runs
// headless in virtual time and only hands the browser control now and then.
//
// The browser gets control back at the machine's own service points: the
// program runs as it does natively, and a wait for the host clock suspends
// it (Asyncify) until the next animation frame, or while the picture stands
// still until a short timer or a key of the page wakes it.
#pragma once

#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "platform/host.h"
#include "platform/host/pad_keys.h"

namespace pc::host {

// The frame last presented, drawn into the page's canvas when it is new.
class PageFrame {
 public:
  // Brings the picture kept up to date with what changed; true if anything did.
  bool take(const Screen& screen);
  // Puts what changed in the picture kept since it was last drawn into the
  // canvas: the smallest rectangle that holds it, nothing if nothing did.
  void draw();

 private:
  bool have_ = false;
  Area changed_;  // since the last draw
  std::vector<std::uint32_t> rgba_ = std::vector<std::uint32_t>(kScreenBytes);
};

class PageHost : public Host {
 public:
  // Emulated time between two looks at whether the page has switched the machine off.
  static constexpr Nanoseconds kServiceInterval = 1'000'000;
  // However far behind the host clock the machine is, the page gets control
  // back after this much host time.
  static constexpr Nanoseconds kLongestRun = 50'000'000;
  // A picture that has not changed for this long (host time) needs no
  // animation frames: the machine then waits in steps of kStillStepMs, and a
  // key of the page wakes it at once.
  static constexpr Nanoseconds kStill = 500'000'000;
  static constexpr int kStillStepMs = 50;
  // The status of a run that the page ended to start again.
  static constexpr int kStopped = 0;

  void present(const Screen& screen, std::uint64_t frame) override;
  Nanoseconds service(Machine& machine, Nanoseconds now) override;
  double real_time_speed() const override { return 1; }
  Nanoseconds host_clock() const override;
  void wait(Nanoseconds duration) override;

  // A key of the page's keyboard or touch pad, by its KeyboardEvent.code;
  // false for keys the PC keyboard does not have.
  bool key(std::string_view code, bool down);
  // The controls of the gamepad at `index` of the Gamepad API now, and a
  // gamepad unplugged, which lets go of what it held; true if the keys that
  // the PC keyboard holds changed.
  bool pad(int index, const PadState& state);
  bool pad_gone(int index);
  // Lets go of every key and control held (the page lost the focus).
  void release_all();
  // Switches the machine off at its next service point.
  void stop() { stopping_ = true; }

 private:
  // Draws the picture if new and lets the page run: until the next animation
  // frame, or while the picture stands still for kStillStepMs.
  void give_way();
  // Hands the PC keyboard what changed in the keys that the page's keys and
  // gamepads hold; true if anything did.
  bool update_keys();

  PageFrame frame_;
  Machine* machine_ = nullptr;
  std::vector<ScanKey> keys_down_;  // the page's keys held
  std::map<int, PadState> pads_;    // by the Gamepad API's index
  std::vector<ScanKey> held_;       // what the PC keyboard has been given of both
  bool stopping_ = false;
  Nanoseconds last_yield_ = 0;   // host clock
  Nanoseconds last_change_ = 0;  // host clock when the picture last changed
};

// The host clock: the page's performance.now(), in nanoseconds.
Nanoseconds page_clock();

}  // namespace pc::host
