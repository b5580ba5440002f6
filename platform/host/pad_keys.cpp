/*
 * Turns a controller's state into key presses in two steps: pad_keys lists the keys held at this
 * moment, with stick and d-pad merged, and key_changes compares such a list with the keys held
 * before and gives the releases and presses between them. Nothing is remembered here: the caller
 * owns the held list and must pass the same one each time, or releases are lost and presses
 * repeated.
 */
#include "platform/host/pad_keys.h"

#include <algorithm>

#include "platform/host/key_names.h"

namespace pc::host {
namespace {

constexpr ScanKey kUp{0x48, true}, kDown{0x50, true}, kLeft{0x4B, true}, kRight{0x4D, true};

// The buttons as --help names them, in PadButton's order.
constexpr const char* kButtonNames[kPadButtons] = {
    "south button", "east button", "west button",  "north button", "left shoulder button", "right shoulder button",
    "left trigger", "right trigger", "Back",       "Start",        "left stick button",    "right stick button",
    "d-pad up",     "d-pad down",    "d-pad left", "d-pad right",  "Guide",
};

// tan 22.5 degrees: where a direction's 45-degree sector meets the diagonal's.
constexpr double kSectorEdge = 0.41421356237309503;

}  // namespace

std::optional<ScanKey> pad_button_key(const PadMapping& mapping, PadButton button) {
  for (const PadButtonKey& b : mapping.buttons)
    if (b.button == button) return b.key;
  return std::nullopt;
}

std::string pad_help(const PadMapping& mapping) {
  std::vector<std::string> parts;
  if (mapping.arrows) parts.push_back("d-pad or left stick the arrows");
  for (const PadButtonKey& b : mapping.buttons) parts.push_back(std::string(kButtonNames[int(b.button)]) + " " + key_name(b.key));
  if (parts.empty()) return {};
  std::string text = "A game controller is the keyboard too: ";
  for (std::size_t i = 0; i < parts.size(); ++i) text += (i ? ", " : "") + parts[i];
  return text + ".";
}

Directions stick_directions(double x, double y) {
  if (x * x + y * y <= kStickDeadZone * kStickDeadZone) return {};
  const double ax = x < 0 ? -x : x, ay = y < 0 ? -y : y;
  // Both tests hold only in a diagonal's sector: (0.5, 0.3) gives 0.3 < 1.21 and 0.5 < 0.72, so
  // right and down; at (0.5, 0.2) the second fails, 0.5 against 0.48, which leaves right alone.
  const bool horizontal = ay < ax / kSectorEdge;  // not within 22.5 degrees of the vertical
  const bool vertical = ax < ay / kSectorEdge;
  return {vertical && y < 0, vertical && y > 0, horizontal && x < 0, horizontal && x > 0};
}

std::vector<ScanKey> pad_keys(const PadState& state, const PadMapping& mapping) {
  std::vector<ScanKey> keys;
  if (mapping.arrows) {
    const Directions stick = stick_directions(state.stick_x, state.stick_y);
    if (stick.up || state.pressed(PadButton::dpad_up)) keys.push_back(kUp);
    if (stick.down || state.pressed(PadButton::dpad_down)) keys.push_back(kDown);
    if (stick.left || state.pressed(PadButton::dpad_left)) keys.push_back(kLeft);
    if (stick.right || state.pressed(PadButton::dpad_right)) keys.push_back(kRight);
  }
  // Two buttons mapped to one key put it in the list twice; key_changes presses it once.
  for (const PadButtonKey& b : mapping.buttons)
    if (state.pressed(b.button)) keys.push_back(b.key);
  return keys;
}

std::vector<KeyChange> key_changes(std::vector<ScanKey>& held, const std::vector<ScanKey>& wanted) {
  auto has = [](const std::vector<ScanKey>& keys, ScanKey key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
  };
  std::vector<KeyChange> changes;
  for (auto it = held.begin(); it != held.end();) {
    if (has(wanted, *it)) {
      ++it;
    } else {
      changes.push_back({false, *it});
      it = held.erase(it);
    }
  }
  // held grows as keys go down, so a key named twice in wanted is found there the second time:
  // held {Up} and wanted {Right, Right} give Up released, Right pressed.
  for (ScanKey key : wanted) {
    if (has(held, key)) continue;
    changes.push_back({true, key});
    held.push_back(key);
  }
  return changes;
}

}  // namespace pc::host
