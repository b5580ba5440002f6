#include "platform/host/run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

#include "platform/host/gif.h"
#include "platform/host/headless.h"
#include "platform/host/key_recorder.h"
#include "platform/host/key_script.h"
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
  } else {
    std::ifstream in(*o.keys);
    std::error_code ec;
    if (!in || std::filesystem::is_directory(*o.keys, ec)) {  // a folder opens, but reads as nothing
      std::fprintf(stderr, "%s: cannot read the key script %s\n", info.name.c_str(), o.keys->c_str());
      return false;
    }
    parsed = parse_key_script(in);
  }
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "%s: %s: %s\n", info.name.c_str(), o.keys->c_str(), parsed.error.c_str());
    return false;
  }
  script = std::move(parsed.script);
  return true;
}

int run_headless(const Options& o, const ProgramInfo& info, KeyScript script, KeyRecorder* keys) {
  GifRecorder recorder;
  HeadlessHost host(std::move(script), info.name, keys);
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

// Runs the program on the host that the options ask for, with the key script
// and the key recording that they name.
int run_on_host(const Options& o, const ProgramInfo& info) {
  KeyScript script;
  if (o.keys && !load_script(o, info, script)) return kUsageError;
  KeyRecorder key_recorder;
  if (o.record_keys) {
    const std::string header = session_header(info.name, MAPWALK_VERSION, machine().files.current_directory());
    if (const std::string error = key_recorder.start(*o.record_keys, header); !error.empty()) {
      std::fprintf(stderr, "%s: record-keys: %s\n", info.name.c_str(), error.c_str());
      return kOutputFailed;
    }
  }
  KeyRecorder* keys = o.record_keys ? &key_recorder : nullptr;
  const StopSignals signals;  // until the recordings are written
  int status = o.headless ? run_headless(o, info, std::move(script), keys)
                          : run_window(o, info, o.keys ? std::optional(std::move(script)) : std::nullopt, keys);
  // However the run ended, the key events up to its end.
  if (keys) {
    if (const std::string error = keys->finish(machine().clock.now()); !error.empty()) {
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
  const ParsedOptions parsed = parse_options(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", info.name.c_str(), parsed.error.c_str(), info.name.c_str());
    return kUsageError;
  }
  const Options& o = parsed.options;
  if (o.help) {
    std::fputs(usage(info.name, info.summary).c_str(), stdout);
    return 0;
  }
  if (o.version) {
    std::printf("%s %s\n", info.name.c_str(), MAPWALK_VERSION);
    return 0;
  }
  const std::filesystem::path data = o.data_dir ? *o.data_dir : default_data_dir(info.name);
  std::string missing, unusable;
  for (const std::string& file : info.data_files) {
    std::error_code ec;
    const auto status = std::filesystem::status(data / file, ec);
    if (!std::filesystem::exists(status)) {
      missing += (missing.empty() ? "" : " and ") + file;
    } else if (!std::filesystem::is_regular_file(status)) {
      unusable += info.name + ": " + file + " in " + data.string() + " is not a file\n";
    } else if (std::FILE* f = std::fopen((data / file).c_str(), "rb")) {
      std::fclose(f);
    } else {
      unusable += info.name + ": cannot read " + file + " in " + data.string() + ": " + std::strerror(errno) + "\n";
    }
  }
  if (!missing.empty())
    std::fprintf(stderr, "%s: %s not found in %s (use --data DIR to say where the data files are)\n",
                 info.name.c_str(), missing.c_str(), data.c_str());
  std::fputs(unusable.c_str(), stderr);
  if (!missing.empty() || !unusable.empty()) return kUsageError;
  machine().files.set_current_directory(data);
  const int status = run_on_host(o, info);
  if (status == kFatalError)
    std::fprintf(stderr, "%s: the program ended with a fatal error (exit code -1)\n", info.name.c_str());
  return status;
}

}  // namespace pc::host
