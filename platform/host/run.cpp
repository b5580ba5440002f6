#include "platform/host/run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>

#include "platform/host/gif.h"
#include "platform/host/key_recorder.h"
#include "platform/host/key_script.h"
#include "platform/host/output_file.h"
#include "platform/host/printable.h"
#include "platform/host/session.h"
#include "platform/host/settings.h"
#include "platform/host/speed_steps.h"
#include "platform/host/standard_output.h"
#include "platform/host/stop_signals.h"
#include "platform/host/window.h"
#include "platform/machine.h"

#ifndef MAPWALK_VERSION
#error "MAPWALK_VERSION is the version of CMake's project(), given by the build"
#endif
#ifndef MAPWALK_SHARE_FROM_BIN
#define MAPWALK_SHARE_FROM_BIN "../share"  // where an installed executable's data lie, from its folder
#endif

namespace pc::host {
namespace {

// A file descriptor, closed when it goes.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_ = -1;
};

// The key script that --keys names, opened (standard input for "-"), its
// first line read: it is read on as it is played. Null, with a message, if
// it cannot be read or its first line is bad.
std::unique_ptr<ScriptReader> open_script(const Options& o, const ProgramInfo& info, FileDescriptor& opened) {
  const std::string shown = printable(*o.keys);
  int fd = STDIN_FILENO;
  if (*o.keys != "-") {
    opened = FileDescriptor(::open(o.keys->c_str(), O_RDONLY | O_CLOEXEC));
    fd = opened.get();
  }
  // A folder opens, but reads as nothing; closed standard input is /dev/null opened for writing.
  struct stat status {};
  const int flags = fd < 0 ? -1 : ::fcntl(fd, F_GETFL);
  if (fd < 0 || ::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode) || flags < 0 ||
      (flags & O_ACCMODE) == O_WRONLY) {
    std::fprintf(stderr, "%s: cannot read the key script %s\n", info.name.c_str(), shown.c_str());
    return nullptr;
  }
  auto reader = std::make_unique<ScriptReader>(fd, shown);
  if (!reader->start()) {
    std::fputs(reader->message(info.name).c_str(), stderr);
    return nullptr;
  }
  return reader;
}

// The window, or why there is none.
std::unique_ptr<Window> open_window(const Options& o, const ProgramInfo& info, const WindowSettings& remembered) {
  Window::OpenFailure failure;
  std::unique_ptr<Window> window = Window::open(o, info.name, failure, remembered);
  if (window) return window;
  const char* name = info.name.c_str();
  if (failure.no_display)
    std::fprintf(stderr,
                 "%s: no display to open a window on (%s); run headless instead, e.g. printf 'wait 500\\ndown "
                 "Esc\\n' | %s --headless --keys -\n",
                 name, failure.message.c_str(), info.command.c_str());
  else
    std::fprintf(stderr, "%s: cannot open a window: %s\n", name, failure.message.c_str());
  return nullptr;
}

// argv[0] as a shell takes it back, so that a command built on it runs the
// program again from the same folder: as it is, or in single quotes where it
// holds more than letters, digits and / . _ + - ; a name with bytes outside
// printable ASCII is not put on the terminal, the program's name stands.
std::string command_of(const char* argv0, const std::string& name) {
  const std::string given = argv0 ? argv0 : "";
  const bool shows = std::all_of(given.begin(), given.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
  if (given.empty() || !shows) return name;
  const bool plain = std::all_of(given.begin(), given.end(),
                                 [](char c) { return std::isalnum((unsigned char)c) || std::string_view("/._+-").find(c) != std::string_view::npos; });
  if (plain) return given;
  std::string quoted = "'";
  for (const char c : given) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Names, once each, the temporaries that a killed run left beside the
// recordings to be made: a key script's holds its session up to about a
// second before the run died, for the user to keep or to remove.
void left_behind(const ProgramInfo& info, const std::vector<std::optional<std::string>>& outputs) {
  std::vector<std::filesystem::path> named;
  for (const auto& output : outputs) {
    if (!output) continue;
    for (const std::filesystem::path& temp : temporaries_left(*output)) {
      if (std::find(named.begin(), named.end(), temp) != named.end()) continue;
      named.push_back(temp);
      char start[2] = {};
      std::ifstream(temp, std::ios::binary).read(start, 2);
      const char* what = std::string_view(start, 2) == "# " ? "the key script of its session up to about a second "
                                                               "before it died"
                                                             : "an unfinished output";
      std::fprintf(stderr, "%s: %s was left by a run that was killed: %s; rename it to keep it, or remove it\n",
                   info.name.c_str(), printable(temp.string()).c_str(), what);
    }
  }
}

}  // namespace

int run_session(const Options& o, const ProgramInfo& info) {
  FileDescriptor script_file;
  std::unique_ptr<ScriptReader> reader;
  std::optional<KeyScript> script;
  if (o.keys && !(reader = open_script(o, info, script_file))) return status_code(ExitStatus::usage);
  if (reader && o.resume) {
    // A resume goes on from the recording's end: read whole before it starts.
    ParsedScript parsed = parse_key_script(*reader);
    if (!parsed.error.empty()) {
      std::fputs(reader->message(info.name).c_str(), stderr);
      return status_code(ExitStatus::usage);
    }
    script = std::move(parsed.script);
    reader.reset();
  }
  const std::string script_name = o.keys ? printable(*o.keys) : "";
  if (o.keys) {
    // A replay with other data than its recording's differs: said before it starts.
    KeyScript head;
    head.header = reader ? reader->header() : script->header;
    std::fputs(other_data_files(head, script_name, info, machine().files.current_directory()).c_str(), stderr);
  }
  auto failed = [&](const char* what, const std::string& error) {
    std::fprintf(stderr, "%s: %s: %s\n", info.name.c_str(), what, error.c_str());
    return status_code(ExitStatus::output_failed);
  };
  // Both outputs are checked before anything runs; what is under their
  // names is not touched until the end (the key script is written as it
  // goes into its temporary beside).
  if (const std::string error = o.record ? check_output(*o.record) : ""; !error.empty()) return failed("record", error);
  left_behind(info, {o.record, o.record_keys});
  // Taken from before the first temporary is made until the recordings are
  // written: a signal while the window opens ends the run at its start, with
  // its recordings, rather than being lost (SIGINT ignored, as a shell's
  // background job has it) or ending the process with its temporaries left.
  const StopSignals signals;
  KeyRecorder keys;
  if (o.record_keys) {
    const std::string header =
        session_header(info.name, MAPWALK_VERSION, machine().files.current_directory(), info.data_files);
    if (const std::string error = keys.start(*o.record_keys, header); !error.empty()) return failed("record-keys", error);
  }
  GifRecorder gif;
  if (o.record) {
    if (const std::string error = gif.start(*o.record); !error.empty()) return failed("record", error);
  }
  // The window as it was when it last closed, unless --no-settings; a
  // damaged settings file is said in one line, left out, and left as it is.
  const std::filesystem::path settings = o.headless || o.no_settings ? "" : settings_file(info.name);
  ParsedSettings remembered;
  if (!settings.empty()) remembered = read_settings(settings);
  if (!remembered.error.empty())
    std::fprintf(stderr, "%s: the settings file %s; going on without it, and leaving it as it is\n", info.name.c_str(),
                 remembered.error.c_str());
  std::unique_ptr<Window> window;
  if (!o.headless && !(window = open_window(o, info, remembered.settings))) return status_code(ExitStatus::output_failed);
  Session session({.program = info,
                   .frontend = window.get(),
                   .script = std::move(script),
                   .reader = std::move(reader),
                   .script_name = script_name,
                   .resume = o.resume,
                   .no_check = o.no_check,
                   .speed = o.speed_max ? kSpeedMax : o.speed,
                   .write_shot = write_shot_file});
  if (o.record) session.record_frames(&gif);
  if (o.record_keys) session.record_keys(&keys);
  const int status = session.run();
  if (window && !settings.empty())
    if (const std::string error = write_settings(settings, window->settings(), info.name, remembered.found);
        !error.empty())
      std::fprintf(stderr, "%s: settings: %s\n", info.name.c_str(), error.c_str());
  return status;
}

std::filesystem::path default_data_dir(const std::string& program_name) {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "data";
  const auto beside = exe.parent_path() / "data";
  const auto installed = (exe.parent_path() / MAPWALK_SHARE_FROM_BIN / program_name / "data").lexically_normal();
  if (!std::filesystem::is_directory(beside, ec) && std::filesystem::is_directory(installed, ec)) return installed;
  return beside;
}

int run(int argc, char** argv, const ProgramInfo& info) {
  guard_standard_streams();
  const ParsedOptions parsed = parse_options(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", info.name.c_str(), parsed.error.c_str(), info.name.c_str());
    return status_code(ExitStatus::usage);
  }
  const Options& o = parsed.options;
  if (o.help) {
    std::fputs(usage(info).c_str(), stdout);
    return standard_output_finished(info.name) ? status_code(ExitStatus::ok) : status_code(ExitStatus::output_failed);
  }
  if (o.version) {
    std::printf("%s %s\n", info.name.c_str(), MAPWALK_VERSION);
    return standard_output_finished(info.name) ? status_code(ExitStatus::ok) : status_code(ExitStatus::output_failed);
  }
  const std::filesystem::path data = o.data_dir ? *o.data_dir : default_data_dir(info.name);
  if (!use_data_folder(info, data, "use --data DIR to say where the data files are"))
    return status_code(ExitStatus::usage);
  ProgramInfo started = info;
  started.command = command_of(argc > 0 ? argv[0] : nullptr, info.name);
  // The program's last line may stay open (mapwalk's credit line does). On
  // a terminal the host ends it, so that the shell's prompt starts on a line
  // of its own as the DOS prompt did; a file or a pipe gets exactly the
  // program's bytes.
  bool line_open = false;
  auto to_output = machine().set_output(nullptr);
  machine().set_output([&](std::string_view text) {
    if (!text.empty()) line_open = text.back() != '\n';
    to_output(text);
    flush_standard_output();
  });
  int status = run_session(o, started);
  machine().set_output(std::move(to_output));
  if (line_open && ::isatty(STDOUT_FILENO)) {
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  if (!standard_output_finished(info.name) && status == status_code(ExitStatus::ok))
    status = status_code(ExitStatus::output_failed);
  report_end(info, status);
  return status;
}

}  // namespace pc::host
