// The headless host: no window, virtual time, the keyboard driven by a key script.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/host.h"
#include "platform/host/script_player.h"

namespace pc::host {

class HeadlessHost : public Host {
 public:
  // After the script's last command the program has this long to end.
  static constexpr Nanoseconds kGrace = 1'000'000'000;

  using ShotWriter = pc::host::ShotWriter;

  // `program_name` prefixes the host's messages on standard error. Shots go
  // into files unless `write_shot` puts them elsewhere (the page keeps them).
  // Key events also go to `recorder` (null: none).
  HeadlessHost(KeyScript script, std::string program_name, ShotWriter write_shot = write_shot_file,
               KeyRecorder* recorder = nullptr);

  void present(const Screen& screen, std::uint64_t frame) override;
  Nanoseconds service(Machine& machine, Nanoseconds now) override;

  // Called with every frame presented (recording).
  std::function<void(const Screen&, std::uint64_t frame)> on_frame;

  // Status 3: the script ran out while the program still ran; status 1: a
  // shot could not be written.
  static constexpr int kScriptExhausted = 3;
  static constexpr int kOutputFailed = ScriptPlayer::kOutputFailed;

 private:
  ScriptPlayer player_;
  std::string name_;
  KeyRecorder* recorder_;
};

}  // namespace pc::host
