// A key script played on the machine: each command once the clock reaches its
// time. The headless runner plays its whole run from one; the window plays one
// as a demo before the keyboard takes over.
#pragma once

#include <string>
#include <vector>

#include "platform/host/key_recorder.h"
#include "platform/host/key_script.h"

namespace pc {
class Machine;
}

namespace pc::host {

class ScriptPlayer {
 public:
  // `program_name` prefixes messages.
  ScriptPlayer(KeyScript script, std::string program_name);

  // Carries out every command due by `now`, the key events also into
  // `recorder` (null: none). Returns the time of the next command, or the
  // script's end once none is left. Throws PowerOff{1} when a shot cannot
  // be written.
  Nanoseconds play(Machine& machine, Nanoseconds now, KeyRecorder* recorder);
  bool finished() const { return next_ == script_.events.size(); }
  Nanoseconds end() const { return script_.end; }

  static constexpr int kOutputFailed = 1;

 private:
  KeyScript script_;
  std::string name_;
  std::size_t next_ = 0;
};

}  // namespace pc::host
