// The host's command line: how to run the machine, not what the program reads.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/program_info.h"

namespace pc::host {

struct Options {
  std::optional<std::filesystem::path> data_dir;  // the program's current directory
  bool headless = false;
  std::optional<std::string> keys;  // key script file, "-" for standard input; in the window a demo
  bool resume = false;              // the window: --keys is a session to go on with (--resume FILE)
  bool no_check = false;            // a screen that differs from a check is reported at the end only
  double speed = 1.0;               // multiple of the PC's own speed
  bool speed_max = false;           // as fast as the host allows
  int scale = 0;                    // window size as a whole multiple; 0: the largest that fits, at most 4
  bool aspect = true;               // show the picture at 4:3, as a monitor did
  bool fullscreen = false;
  bool no_settings = false;         // the window neither reads nor writes its remembered settings
  std::optional<std::string> record;  // animated GIF of every frame shown
  std::optional<std::string> record_keys;  // key script of every key event
  bool help = false;
  bool version = false;
};

struct ParsedOptions {
  Options options;
  std::string error;  // empty when the command line was good
};

ParsedOptions parse_options(const std::vector<std::string>& args);
// --help: the options, the program's keys and controller, the key-script
// commands and the hotkeys.
std::string usage(const ProgramInfo& program);

}  // namespace pc::host
