// The page's touch pad for a program: which buttons, where, and what each
// is labelled, from the program's description (ProgramInfo::touch, its
// controller mapping and its keys).
#pragma once

#include <string>
#include <vector>

#include "platform/host/program_info.h"

namespace pc::host {

// A place of the pad: the key it holds down, by its KeyboardEvent.code (as
// the page's keys reach the session), and its label. An empty code leaves
// the place empty.
struct TouchButton {
  std::string code, label;
  friend bool operator==(const TouchButton&, const TouchButton&) = default;
};

// The pad's places, three to a row: first the cross of the arrow keys when
// the program's controller mapping has the arrows (Esc in its middle, when
// the program has Esc), then the other keys in order. Empty when the
// program has no keys to put there.
std::vector<TouchButton> touch_pad(const ProgramInfo& program);

}  // namespace pc::host
