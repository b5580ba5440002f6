// What the window remembers from one session to the next: its size, its
// place on the screen and whether it was full screen. They live in a file of
// the program's own, $XDG_CONFIG_HOME/NAME/settings (~/.config/NAME/settings
// where XDG_CONFIG_HOME is unset, empty or not an absolute path), plain text,
// a setting a line, '#' starting a comment:
//
//   # mapwalk's window, as it was when it last closed
//   size 1280 960        the window's width and height (SDL's window units), when not full screen
//   position 40 30       its left and top on the desktop, when not full screen
//   fullscreen no        yes: it was full screen
//
// Each setting is optional, and given once. A file with any other line is
// damaged: the host says so in one line, goes on without it and leaves it
// as it is. The file is written when a window session ends, as every output
// is (output_file.h): never half-written; but only where there was nothing
// under its name when the window opened, or a file (at the end of its
// links, if it is one) that read as settings, and only if that is still
// so. A file that did not read as settings (another file a link points to,
// a link to nothing, a FIFO, a device) is never written: it may be
// anything of the user's, and a FIFO would hold the window until a reader
// came.
// The settings touch the window only, never the run: a session recorded in
// one window replays the same in any other. Headless runs neither read nor
// write them, nor does a window run with --no-settings.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pc::host {

struct WindowSettings {
  struct Pair {
    int x = 0, y = 0;
    bool operator==(const Pair&) const = default;
  };
  std::optional<Pair> size{};      // width, height
  std::optional<Pair> position{};  // left, top
  std::optional<bool> fullscreen{};
  bool operator==(const WindowSettings&) const = default;
};

// What read_settings found under the name: whether the window may write
// its settings there when it closes, and the file read, to see then that
// it is still the same.
struct SettingsFound {
  bool writable = false;  // nothing was there, or a file that read as settings
  bool existed = false;   // a file was there, this one:
  std::array<std::uint64_t, 4> file{};  // device, inode, and when the inode last changed
};

struct ParsedSettings {
  WindowSettings settings;
  std::string error;  // "line N: ..." when the text is damaged; the settings are then empty
  SettingsFound found{};  // read_settings only
};

// The longest settings file read, in bytes: a longer one is damaged.
inline constexpr std::size_t kLongestSettings = 4096;

ParsedSettings parse_settings(std::string_view text);
// The file's text for `settings`, which parse_settings reads back as they are.
std::string settings_text(const WindowSettings& settings, const std::string& program);

// The settings file of `program` by the rule above, from the environment;
// empty when there is no home folder to put it in.
std::filesystem::path settings_file(const std::string& program);

// The settings in `file`: none if there is no file; a file that cannot be
// read, or is damaged, gives none and "FILE: WHAT" in `error`. Opens
// nothing but a regular file (a FIFO is never waited on).
ParsedSettings read_settings(const std::filesystem::path& file);
// Writes `settings` into `file`, making its folder if need be, if `found`
// (read_settings's) says it may be written and the name still holds what
// was found there. Returns an empty string, or "FILE: cannot write: REASON"
// or "FILE: WHAT; left as it is".
std::string write_settings(const std::filesystem::path& file, const WindowSettings& settings,
                           const std::string& program, const SettingsFound& found);

}  // namespace pc::host
