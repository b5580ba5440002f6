// The signals that end a run the way closing the window does: Ctrl+C in the
// terminal (SIGINT), SIGTERM, SIGHUP (the terminal closed), and SIGUSR1,
// SIGUSR2, SIGALRM and SIGXCPU, which no part of the program uses and which
// would otherwise end the process without finishing the recordings. The
// handler only notes the signal; the hosts look at the note at every service
// point, every frame and while they wait, and switch the machine off, so
// that the recordings are finished. A standard output that can no longer be
// written (its reader gone) is noted the same way, as SIGPIPE
// (standard_output.h).
//
// While a run lasts, SIGPIPE is ignored (a write to a closed pipe fails with
// EPIPE and is dealt with there) and so is SIGXFSZ (a file past the size
// limit fails with EFBIG and is reported, its temporary removed).
//
// A second stop signal within a second of the first is the same request
// again (a terminal and a script passing on one Ctrl+C both, say), and
// changes nothing. One that comes later means the run did not stop: the
// process ends at once, as the signal's default would, after removing the
// temporary files it was writing (output_file.h); its recordings are lost.
//
// SIGHUP, if the process was started with it ignored (nohup), stays ignored.
#pragma once

#include <csignal>
#include <iterator>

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
  // Notes `number` as if the signal had come (unless one came already).
  static void note(int number);

  static constexpr int kStopping[] = {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU};
  static constexpr int kIgnored[] = {SIGPIPE, SIGXFSZ};

 private:
  struct sigaction previous_[std::size(kStopping) + std::size(kIgnored)] {};
};

// For a tool with nothing to finish: from now on each stop signal ends the
// process at once, as its default does, after removing the temporary files
// being written; SIGXFSZ is ignored, so that a file past the size limit is
// reported. SIGHUP ignored from the start stays ignored.
void end_at_once_on_stop_signals();

}  // namespace pc::host
