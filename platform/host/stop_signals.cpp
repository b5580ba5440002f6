#include "platform/host/stop_signals.h"

#include <time.h>

#include <atomic>
#include <iterator>

#include "platform/host/output_file.h"

namespace pc::host {
namespace {

// The one piece of state a signal handler may touch beside the time of the
// first signal; the process has one of it as it has one terminal.
volatile std::sig_atomic_t signal_received = 0;
std::atomic<long long> first_signal_at{0};  // monotonic nanoseconds
static_assert(std::atomic<long long>::is_always_lock_free);

// Signals this close after the first are the same request again.
constexpr long long kSameRequest = 1'000'000'000;

long long monotonic_now() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1'000'000'000 + t.tv_nsec;
}

// Ends the process as `number`'s default does, leaving no temporary file.
void end_now(int number) {
  remove_temporaries_now();
  std::signal(number, SIG_DFL);
  std::raise(number);  // blocked in the handler: delivered, and fatal, when it returns
}

void note_signal(int number) {
  const long long now = monotonic_now();
  if (!signal_received) {
    first_signal_at = now;
    signal_received = number;
  } else if (now - first_signal_at >= kSameRequest) {
    end_now(number);
  }
}

// SIGHUP ignored when the process started (nohup) stays ignored: the run is
// meant to outlive its terminal.
bool kept_ignored(int number, struct sigaction& previous) {
  sigaction(number, nullptr, &previous);
  return number == SIGHUP && previous.sa_handler == SIG_IGN;
}

// Installs `handler` for every stop signal but a SIGHUP kept ignored, the
// stop signals blocked while it runs; the former actions into `previous`.
void install(void (*handler)(int), struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (const int number : StopSignals::kStopping) sigaddset(&action.sa_mask, number);
  action.sa_flags = SA_RESTART;
  for (const int number : StopSignals::kStopping) {
    struct sigaction& before = *previous++;
    if (!kept_ignored(number, before)) sigaction(number, &action, nullptr);
  }
}

}  // namespace

StopSignals::StopSignals() {
  clear();
  install(note_signal, previous_);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (std::size_t i = 0; i < std::size(kIgnored); ++i)
    sigaction(kIgnored[i], &ignore, &previous_[std::size(kStopping) + i]);
}

StopSignals::~StopSignals() {
  for (std::size_t i = 0; i < std::size(kStopping); ++i) sigaction(kStopping[i], &previous_[i], nullptr);
  for (std::size_t i = 0; i < std::size(kIgnored); ++i)
    sigaction(kIgnored[i], &previous_[std::size(kStopping) + i], nullptr);
  clear();  // it was for the run that is over
}

int StopSignals::received() { return signal_received; }
void StopSignals::clear() { signal_received = 0; }

void StopSignals::note(int number) {
  if (signal_received) return;
  first_signal_at = monotonic_now();
  signal_received = number;
}

void end_at_once_on_stop_signals() {
  struct sigaction previous[std::size(StopSignals::kStopping)];
  install(end_now, previous);
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace pc::host
