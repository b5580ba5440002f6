#include "platform/host/script_player.h"

#include <cstdio>

#include "platform/host/exit_status.h"
#include "platform/machine.h"

namespace pc::host {

ScriptPlayer::ScriptPlayer(KeyScript script, std::string program_name, ShotWriter write_shot)
    : script_(std::move(script)), name_(std::move(program_name)), write_shot_(std::move(write_shot)) {}

Nanoseconds ScriptPlayer::play(Machine& machine, Nanoseconds now, KeyRecorder* recorder) {
  const Nanoseconds start = machine.power_on();
  for (; next_ < script_.events.size() && start + script_.events[next_].at <= now; ++next_) {
    const ScriptEvent& e = script_.events[next_];
    switch (e.kind) {
      case ScriptEvent::Kind::down: send_key(machine.keyboard, true, e.key, now, recorder); break;
      case ScriptEvent::Kind::up: send_key(machine.keyboard, false, e.key, now, recorder); break;
      case ScriptEvent::Kind::shot: {
        const std::string error =
            write_shot_ ? write_shot_(e.file, machine.screen()) : e.file + ": this host takes no shots";
        if (!error.empty()) {
          std::fprintf(stderr, "%s: shot: %s\n", name_.c_str(), error.c_str());
          throw PowerOff{status_code(ExitStatus::output_failed)};
        }
        break;
      }
      case ScriptEvent::Kind::check: break;  // the session compares it with the frame of its time
      case ScriptEvent::Kind::off: throw PowerOff{status_code(ExitStatus::ok)};  // as closing the window does
    }
  }
  return start + (finished() ? script_.end : script_.events[next_].at);
}

}  // namespace pc::host
