// What a host needs to know of the program it runs: its name, its data
// files, its keys and how a game controller and the page's touch pad press them. The window, the
// headless runner and the page take the same description.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/scan_key.h"

namespace pc::host {

// The controls of the standard layout, numbered as the browser's standard
// gamepad mapping numbers its buttons.
enum class PadButton : std::uint8_t {
  south, east, west, north,
  left_shoulder, right_shoulder, left_trigger, right_trigger,
  back, start, left_stick, right_stick,
  dpad_up, dpad_down, dpad_left, dpad_right,
  guide,
};
inline constexpr int kPadButtons = 17;

// A button of the controller and the key it presses.
struct PadButtonKey {
  PadButton button;
  ScanKey key;
};

// How a program's controls sit on a controller: the arrows on the d-pad and
// the left stick (unless the program has no use for them), and its buttons.
struct PadMapping {
  bool arrows = true;
  std::vector<PadButtonKey> buttons{};
};

// The page's touch pad: the arrow keys as a cross when the controller
// mapping has the arrows, and a button for each of the program's keys.
struct TouchPad {
  bool diagonals = false;  // Home, PgUp, End and PgDn in the cross's corners
  // The buttons besides the cross. Empty: the keys of the controller
  // mapping's buttons, or else those of the help lines that name one key.
  std::vector<ScanKey> keys{};
};

// What the program reads of one of its data files, so that the page can tell
// by what a file holds which data file it may take the place of
// (data_file_kind.h). A data file without a form is replaced by name only.
struct DataFileForm {
  std::string file;                         // one of data_files
  // A tile map: its first map_bytes bytes are read as tile numbers, each
  // below tiles (0: not a map).
  std::size_t map_bytes = 0;
  int tiles = 0;
  // PCX pictures: the offsets at which the program reads a header.
  std::vector<std::uint32_t> pictures_at{};
  // Why the program cannot use a file that has the form (a map it cannot be
  // played on), or an empty string; null: it uses every such file.
  std::string (*check)(std::span<const std::uint8_t> bytes) = nullptr;
};

// The page's map editor (map_editor.h) for a program that walks the 16 x 16
// map of the map-walk scene: its map file and the picture sheet whose tiles
// draw it. Empty names: the page has no editor.
struct MapEditing {
  std::string map_file{}, picture_sheet{};
};

// A key of the program and what it does, a line of --help; `brief` says it
// in a few words for the page's one line of keys (empty: keys and meaning).
struct KeyHelp {
  std::string keys, meaning, brief{};
};

struct ProgramInfo {
  std::string name;                       // for messages and --help
  std::string summary{};                  // one line for --help
  void (*program)() = nullptr;            // the program's main
  std::vector<std::string> data_files{};  // must be in the data folder before it starts
  std::vector<DataFileForm> data_forms{};  // what some of them hold
  std::vector<KeyHelp> keys{};            // the program's keys, for --help
  PadMapping pad{};                       // how a game controller's controls press its keys
  TouchPad touch{};                       // the page's touch pad
  MapEditing editor{};                    // the page's map editor, if the program has one
  std::string command{};  // how it was started, as a shell takes it (argv[0] as given); run() fills it in
};

}  // namespace pc::host
