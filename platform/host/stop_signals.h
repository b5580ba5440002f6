// Ctrl+C in the terminal (SIGINT) and SIGTERM end a run the way closing the
// window does: the handler only notes the signal; the hosts look at the note
// at every service point, every frame and while they wait, and switch the
// machine off, so that the recordings are finished. A second signal of the
// same kind, while the first is still being dealt with, ends the process at
// once.
#pragma once

#include <csignal>

namespace pc::host {

class StopSignals {
 public:
  StopSignals();   // installs the handlers
  ~StopSignals();  // puts the previous ones back and forgets the signal
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The signal that came, or 0.
  static int received();
  // Forgets it (a new run).
  static void clear();

 private:
  struct sigaction previous_[2] {};
};

}  // namespace pc::host
