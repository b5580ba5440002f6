/*
 * Drives a run from a key script in virtual time, passes presented frames to on_frame, and ends
 * the run by throwing PowerOff when a signal has arrived or the program outlasts the script by
 * kGrace.
 */
#include "platform/host/headless.h"

#include <cstdio>

#include "platform/host/stop_signals.h"
#include "platform/machine.h"

namespace pc::host {

// player_ is declared before name_, so it is built from program_name before the move empties it.
HeadlessHost::HeadlessHost(KeyScript script, std::string program_name, ShotWriter write_shot, KeyRecorder* recorder)
    : player_(std::move(script), program_name, std::move(write_shot)), name_(std::move(program_name)),
      recorder_(recorder) {}

// Ctrl+C or SIGTERM: the run stops with the status of a process that the
// signal ended, its recordings finished.
static void stop_on_signal() {
  // SIGINT (2) gives status 130, SIGTERM (15) gives 143.
  if (const int signal = StopSignals::received()) throw PowerOff{128 + signal};
}

void HeadlessHost::present(const Screen& screen, std::uint64_t frame) {
  stop_on_signal();
  if (on_frame) on_frame(screen, frame);
}

Nanoseconds HeadlessHost::service(Machine& machine, Nanoseconds now) {
  stop_on_signal();
  const Nanoseconds next = player_.play(machine, now, recorder_);
  if (!player_.finished()) return next;
  // player_.end() counts from power-on: a script that ends at 2.5 s has its program stopped at 3.5
  // s.
  const Nanoseconds end = machine.power_on() + player_.end();
  if (now >= end + kGrace) {
    std::fprintf(stderr, "%s: the key script ended at %.3f s and the program was still running; stopped it\n",
                 name_.c_str(), double(player_.end()) / 1e9);
    throw PowerOff{kScriptExhausted};
  }
  return end + kGrace;
}

}  // namespace pc::host
