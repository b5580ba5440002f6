// The page as the session's frontend: the picture into the page's canvas,
// the page's clock, and turns for the browser. The page's input (keys, touch
// pad, gamepads, focus) reaches the session through the exports of
// page_main.cpp as it comes.
//
// The browser gets control back at the session's sleeps: the program runs
// as it does natively, and a wait for the host clock suspends it (Asyncify)
// until the next animation frame, or while the picture stands still until a
// timer or input of the page wakes it: a short timer while the machine
// keeps pace, one for the whole wait while its program is halted until its
// next interrupt (Machine::halt), which is what an idle walk comes to. A
// machine that never waits (slower than the host clock, --speed max, a key
// script in virtual time) gives the browser a turn every so often all the same.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/host/session.h"

namespace pc::host {

class PageFrontend : public Frontend {
 public:
  // However far behind the host clock the machine is, the page gets control
  // back after this much host time; a key script in virtual time after kScriptSlice.
  static constexpr Nanoseconds kLongestRun = 50'000'000;
  static constexpr Nanoseconds kScriptSlice = 30'000'000;
  // A picture that has not changed for this long (host time) needs no
  // animation frames: the machine then waits in steps of kStillStepMs, and
  // input of the page wakes it at once.
  static constexpr Nanoseconds kStill = 500'000'000;
  static constexpr int kStillStepMs = 50;
  static constexpr Nanoseconds kLongestSleepMs = 1'000'000'000;  // within a timer's range (2^31 ms)

  explicit PageFrontend(bool virtual_time) : virtual_time_(virtual_time) {}

  Nanoseconds clock() const override;
  void gather(Session& session) override;
  void sleep_until(Session& session, Nanoseconds until) override;
  // The page has no signals to look for: the session sleeps as long as it waits.
  Nanoseconds sleep_slice() const override { return kLongestSleepMs * 1'000'000; }
  PixelOrder pixel_order() const override { return PixelOrder::abgr; }
  void show(std::span<const std::uint32_t, kScreenBytes> picture, Area changed) override;
  void show_status(const std::string& text) override;
  void toggle_fullscreen() override;
  std::string save_screenshot(const std::string& name, const Screen& screen) override;
  bool screenshot_exists(const std::string&) const override { return false; }  // downloads
  std::string save_file(const std::string& name, std::span<const std::uint8_t> bytes) override;

  // Puts what changed in the picture since it was last drawn into the canvas.
  void draw();

 private:
  void give_way(Nanoseconds until = 0);

  bool virtual_time_;
  const std::uint32_t* picture_ = nullptr;
  Area changed_;                 // since the last draw
  Nanoseconds last_yield_ = 0;   // host clock
  Nanoseconds last_change_ = 0;  // host clock when the picture last changed
};

}  // namespace pc::host
