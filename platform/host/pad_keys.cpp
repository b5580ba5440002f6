#include "platform/host/pad_keys.h"

#include <algorithm>

namespace pc::host {
namespace {

constexpr ScanKey kUp{0x48, true}, kDown{0x50, true}, kLeft{0x4B, true}, kRight{0x4D, true};

struct ButtonKey {
  PadButton button;
  ScanKey key;
};
constexpr ButtonKey kButtonKeys[] = {
    {PadButton::left_shoulder, {0x2A, false}},   // left Shift: darker
    {PadButton::right_shoulder, {0x36, false}},  // right Shift: brighter
    {PadButton::west, {0x0F, false}},            // Tab: the flash
    {PadButton::back, {0x01, false}},            // Esc: leave
};

// tan 22.5 degrees: where a direction's 45-degree sector meets the diagonal's.
constexpr double kSectorEdge = 0.41421356237309503;

}  // namespace

std::optional<ScanKey> pad_button_key(PadButton button) {
  for (const ButtonKey& b : kButtonKeys)
    if (b.button == button) return b.key;
  return std::nullopt;
}

Directions stick_directions(double x, double y) {
  if (x * x + y * y <= kStickDeadZone * kStickDeadZone) return {};
  const double ax = x < 0 ? -x : x, ay = y < 0 ? -y : y;
  const bool horizontal = ay < ax / kSectorEdge;  // not within 22.5 degrees of the vertical
  const bool vertical = ax < ay / kSectorEdge;
  return {vertical && y < 0, vertical && y > 0, horizontal && x < 0, horizontal && x > 0};
}

std::vector<ScanKey> pad_keys(const PadState& state) {
  const Directions stick = stick_directions(state.stick_x, state.stick_y);
  std::vector<ScanKey> keys;
  if (stick.up || state.pressed(PadButton::dpad_up)) keys.push_back(kUp);
  if (stick.down || state.pressed(PadButton::dpad_down)) keys.push_back(kDown);
  if (stick.left || state.pressed(PadButton::dpad_left)) keys.push_back(kLeft);
  if (stick.right || state.pressed(PadButton::dpad_right)) keys.push_back(kRight);
  for (const ButtonKey& b : kButtonKeys)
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
  for (ScanKey key : wanted) {
    if (has(held, key)) continue;
    changes.push_back({true, key});
    held.push_back(key);
  }
  return changes;
}

}  // namespace pc::host
