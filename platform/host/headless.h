// The headless host: no window, virtual time, the keyboard driven by a key script.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/host.h"
#include "platform/host/key_script.h"

namespace pc::host {

class HeadlessHost : public Host {
 public:
  // After the script's last command the program has this long to end.
  static constexpr Nanoseconds kGrace = 1'000'000'000;

  // `program_name` prefixes the host's messages on standard error.
  HeadlessHost(KeyScript script, std::string program_name);

  void present(const Screen& screen, std::uint64_t frame) override;
  Nanoseconds service(Machine& machine, Nanoseconds now) override;

  // Called with every frame presented (recording).
  std::function<void(const Screen&, std::uint64_t frame)> on_frame;

  // Status 3: the script ran out while the program still ran; status 1: a
  // shot could not be written.
  static constexpr int kScriptExhausted = 3;
  static constexpr int kOutputFailed = 1;

 private:
  KeyScript script_;
  std::string name_;
  std::size_t next_ = 0;
};

}  // namespace pc::host
