/*
 * Works out the touch pad in two steps: button_keys settles which keys get a button, and touch_pad
 * lays them out, the cross first and the rest behind it. Nothing is kept between calls. A place's
 * position in the returned list is its position on the pad, so empty places count too.
 */
#include "platform/host/touch_pad.h"

#include <algorithm>

#include "platform/host/key_codes.h"
#include "platform/host/key_names.h"

namespace pc::host {
namespace {

constexpr ScanKey kEsc{0x01, false};
constexpr ScanKey kUp{0x48, true}, kDown{0x50, true}, kLeft{0x4B, true}, kRight{0x4D, true};
constexpr ScanKey kHome{0x47, true}, kPgUp{0x49, true}, kEnd{0x4F, true}, kPgDn{0x51, true};

// The label of a key's button: arrows for the directions, the key script's
// name otherwise (the Shift keys spelt out).
std::string label(ScanKey key) {
  struct Label {
    ScanKey key;
    const char* text;
  };
  static constexpr Label kLabels[] = {
      {kUp, "\u2191"},   {kDown, "\u2193"}, {kLeft, "\u2190"}, {kRight, "\u2192"},
      {kHome, "\u2196"}, {kPgUp, "\u2197"}, {kEnd, "\u2199"},  {kPgDn, "\u2198"},
      {{0x2A, false}, "L Shift"}, {{0x36, false}, "R Shift"},
  };
  for (const Label& l : kLabels)
    if (l.key == key) return l.text;
  return key_name(key);
}

TouchButton button(ScanKey key) { return {std::string(code_for_scan_key(key)), label(key)}; }

// The keys of the buttons besides the cross, each once, in the order the
// program gives them.
std::vector<ScanKey> button_keys(const ProgramInfo& program) {
  // The sources are tried in turn, and a later one counts only while the list is still empty: a
  // single entry in touch.keys shuts out both the controller's buttons and the key help.
  std::vector<ScanKey> keys = program.touch.keys;
  if (keys.empty())
    for (const PadButtonKey& b : program.pad.buttons) keys.push_back(b.key);
  if (keys.empty())
    for (const KeyHelp& help : program.keys)
      if (const auto key = key_by_name(help.keys)) keys.push_back(*key);
  // The first occurrence fixes the order: Esc, Space, Esc gives Esc, Space. A key without a code
  // is dropped, as its button would read as an empty place.
  std::vector<ScanKey> once;
  for (ScanKey key : keys)
    if (std::find(once.begin(), once.end(), key) == once.end() && !code_for_scan_key(key).empty()) once.push_back(key);
  return once;
}

}  // namespace

std::vector<TouchButton> touch_pad(const ProgramInfo& program) {
  std::vector<ScanKey> keys = button_keys(program);
  std::vector<TouchButton> places;
  if (program.pad.arrows) {
    const bool corners = program.touch.diagonals;
    const auto esc = std::find(keys.begin(), keys.end(), kEsc);
    const TouchButton middle = esc != keys.end() ? button(kEsc) : TouchButton{};
    // Esc moves to the middle instead of showing twice; one erase is enough because button_keys
    // lists each key once.
    if (esc != keys.end()) keys.erase(esc);
    // Always nine places, so the keys after them start a fourth row: with Esc and Space, Space
    // gets index 9.
    places = {corners ? button(kHome) : TouchButton{}, button(kUp),   corners ? button(kPgUp) : TouchButton{},
              button(kLeft),                           middle,        button(kRight),
              corners ? button(kEnd) : TouchButton{},  button(kDown), corners ? button(kPgDn) : TouchButton{}};
  }
  for (ScanKey key : keys) places.push_back(button(key));
  return places;
}

}  // namespace pc::host
