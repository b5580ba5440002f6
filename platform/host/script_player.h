// A key script played on the machine: each command once the clock reaches its
// time. The headless runner plays its whole run from one; the window plays one
// as a demo before the keyboard takes over.
#pragma once

#include <deque>
#include <functional>
#include <memory>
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
  // The script as `reader` reads it, a line at a time as it is played.
  ScriptPlayer(std::unique_ptr<ScriptReader> reader, std::string program_name, ShotWriter write_shot);

  // Script times count from the machine's power-on.
  // Carries out every command due by `now`, the key events also into
  // `recorder` (null: none). Returns the time of the next command, or the
  // script's end once none is left. Throws PowerOff{0} at off, PowerOff{1}
  // when a shot or a clip cannot be written, PowerOff{2} at a bad line or a
  // read error of the script (said in one line).
  Nanoseconds play(Machine& machine, Nanoseconds now, KeyRecorder* recorder);
  bool finished() const { return ahead_.empty() && exhausted_; }
  // Whether a clip stands in the script before script time `until`: the
  // script is read ahead so far, by at most kMostAhead commands (beyond
  // them, a clip may come: true).
  bool clip_before(Nanoseconds until);
  // Where the script's clips go (the session's clip of the last seconds);
  // none: a clip is an error.
  std::function<std::string(const std::string& file)> write_clip;
  // Each check as it is read, some time before it is due.
  std::function<void(const ScriptEvent& check)> on_check;
  // From power-on; known once the script is finished.
  Nanoseconds end() const { return end_; }

  static constexpr std::size_t kMostAhead = 1 << 16;

 private:
  // Reads on into ahead_: a line of the script, or an event of one in
  // memory; false at the script's end.
  bool read_more();
  // A shot or a clip that could not be written stops the run, with its line.
  void stop_if_failed(const char* command, const std::string& error) const;

  std::deque<ScriptEvent> ahead_;           // read and not yet played
  std::vector<ScriptEvent> events_;         // a script in memory: what is not read yet
  std::size_t next_ = 0;                    //   and the next of them
  std::unique_ptr<ScriptReader> reader_;    // or the script as it is read
  bool exhausted_ = false;                  // nothing more to read
  Nanoseconds known_until_ = 0;             // what is still to read comes at this script time or later
  std::deque<Nanoseconds> clips_ahead_;     // the times of the clips in ahead_
  bool halts_from_start_ = false;
  bool started_ = false;
  Nanoseconds end_ = 0;
  std::string name_;
  ShotWriter write_shot_;
};

}  // namespace pc::host
