#include "platform/host/run.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "platform/host/data_check.h"
#include "platform/host/gif.h"
#include "platform/host/headless.h"
#include "platform/host/key_recorder.h"
#include "platform/host/key_script.h"
#include "platform/host/output_file.h"
#include "platform/host/printable.h"
#include "platform/host/standard_output.h"
#include "platform/host/stop_signals.h"
#include "platform/host/window.h"
#include "platform/machine.h"

#ifndef MAPWALK_VERSION
#define MAPWALK_VERSION "0.1.0"
#endif
#ifndef MAPWALK_SHARE_FROM_BIN
#define MAPWALK_SHARE_FROM_BIN "../share"  // where an installed executable's data lie, from its folder
#endif

namespace pc::host {
namespace {

constexpr int kUsageError = 2;
constexpr int kFatalError = 255;  // the program's exit(-1)
constexpr int kOutputFailed = 1;  // a file could not be written

// Reads the key script that --keys names; false (and a message) if it is bad.
bool load_script(const Options& o, const ProgramInfo& info, KeyScript& script) {
  ParsedScript parsed;
  if (*o.keys == "-") {
    parsed = parse_key_script(std::cin);
    if (std::ferror(stdin)) {  // closed, or a folder: not an empty script
      std::fprintf(stderr, "%s: cannot read the key script -\n", info.name.c_str());
      return false;
    }
  } else {
    std::ifstream in(*o.keys);
    std::error_code ec;
    if (!in || std::filesystem::is_directory(*o.keys, ec)) {  // a folder opens, but reads as nothing
      std::fprintf(stderr, "%s: cannot read the key script %s\n", info.name.c_str(), printable(*o.keys).c_str());
      return false;
    }
    parsed = parse_key_script(in);
  }
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "%s: %s: %s\n", info.name.c_str(), printable(*o.keys).c_str(), parsed.error.c_str());
    return false;
  }
  script = std::move(parsed.script);
  return true;
}

int run_headless(const Options& o, const ProgramInfo& info, KeyScript script, KeyRecorder* keys) {
  GifRecorder recorder;
  HeadlessHost host(std::move(script), info.name, write_shot_file, keys);
  if (o.record) {
    if (const std::string error = recorder.start(*o.record); !error.empty()) {
      std::fprintf(stderr, "%s: record: %s\n", info.name.c_str(), error.c_str());
      return HeadlessHost::kOutputFailed;
    }
    host.on_frame = [&](const Screen& screen, std::uint64_t frame) {
      if (const std::string error = recorder.add(screen, frame_start(frame)); !error.empty()) {
        std::fprintf(stderr, "%s: record: %s\n", info.name.c_str(), error.c_str());
        throw PowerOff{HeadlessHost::kOutputFailed};
      }
    };
  }
  int status = machine().run(info.program, &host);
  if (const std::string error = recorder.finish(machine().clock.now()); !error.empty()) {
    std::fprintf(stderr, "%s: record: %s\n", info.name.c_str(), error.c_str());
    status = HeadlessHost::kOutputFailed;
  }
  return status;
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

// Runs the program on the host that the options ask for, with the key script
// and the key recording that they name.
int run_on_host(const Options& o, const ProgramInfo& info) {
  KeyScript script;
  if (o.keys && !load_script(o, info, script)) return kUsageError;
  if (const std::string error = o.record ? check_output(*o.record) : ""; !error.empty()) {  // before anything runs
    std::fprintf(stderr, "%s: record: %s\n", info.name.c_str(), error.c_str());
    return kOutputFailed;
  }
  KeyRecorder key_recorder;
  if (o.record_keys) {
    const std::string header =
        session_header(info.name, MAPWALK_VERSION, machine().files.current_directory(), info.data_files);
    if (const std::string error = key_recorder.start(*o.record_keys, header); !error.empty()) {
      std::fprintf(stderr, "%s: record-keys: %s\n", info.name.c_str(), error.c_str());
      return kOutputFailed;
    }
  }
  KeyRecorder* keys = o.record_keys ? &key_recorder : nullptr;
  const StopSignals signals;  // until the recordings are written
  const unsigned runs_before = machine().runs();
  int status = o.headless ? run_headless(o, info, std::move(script), keys)
                          : run_window(o, info, o.keys ? std::optional(std::move(script)) : std::nullopt, keys);
  // However the run ended, the key events up to its end; a run that never
  // began (no window) leaves the file as it was.
  if (keys && machine().runs() != runs_before) {
    if (const std::string error = keys->finish(machine().clock.now(), machine().switched_off()); !error.empty()) {
      std::fprintf(stderr, "%s: record-keys: %s\n", info.name.c_str(), error.c_str());
      status = kOutputFailed;
    }
  }
  return status;
}

}  // namespace

int run_in_window(const Options& options, const ProgramInfo& info) {
  Options window = options;
  window.headless = false;
  return run_on_host(window, info);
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
    return kUsageError;
  }
  const Options& o = parsed.options;
  if (o.help) {
    std::fputs(usage(info.name, info.summary, info.keys).c_str(), stdout);
    return standard_output_finished(info.name) ? 0 : kOutputFailed;
  }
  if (o.version) {
    std::printf("%s %s\n", info.name.c_str(), MAPWALK_VERSION);
    return standard_output_finished(info.name) ? 0 : kOutputFailed;
  }
  const std::filesystem::path data = o.data_dir ? *o.data_dir : default_data_dir(info.name);
  if (const std::string wrong =
          check_data_files(info.name, data, info.data_files, "use --data DIR to say where the data files are");
      !wrong.empty()) {
    std::fputs(wrong.c_str(), stderr);
    return kUsageError;
  }
  machine().files.set_current_directory(data);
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
  int status = run_on_host(o, started);
  machine().set_output(std::move(to_output));
  if (line_open && ::isatty(STDOUT_FILENO)) {
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  if (!standard_output_finished(info.name) && status == 0) status = kOutputFailed;
  if (status == kFatalError)
    std::fprintf(stderr, "%s: the program ended with a fatal error (exit code -1)\n", info.name.c_str());
  return status;
}

}  // namespace pc::host
