// The headless host: no window, virtual time, the keyboard driven by a key script.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/host.h"
#include "platform/host/capture.h"
#include "platform/host/key_script.h"

namespace pc::host {

class HeadlessHost : public Host {
 public:
  // After the script's last command the program has this long to end.
  static constexpr Nanoseconds kGrace = 1'000'000'000;

  // Takes a shot: the screen under the script's file name. Returns an empty
  // string or what went wrong.
  using ShotWriter = std::function<std::string(const std::string& file, const Screen& screen)>;

  // `program_name` prefixes the host's messages on standard error. Shots go
  // into files unless `write_shot` puts them elsewhere (the page keeps them).
  HeadlessHost(KeyScript script, std::string program_name, ShotWriter write_shot = write_shot_file);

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
  ShotWriter write_shot_;
  std::size_t next_ = 0;
};

}  // namespace pc::host
