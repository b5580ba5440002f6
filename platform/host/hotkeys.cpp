/*
 * Decides what a key press or controller button means to the host rather than to the emulated
 * program, and words the help for those bindings. One constant table feeds both the matching in
 * hotkey_for and the rows of hotkey_rows, so a binding changed there changes its behaviour and its
 * help together. browser_keeps asks hotkey_for first, and pad_command_for looks at the program's
 * mapping before its own table. Nothing here keeps state between calls; the file names at the end
 * are built from the arguments alone.
 */
#include "platform/host/hotkeys.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace pc::host {
namespace {

// USB HID usages of the keys bound.
constexpr int kEnter = 0x28, kKeypadEnter = 0x58, kPause = 0x48, kF9 = 0x42, kF10 = 0x43, kF11 = 0x44, kF12 = 0x45;

// The first row that matches wins: Ctrl+F12 and Alt+F12 before F12.
constexpr Hotkey kHotkeys[] = {
    {HostCommand::fullscreen, kEnter, true, false, "Alt+Enter"},
    {HostCommand::fullscreen, kKeypadEnter, true, false},
    {HostCommand::pause, kPause, true, false, "Alt+Pause"},
    {HostCommand::rewind, kF9, false, true, "Ctrl+F9"},
    {HostCommand::advance, kF10, false, true, "Ctrl+F10"},
    {HostCommand::slower, kF11, false, true, "Ctrl+F11"},
    {HostCommand::faster, kF12, false, true, "Ctrl+F12"},
    {HostCommand::clip, kF12, true, false, "Alt+F12"},
    {HostCommand::screenshot, kF12, false, false, "F12"},
};

// Unlike a Hotkey this has no modifiers and no help text; the wording for the controller lives in
// pad_command_help and must be kept in step by hand.
struct PadCommand {
  PadButton button;
  HostCommand command;
};
constexpr PadCommand kPadCommands[] = {
    {PadButton::guide, HostCommand::pause},
};

}  // namespace

// The flags of a row are demands, not an exact match: extra modifiers don't prevent a hit. With
// Ctrl and Alt both held, F12 gives faster, because the Ctrl+F12 row stands before the Alt+F12
// one; Shift+F12 is still a screenshot, since Modifiers has no Shift.
std::optional<HostCommand> hotkey_for(int usage, Modifiers held) {
  for (const Hotkey& h : kHotkeys)
    if (h.usage == usage && (!h.alt || held.alt) && (!h.ctrl || held.ctrl)) return h.command;
  return std::nullopt;
}

bool browser_keeps(int usage, Modifiers held, std::string_view key) {
  // USB HID usages of the browser's keys.
  constexpr int kF5 = 0x3E, kF = 0x09, kL = 0x0F, kN = 0x11, kR = 0x15, kT = 0x17, kW = 0x1A, kDigit0 = 0x27,
                kTab = 0x2B, kMinus = 0x2D, kEqual = 0x2E, kPageUp = 0x4B, kPageDown = 0x4E, kKeypadMinus = 0x56,
                kKeypadPlus = 0x57, kKeypad0 = 0x62;
  constexpr int kWithCtrl[] = {kR,        kL,     kT,     kW,      kN,          kF,           kTab,    kPageUp,
                               kPageDown, kEqual, kMinus, kDigit0, kKeypadPlus, kKeypadMinus, kKeypad0};
  // This has to come before the tests below: Ctrl+F11 is the host's slower, while F11 without Ctrl
  // goes to the browser.
  if (hotkey_for(usage, held)) return false;
  if (held.meta || usage == kF5 || usage == kF11) return true;
  // From here on Ctrl is required, so plain R or Tab stays with the PC.
  if (!held.ctrl) return false;
  const bool listed = std::find(std::begin(kWithCtrl), std::end(kWithCtrl), usage) != std::end(kWithCtrl);
  // The character catches layouts that put the sign on another key: where usage 0x30 types "+",
  // Ctrl with it is not in the list but still counts as zoom.
  return listed || key == "+" || key == "-" || key == "=";
}

// The program's own use of a button wins, so a mapping that takes Guide leaves no pause on the
// controller.
std::optional<HostCommand> pad_command_for(PadButton button, const PadMapping& program) {
  if (pad_button_key(program, button)) return std::nullopt;
  for (const PadCommand& p : kPadCommands)
    if (p.button == button) return p.command;
  return std::nullopt;
}

namespace {

// What a command does: its row of --help, and in a few words.
KeyHelp command_help(HostCommand command, const std::string& name) {
  // There is no default case; a value outside the enumerators falls through to the empty KeyHelp
  // below. The first field, the keys, stays empty here because it belongs to the binding, and
  // hotkey_rows fills it in.
  switch (command) {
    case HostCommand::fullscreen: return {"", "full screen on and off", "full screen on and off"};
    case HostCommand::screenshot:
      return {"",
              "screenshot: the screen as shown, as " + screenshot_name(name, 1) + ", " + screenshot_name(name, 2) +
                  ", … in the current folder (the name goes to standard error)",
              "the 320 x 200 screen as a PNG"};
    case HostCommand::pause:
      return {"",
              "pause: the emulated PC stands still, its clock too, with the last frame in the window and "
              "\"paused\" in the title; again to go on",
              "the PC stands still"};
    case HostCommand::rewind:
      return {"",
              "held: the session goes back a quarter of a second at a time, shown as it goes; let go, it goes on "
              "from there, and --record-keys records the way taken",
              "held, the session goes back"};
    case HostCommand::advance:
      return {"",
              "while paused: one frame on (1/70.086 s of the PC's time), the keys held staying held; the title "
              "shows the frame",
              "while paused, one frame on"};
    case HostCommand::slower:
      return {"", "half the speed, down to 1/16 (the title shows the new speed for a moment)", "half the speed"};
    case HostCommand::faster: return {"", "double the speed, up to 16, then max", "double the speed"};
    case HostCommand::clip:
      return {"",
              "clip: the last 10 seconds as a GIF, as " + clip_name(name, 1) + ", " + clip_name(name, 2) +
                  ", … in the current folder, the frames --record would have written for them, kept in memory",
              "the last 10 seconds as a GIF"};
  }
  return {};
}

}  // namespace

// The strings are literals, so the pointer stays valid for the whole run; an unknown value gives
// an empty string, not null.
const char* command_name(HostCommand command) {
  switch (command) {
    case HostCommand::fullscreen: return "fullscreen";
    case HostCommand::screenshot: return "screenshot";
    case HostCommand::pause: return "pause";
    case HostCommand::slower: return "slower";
    case HostCommand::faster: return "faster";
    case HostCommand::advance: return "advance";
    case HostCommand::rewind: return "rewind";
    case HostCommand::clip: return "clip";
  }
  return "";
}

std::vector<HotkeyRow> hotkey_rows(const std::string& name) {
  std::vector<HotkeyRow> rows;
  for (const Hotkey& h : kHotkeys) {
    // Skips twins such as keypad Enter, so the nine bindings give eight rows, in matching order.
    if (!h.keys) continue;
    KeyHelp help = command_help(h.command, name);
    help.keys = h.keys;
    rows.push_back({h.command, h.usage, h.alt, h.ctrl, std::move(help)});
  }
  return rows;
}

std::vector<KeyHelp> hotkey_help(const std::string& name) {
  std::vector<KeyHelp> help;
  // The rows are a temporary that lives until the loop ends, so their help can be moved out
  // instead of copied.
  for (HotkeyRow& row : hotkey_rows(name)) help.push_back(std::move(row.help));
  return help;
}

std::string pad_command_help() { return "A game controller's Guide button pauses too."; }

// Four digits are a minimum, not a limit: 7 becomes "-0007" and 12345 becomes "-12345". The buffer
// has room for the dash and any 32-bit number with its sign.
std::string recording_name(const std::string& program, int n, const std::string& extension) {
  char number[16];
  std::snprintf(number, sizeof number, "-%04d", n);
  return program + number + extension;
}

std::string screenshot_name(const std::string& program, int n) { return recording_name(program, n, ".png"); }

// The "-clip" goes in before the number, which keeps clips apart from recordings that also end in
// .gif.
std::string clip_name(const std::string& program, int n) { return recording_name(program + "-clip", n, ".gif"); }

}  // namespace pc::host
