/*
 * Plays a key script against the machine's clock: each call of play carries out the events that
 * have come due, next_ keeping the place between calls, and returns the time at which there is
 * more to do. A failed shot or clip and the off event leave by throwing PowerOff with the exit
 * status.
 */
#include "platform/host/script_player.h"

#include <cstdio>

#include "platform/host/exit_status.h"
#include "platform/machine.h"

namespace pc::host {

ScriptPlayer::ScriptPlayer(KeyScript script, std::string program_name, ShotWriter write_shot)
    : script_(std::move(script)), name_(std::move(program_name)), write_shot_(std::move(write_shot)) {}

void ScriptPlayer::stop_if_failed(const char* command, const std::string& error) const {
  if (error.empty()) return;
  std::fprintf(stderr, "%s: %s: %s\n", name_.c_str(), command, error.c_str());
  throw PowerOff{status_code(ExitStatus::output_failed)};
}

Nanoseconds ScriptPlayer::play(Machine& machine, Nanoseconds now, KeyRecorder* recorder) {
  const Nanoseconds start = machine.power_on();
  // Event times count from power-on: with power-on at 100, an event at 50 is due once now reaches
  // 150. A late call plays the whole backlog in order, its keys stamped with now.
  for (; next_ < script_.events.size() && start + script_.events[next_].at <= now; ++next_) {
    const ScriptEvent& e = script_.events[next_];
    switch (e.kind) {
      case ScriptEvent::Kind::down: send_key(machine.keyboard, true, e.key, now, recorder); break;
      case ScriptEvent::Kind::up: send_key(machine.keyboard, false, e.key, now, recorder); break;
      case ScriptEvent::Kind::shot:
        stop_if_failed("shot", write_shot_ ? write_shot_(e.file, machine.screen()) : e.file + ": this host takes no shots");
        break;
      case ScriptEvent::Kind::clip:
        stop_if_failed("clip", write_clip ? write_clip(e.file) : e.file + ": this host takes no clips");
        break;
      case ScriptEvent::Kind::halt:
        machine.set_halting(true);
        if (recorder) recorder->note_halting(now);
        break;
      case ScriptEvent::Kind::check: break;  // the session compares it with the frame of its time
      case ScriptEvent::Kind::off: throw PowerOff{status_code(ExitStatus::ok)};  // as closing the window does
    }
  }
  // After the last event this is the script's end, which may lie later than that event.
  return start + (finished() ? script_.end : script_.events[next_].at);
}

}  // namespace pc::host
