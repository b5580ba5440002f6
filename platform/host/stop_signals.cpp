#include "platform/host/stop_signals.h"

#include <csignal>

namespace pc::host {
namespace {

// The one piece of state a signal handler may touch; the process has one of
// it as it has one terminal.
volatile std::sig_atomic_t signal_received = 0;

void note_signal(int number) { signal_received = number; }

constexpr int kSignals[] = {SIGINT, SIGTERM};

}  // namespace

StopSignals::StopSignals() {
  clear();
  struct sigaction action {};
  action.sa_handler = note_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_RESETHAND;  // the next one does what it would have done
  for (int i = 0; i < 2; ++i) sigaction(kSignals[i], &action, &previous_[i]);
}

StopSignals::~StopSignals() {
  for (int i = 0; i < 2; ++i) sigaction(kSignals[i], &previous_[i], nullptr);
  clear();  // it was for the run that is over
}

int StopSignals::received() { return signal_received; }
void StopSignals::clear() { signal_received = 0; }

}  // namespace pc::host
