// Frames into a recording (the GIF of --record): started before a session,
// fed and finished by it however the run ends.
#pragma once

#include <memory>
#include <string>

#include "platform/host.h"

namespace pc::host {

class FrameRecording {
 public:
  virtual ~FrameRecording() = default;
  // The screen as shown from `at` on; returns an empty string or what went wrong.
  virtual std::string add(const Screen& screen, Nanoseconds at) = 0;
  // Ends the recording at `end`; returns an empty string or what went wrong.
  virtual std::string finish(Nanoseconds end) = 0;
  // Throws away what was recorded and starts again from power-on (the
  // session was rewound and is played again up to where it went back to).
  virtual std::string restart() = 0;

  // A moment of the recording to come back to, taken with a moment of the
  // machine (a rewind goes back to both); null where the recording cannot
  // be taken back, and the session's rewinds then play from power-on.
  struct Mark {
    virtual ~Mark() = default;
  };
  virtual std::unique_ptr<Mark> mark() { return nullptr; }
  // Takes back everything recorded since `mark` (one of this recording's).
  // Returns an empty string or what went wrong.
  virtual std::string back_to(const Mark&) { return "cannot go back"; }
  // Whether the recording can be taken back at all, by back_to or by
  // restart: a file can, a stream whose bytes have gone (a pipe) cannot,
  // and the session then takes no rewind.
  virtual bool can_go_back() const { return true; }
};

}  // namespace pc::host
