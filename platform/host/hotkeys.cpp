/*
 * Turns key presses and controller buttons into host commands by searching two constant tables
 * from the top. The decision on what the browser may keep starts with the same key search, so a
 * binding added to the table is taken from the browser too. The help rows also come from that
 * table, while their wording is chosen by command. Nothing here keeps state or carries out a
 * command; callers get a value and act on it.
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

struct PadCommand {
  PadButton button;
  HostCommand command;
};
constexpr PadCommand kPadCommands[] = {
    {PadButton::guide, HostCommand::pause},
};

}  // namespace

// A row's modifiers must be held, but extra ones do not prevent a match. Ctrl+Alt+F12 therefore
// gives faster, whose row stands above clip, and F12 reaches the screenshot row only when neither
// Ctrl nor Alt is held.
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
  // Hotkeys are tested first because they overlap the browser's keys: Ctrl+F11 is slower and stays
  // with the host, while F11 alone goes on to the next test and is left to the browser.
  if (hotkey_for(usage, held)) return false;
  if (held.meta || usage == kF5 || usage == kF11) return true;
  if (!held.ctrl) return false;
  const bool listed = std::find(std::begin(kWithCtrl), std::end(kWithCtrl), usage) != std::end(kWithCtrl);
  // The usage gives a key's place, not its character. On a German layout plus sits at usage 0x30,
  // which is not listed, so the typed "+" has to be compared as well.
  return listed || key == "+" || key == "-" || key == "=";
}

std::optional<HostCommand> pad_command_for(PadButton button, const PadMapping& program) {
  // The program's mapping is asked first: a program that uses Guide itself gets the button, and it
  // no longer pauses.
  if (pad_button_key(program, button)) return std::nullopt;
  for (const PadCommand& p : kPadCommands)
    if (p.button == button) return p.command;
  return std::nullopt;
}

std::vector<KeyHelp> hotkey_help(const std::string& name) {
  auto meaning = [&](HostCommand command) -> std::string {
    // A new command needs a case here; without one its row appears in the help with an empty
    // meaning.
    switch (command) {
      case HostCommand::fullscreen: return "full screen on and off";
      case HostCommand::screenshot:
        return "screenshot: the screen as shown, as " + screenshot_name(name, 1) + ", " + screenshot_name(name, 2) +
               ", … in the current folder (the name goes to standard error)";
      case HostCommand::pause:
        return "pause: the emulated PC stands still, its clock too, with the last frame in the window and "
               "\"paused\" in the title; again to go on";
      case HostCommand::rewind:
        return "held: the session goes back a quarter of a second at a time, shown as it goes; let go, it goes on "
               "from there, and --record-keys records the way taken";
      case HostCommand::advance:
        return "while paused: one frame on (1/70.086 s of the PC's time), the keys held staying held; the title "
               "shows the frame";
      case HostCommand::slower: return "half the speed, down to 1/16 (the title shows the new speed for a moment)";
      case HostCommand::faster: return "double the speed, up to 16, then max";
      case HostCommand::clip:
        return "clip: the last 10 seconds as a GIF, as " + clip_name(name, 1) + ", " + clip_name(name, 2) +
               ", … in the current folder, the frames --record would have written for them, kept in memory";
    }
    return {};
  };
  std::vector<KeyHelp> rows;
  // Rows without a key text are left out, so the keypad Enter twin adds no second line for full
  // screen.
  for (const Hotkey& h : kHotkeys)
    if (h.keys) rows.push_back({h.keys, meaning(h.command)});
  return rows;
}

// This sentence is not built from kPadCommands, so a change to that table has to be repeated here.
std::string pad_command_help() { return "A game controller's Guide button pauses too."; }

std::string screenshot_name(const std::string& program, int n) {
  char number[16];
  // Four digits are a minimum, not a limit: 7 gives -0007.png and 12345 gives -12345.png. The
  // largest int takes 15 characters, which with the closing zero just fill the buffer.
  std::snprintf(number, sizeof number, "-%04d.png", n);
  return program + number;
}

std::string clip_name(const std::string& program, int n) {
  char number[24];
  std::snprintf(number, sizeof number, "-clip-%04d.gif", n);
  return program + number;
}

}  // namespace pc::host
