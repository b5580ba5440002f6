#include "platform/host/headless.h"

#include <cstdio>

#include "platform/machine.h"

namespace pc::host {

HeadlessHost::HeadlessHost(KeyScript script, std::string program_name, ShotWriter write_shot)
    : script_(std::move(script)), name_(std::move(program_name)), write_shot_(std::move(write_shot)) {}

void HeadlessHost::present(const Screen& screen, std::uint64_t frame) {
  if (on_frame) on_frame(screen, frame);
}

Nanoseconds HeadlessHost::service(Machine& machine, Nanoseconds now) {
  for (; next_ < script_.events.size() && script_.events[next_].at <= now; ++next_) {
    const ScriptEvent& e = script_.events[next_];
    switch (e.kind) {
      case ScriptEvent::Kind::down: machine.keyboard.press(e.key, now); break;
      case ScriptEvent::Kind::up: machine.keyboard.release(e.key, now); break;
      case ScriptEvent::Kind::shot: {
        const std::string error = write_shot_(e.file, machine.screen());
        if (!error.empty()) {
          std::fprintf(stderr, "%s: shot: %s\n", name_.c_str(), error.c_str());
          throw PowerOff{kOutputFailed};
        }
        break;
      }
    }
  }
  if (next_ < script_.events.size()) return script_.events[next_].at;
  if (now >= script_.end + kGrace) {
    std::fprintf(stderr, "%s: the key script ended at %.3f s and the program was still running; stopped it\n",
                 name_.c_str(), double(script_.end) / 1e9);
    throw PowerOff{kScriptExhausted};
  }
  return script_.end + kGrace;
}

}  // namespace pc::host
