#include "platform/host/standard_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/host/stop_signals.h"

namespace pc::host {
namespace {

int write_error = 0;            // the first failed write's errno
bool ended_by_closed_pipe = false;  // that failure ended the run

// A closed pipe met while the program runs ends the run; met at the end, it
// is a failure like any other.
void note_failure(int error, bool running) {
  if (!error) error = EIO;
  if (write_error) return;
  write_error = error;
  if (error == EPIPE && running) {
    StopSignals::note(SIGPIPE);
    ended_by_closed_pipe = true;
  }
}

}  // namespace

void guard_standard_streams() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (opened >= 0 && opened != fd) ::close(opened);  // the lowest free number is fd's: not reached
  }
}

void flush_standard_output() {
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    note_failure(errno, true);
    std::clearerr(stdout);  // the next write tries again, and fails again if it must
  }
}

bool standard_output_finished(const std::string& program_name) {
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) note_failure(errno, false);
  if (!write_error || ended_by_closed_pipe) return true;
  std::fprintf(stderr, "%s: standard output: cannot write: %s\n", program_name.c_str(), std::strerror(write_error));
  return false;
}

}  // namespace pc::host
