// Runs an executable of the build in a child process, as a user runs it, and
// collects its status and what it wrote. When the child cannot be set up or
// the program cannot be started, the test fails with the step and the
// reason (strerror), not with a bare status.
#pragma once

#include <fcntl.h>
#include <linux/capability.h>
#include <pty.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace child_process {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;  // the exit status, 128 + the signal, or -1 when it did not start
  std::string out, err;
};

struct Options {
  // Without the right to override file permissions, so that a file without
  // read permission cannot be read even when the tests run as root.
  bool unprivileged = false;
  std::vector<std::pair<std::string, std::string>> env{};  // set in the child only
  std::vector<std::string> unset_env{};                     // removed in the child only
  std::optional<fs::path> cwd{};  // the child's current folder; a relative program is found from it
  bool terminal = false;          // standard output a terminal (a pseudo-terminal), not a file
  std::optional<fs::path> input{};   // standard input read from this (a file, a folder), not /dev/null
  std::optional<fs::path> output{};  // standard output written to this (say /dev/full), not stdout.txt
  bool close_input = false;       // standard input closed
  bool close_output = false;      // standard output closed
  bool output_to_closed_pipe = false;  // standard output a pipe whose reading end is closed
};

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Gives up, for this process and whatever it starts, the capabilities that
// let root read and search what file permissions deny. Staying the same user
// keeps every folder on the way to the program as reachable as it was (a
// user switch is not: root's home, or a whole root file system, may be
// closed to other users). Returns false with errno set when it cannot.
inline bool give_up_permission_override() {
  for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
    if (::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0 && errno != EINVAL) return false;
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2];
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  const std::uint32_t dropped = ~(std::uint32_t(1) << CAP_DAC_OVERRIDE | std::uint32_t(1) << CAP_DAC_READ_SEARCH);
  data[0].effective &= dropped;
  data[0].permitted &= dropped;
  data[0].inheritable &= dropped;
  return ::syscall(SYS_capset, &header, data) == 0;
}

// A copy of `program` in `dir`, to be started from there.
inline fs::path runnable_copy(const fs::path& program, const fs::path& dir) {
  const fs::path copy = dir / program.filename();
  fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
  fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  return copy;
}

// Runs `program` with `args`, standard input empty, standard output and error
// into scratch/stdout.txt and scratch/stderr.txt, which are read back (or
// standard output into a terminal, and what the terminal got).
inline Outcome run(const fs::path& program, const std::vector<std::string>& args, const fs::path& scratch,
                   const Options& options = {}) {
  const fs::path out = scratch / "stdout.txt", err = scratch / "stderr.txt";
  // The child reports a failed step through this pipe, which closes by
  // itself when execv succeeds.
  struct Failure {
    int step = -1;
    int error = 0;
  };
  static constexpr const char* kSteps[] = {"open /dev/null", "create stdout.txt", "create stderr.txt",
                                           "give up the permission override", "enter the folder", "execv",
                                           "make the pipe"};
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe2: " << std::strerror(errno);
    return {};
  }
  int terminal = -1, terminal_end = -1;
  if (options.terminal && (::openpty(&terminal, &terminal_end, nullptr, nullptr, nullptr) != 0 ||
                           ::fcntl(terminal, F_SETFD, FD_CLOEXEC) != 0)) {
    ADD_FAILURE() << "openpty: " << std::strerror(errno);
    return {};
  }
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  const pid_t child = ::fork();
  if (child == 0) {
    auto fail = [&](int step) {
      const Failure f{step, errno};
      [[maybe_unused]] const auto written = ::write(report[1], &f, sizeof f);
      ::_exit(127);
    };
    const int in_fd = ::open(options.input ? options.input->c_str() : "/dev/null", O_RDONLY);
    if (in_fd < 0) fail(0);
    int out_fd = ::open(options.output ? options.output->c_str() : out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out_fd < 0) fail(1);
    if (options.output_to_closed_pipe) {
      int ends[2];
      if (::pipe(ends) != 0) fail(6);
      ::close(ends[0]);
      out_fd = ends[1];
    }
    const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (err_fd < 0) fail(2);
    ::dup2(in_fd, 0);
    ::dup2(options.terminal ? terminal_end : out_fd, 1);
    ::dup2(err_fd, 2);
    if (options.close_input) ::close(0);
    if (options.close_output) ::close(1);
    if (options.unprivileged && !give_up_permission_override()) fail(3);
    for (const auto& [name, value] : options.env) ::setenv(name.c_str(), value.c_str(), 1);
    for (const std::string& name : options.unset_env) ::unsetenv(name.c_str());
    if (options.cwd && ::chdir(options.cwd->c_str()) != 0) fail(4);
    ::execv(program.c_str(), argv.data());
    fail(5);
  }
  ::close(report[1]);
  Failure failure;
  const bool failed = child > 0 && ::read(report[0], &failure, sizeof failure) == sizeof failure;
  ::close(report[0]);
  std::string shown;  // what the terminal got, until the program's end hangs it up
  if (options.terminal) {
    ::close(terminal_end);
    char buffer[4096];
    for (ssize_t n; (n = ::read(terminal, buffer, sizeof buffer)) > 0;) shown.append(buffer, std::size_t(n));
    ::close(terminal);
  }
  if (child < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return {};
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  Outcome r;
  if (failed) {
    r.err = program.string() + ": " + kSteps[failure.step] + ": " + std::strerror(failure.error);
    ADD_FAILURE() << "cannot run " << r.err;
    return r;
  }
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = options.terminal ? shown : read_file(out);
  r.err = read_file(err);
  return r;
}

}  // namespace child_process
