// The host's own commands and the keys and controller buttons bound to
// them: one table for the window and the page, which --help shows too. A
// hotkey never reaches the program, nor does the release of its key.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/pad_keys.h"
#include "platform/host/program_info.h"

namespace pc::host {

enum class HostCommand {
  fullscreen,  // full screen on and off
  screenshot,  // the screen as shown into a PNG file
  pause,       // the PC stands still, its clock too; again to go on
  slower,      // half the speed
  faster,      // double the speed
  advance,     // while paused: one frame on
  rewind,      // held: the session goes back, a quarter of a second a step
  clip,        // the last 10 seconds as a GIF
};

// The modifier keys held with a key, as the host knows them.
struct Modifiers {
  bool alt = false, ctrl = false;
  bool meta = false;  // the Command key of a Mac, the Windows key: only the page looks at it
};

// A key of the host keyboard by its USB HID usage (SDL's scancodes; the page
// turns KeyboardEvent.code into one), with the modifiers that must be held.
struct Hotkey {
  HostCommand command;
  int usage;
  bool alt = false, ctrl = false;
  const char* keys = nullptr;  // as --help writes the binding; null: a twin of the row above
};

// The first binding that the key `usage`, pressed with `held`, matches.
std::optional<HostCommand> hotkey_for(int usage, Modifiers held);
// Whether the page leaves the key to the browser: one of the browser's own
// shortcuts (F5, F11, and with Ctrl or Command: R, L, T, W, N, F, Tab, PgUp,
// PgDn, Plus, Minus, 0), or any key with Command held, unless it is a
// hotkey. The PC still sees such a key go down; if the browser then takes
// the focus, the page lets go of everything. `key`, the character the key
// types (KeyboardEvent.key), finds Plus and Minus wherever the layout has them.
bool browser_keeps(int usage, Modifiers held, std::string_view key = {});
// The command a controller button is bound to, unless the program's own
// mapping takes that button.
std::optional<HostCommand> pad_command_for(PadButton button, const PadMapping& program);

// The rows of --help for the hotkeys, for the program `name` (the
// screenshots' names), each with its meaning in a few words as well (brief:
// the page's buttons say that).
std::vector<KeyHelp> hotkey_help(const std::string& name);

// A command as the page names its button: "fullscreen", "screenshot", ...
const char* command_name(HostCommand command);

// A binding of --help (one that has its own row, not a twin) as the page
// presses it for its button: the command, its key, its modifiers and its row.
struct HotkeyRow {
  HostCommand command;
  int usage;
  bool alt, ctrl;
  KeyHelp help;
};
std::vector<HotkeyRow> hotkey_rows(const std::string& name);

// The sentence of --help on the controller's commands.
std::string pad_command_help();

// The name of the n-th screenshot of `program`: program-0001.png.
std::string screenshot_name(const std::string& program, int n);
// The name of the n-th clip of `program`: program-clip-0001.gif.
std::string clip_name(const std::string& program, int n);
// The name of the n-th recording of `program` as a file ending in
// `extension`: program-0001.keys, program-0001.gif.
std::string recording_name(const std::string& program, int n, const std::string& extension);

}  // namespace pc::host
