// A host for tests and measurements whose clock moves only while the
// session sleeps on it: a live session runs the same way on it every time,
// however fast the computer, and host events come at set moments of it.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/host/session.h"

namespace pc::host {

class SteppedHost : public Frontend {
 public:
  // Hands `action` to the session once the host clock is `after` past now.
  void later(Nanoseconds after, std::function<void(Session&)> action) { due_.emplace(now_ + after, std::move(action)); }

  Nanoseconds clock() const override { return now_; }
  void gather(Session& session) override { hand_over(session); }
  void sleep_until(Session& session, Nanoseconds until) override {
    if (on_sleep) on_sleep();
    now_ = std::max(now_, due_.empty() ? until : std::min(until, due_.begin()->first));
    hand_over(session);
  }
  void show(std::span<const std::uint32_t, kScreenBytes>, Area) override {}
  void show_status(const std::string& text) override { status = text; }
  std::string save_screenshot(const std::string&, const Screen&) override { return {}; }
  std::string status;  // the status line shown last
  // Files saved (clips) stay here, by name.
  std::string save_file(const std::string& name, std::span<const std::uint8_t> bytes) override {
    saved[name].assign(bytes.begin(), bytes.end());
    return {};
  }
  bool screenshot_exists(const std::string& name) const override { return saved.count(name) != 0; }
  std::map<std::string, std::vector<std::uint8_t>> saved;

  // Called as the session begins to sleep (measurements time the work between).
  std::function<void()> on_sleep;

 private:
  void hand_over(Session& session) {
    while (!due_.empty() && due_.begin()->first <= now_) {
      auto action = std::move(due_.begin()->second);
      due_.erase(due_.begin());
      action(session);
    }
  }
  Nanoseconds now_ = 0;
  std::multimap<Nanoseconds, std::function<void(Session&)>> due_;
};

}  // namespace pc::host
