// A game controller as keys of the PC keyboard: the d-pad and the left stick
// are the arrow keys, a diagonal two of them held at once as a player would
// press them, and the buttons are the keys that the program's mapping names
// (each program has its own, next to its keys). The program sees the same
// scan codes as from the keys, so it cannot tell.
//
// Plain data and functions, with no library's types: every host that reads
// controllers (SDL's game-controller API in the window, the browser's Gamepad
// API in a page) describes a controller's state in these terms and gets the
// keys it holds.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/program_info.h"
#include "platform/scan_key.h"

namespace pc::host {

struct PadState {
  std::array<bool, kPadButtons> buttons{};
  // The left stick, -1 (left, up) to 1 (right, down).
  double stick_x = 0, stick_y = 0;
  bool pressed(PadButton b) const { return buttons[int(b)]; }
};

// How far from the centre the stick must go before it counts.
inline constexpr double kStickDeadZone = 0.25;

// The key a button is in `mapping`, if any.
std::optional<ScanKey> pad_button_key(const PadMapping& mapping, PadButton button);

// The sentence of --help that says what the controller does:
// "A game controller is the keyboard too: d-pad or left stick the arrows,
// west button Tab, Back Esc." Empty when it does nothing.
std::string pad_help(const PadMapping& mapping);

struct Directions {
  bool up = false, down = false, left = false, right = false;
  friend bool operator==(Directions, Directions) = default;
};
// The arrow keys of a stick position: nothing within the dead zone; outside
// it, the nearest of the eight directions (each covers 45 degrees), a
// diagonal being two keys.
Directions stick_directions(double x, double y);

// The keys that a controller in `state` holds down, in a fixed order: the
// arrows (Up, Down, Left, Right) from the d-pad or the stick, then the buttons
// in the mapping's order.
std::vector<ScanKey> pad_keys(const PadState& state, const PadMapping& mapping);

// A key of the PC keyboard going down or up.
struct KeyChange {
  bool down;
  ScanKey key;
  friend bool operator==(KeyChange, KeyChange) = default;
};
// What the PC keyboard must be told so that the keys `held` become the keys
// `wanted` (those that the host's keys and controllers hold now, a key named
// twice held once): first the keys let go, in the order they were held, then
// the new ones, in the order wanted. `held` is brought up to date.
std::vector<KeyChange> key_changes(std::vector<ScanKey>& held, const std::vector<ScanKey>& wanted);

}  // namespace pc::host
