// A key script played on the machine: each command once the clock reaches its
// time. The headless runner plays its whole run from one; the window plays one
// as a demo before the keyboard takes over.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/host/capture.h"
#include "platform/host/key_recorder.h"
#include "platform/host/key_script.h"

namespace pc {
class Machine;
}

namespace pc::host {

// Takes a shot: the screen under the script's file name. Returns an empty
// string or what went wrong.
using ShotWriter = std::function<std::string(const std::string& file, const Screen& screen)>;

class ScriptPlayer {
 public:
  // `program_name` prefixes messages; shots go through `write_shot`.
  ScriptPlayer(KeyScript script, std::string program_name, ShotWriter write_shot);

  // Script times count from the machine's power-on.
  // Carries out every command due by `now`, the key events also into
  // `recorder` (null: none). Returns the time of the next command, or the
  // script's end once none is left. Throws PowerOff{0} at off, PowerOff{1}
  // when a shot or a clip cannot be written.
  Nanoseconds play(Machine& machine, Nanoseconds now, KeyRecorder* recorder);
  bool finished() const { return next_ == script_.events.size(); }
  // Where the script's clips go (the session's clip of the last seconds);
  // none: a clip is an error.
  std::function<std::string(const std::string& file)> write_clip;
  Nanoseconds end() const { return script_.end; }  // from power-on

 private:
  // A shot or a clip that could not be written stops the run, with its line.
  void stop_if_failed(const char* command, const std::string& error) const;

  KeyScript script_;
  std::string name_;
  ShotWriter write_shot_;
  std::size_t next_ = 0;
};

}  // namespace pc::host
