// Runs a program of the emulated PC from a host command line: in a window in
// real time, or headless from a key script in virtual time.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/options.h"

namespace pc::host {

struct ProgramInfo {
  std::string name;                       // for messages and --help
  std::string summary{};                  // one line for --help
  void (*program)() = nullptr;            // the program's main
  std::vector<std::string> data_files{};  // must be in the data folder before it starts
  std::vector<KeyHelp> keys{};            // the program's keys, for --help
  std::string command{};  // how it was started, as a shell takes it (argv[0] as given); run() fills it in
};

// The whole of a host executable's main; returns the process status.
int run(int argc, char** argv, const ProgramInfo& info);

// Where the data files are when --data does not say: data/ next to the
// executable, as the build puts them, or else, for an executable installed
// in <prefix>/bin, <prefix>/share/<program_name>/data.
std::filesystem::path default_data_dir(const std::string& program_name);

// Runs the program in a window, in the data folder already set; returns the
// process status.
int run_in_window(const Options& options, const ProgramInfo& info);

}  // namespace pc::host
