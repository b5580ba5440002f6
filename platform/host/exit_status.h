// The process statuses of a host executable: one for each way a run ends,
// the same in the window, the headless runner and the page.
#pragma once

namespace pc::host {

enum class ExitStatus : int {
  ok = 0,                // the program ended by itself, or the host switched the PC off
  output_failed = 1,     // a recording, a shot, a window or standard output could not be written
  usage = 2,             // a bad command line, key script or data file, found before the PC starts
  script_exhausted = 3,  // the key script ran out while the program still ran
  check_failed = 4,      // a replay showed another screen than its recording's check
  fatal = 255,           // the program's exit(-1)
  signal = 128,          // headless: 128 + the signal's number, as a shell reports a process it ended
};

constexpr int status_code(ExitStatus status) { return static_cast<int>(status); }

}  // namespace pc::host
