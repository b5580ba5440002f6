// Runs a program of the emulated PC from a host command line: in a window in
// real time, or headless from a key script in virtual time.
#pragma once

#include <filesystem>
#include <string>

#include "platform/host/options.h"
#include "platform/host/program_info.h"

namespace pc::host {

// The whole of a host executable's main; returns the process status.
int run(int argc, char** argv, const ProgramInfo& info);

// Where the data files are when --data does not say: data/ next to the
// executable, as the build puts them, or else, for an executable installed
// in <prefix>/bin, <prefix>/share/<program_name>/data.
std::filesystem::path default_data_dir(const std::string& program_name);

// Runs the program on the host that the options ask for, in the data
// folder already set, with the key script and the recordings they name;
// returns the process status.
int run_session(const Options& options, const ProgramInfo& info);

}  // namespace pc::host
