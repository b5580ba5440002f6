// The page's map editor under random sequences of its tools, keys and
// pointer events.
//
// Input: 256 bytes of the first map (each taken modulo 48), then operations
// of three bytes each: what (the first byte modulo 16) and two arguments:
//   0 paint   1 fill   2 flood   3 replace all   4 eyedropper   5 copy
//   6 paste   7 choose a tile   8 load a map made of the arguments
//   9 a pointer event of a tool  10 a key  11 undo  12 redo  13 a selection
//   14 a stroke begun or ended  15 the cursor set
//
// What must hold: every cell is a tile (0 to 47); the rule's verdict is the
// rule's on the map now; a tool's step undone and redone at once gives back
// the maps before and after it; the history's steps undo, all of them, to
// the first map and redo to the last.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/host/map_editor.h"

namespace {

using pc::host::MapBytes;
using pc::host::MapEditor;

pc::host::MapCell cell_of(std::uint8_t a) { return {a % 18 - 1, a / 18 % 18 - 1}; }  // a few beyond the edges

void expect_sound(const MapEditor& e) {
  for (const std::uint8_t tile : e.map()) fuzz::check(tile < pc::host::kMapTiles, "a cell holds no tile");
  const auto fault = pc::host::check_walk_map(e.map());
  fuzz::check(fault.has_value() == e.fault().has_value() && (!fault || fault->why == e.fault()->why),
              "the editor's verdict is not the rule's");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 256) return -1;
  MapBytes first;
  for (std::size_t i = 0; i < 256; ++i) first[i] = std::uint8_t(data[i] % 48);
  MapEditor e(first);
  static const char* const kKeys[] = {"ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "[", "]", " ", "f",
                                      "R", "i", "b", "c", "v", "z", "y", "Z", "s", "Enter", "x", "F5"};
  constexpr std::size_t kMostOperations = 1500;  // fewer than the history keeps
  for (std::size_t at = 256, n = 0; at + 3 <= size && n < kMostOperations; at += 3, ++n) {
    const std::uint8_t what = data[at] % 16, a = data[at + 1], b = data[at + 2];
    const MapBytes before = e.map();
    const bool stroke_open = e.stroking();
    switch (what) {
      case 0: e.paint(cell_of(a)); break;
      case 1: e.fill(pc::host::MapRect::spanning(cell_of(a), cell_of(b))); break;
      case 2: e.flood(cell_of(a)); break;
      case 3: e.replace_all(cell_of(a)); break;
      case 4: e.pick(cell_of(a)); break;
      case 5: e.copy(pc::host::MapRect::spanning(cell_of(a), cell_of(b))); break;
      case 6: e.paste(cell_of(a)); break;
      case 7: e.choose_tile(a - 128); break;
      case 8: {
        MapBytes map;
        for (int k = 0; k < 256; ++k) map[std::size_t(k)] = std::uint8_t((a * k + b) % 48);
        e.load(map);
        break;
      }
      case 9: e.pointer(b % 3, cell_of(a), pc::host::MapTool(b / 3 % pc::host::kMapTools)); break;
      case 10: e.key(kKeys[a % 20], b & 1, b & 2); break;
      case 11: e.undo(); break;
      case 12: e.redo(); break;
      case 13: e.select(pc::host::MapRect::spanning(cell_of(a), cell_of(b))); break;
      case 14: a & 1 ? e.begin_stroke() : e.end_stroke(); break;
      case 15: e.set_cursor(cell_of(a)); break;
    }
    expect_sound(e);
    // A tool used outside a stroke of paint (whose cells become one step
    // when it ends) changes the map by one new step, which undone and
    // redone at once gives back the map before it and the map after it.
    const bool tool = what <= 6 && !stroke_open;
    fuzz::check(!tool || e.map() == before || (e.undo_steps() > 0 && e.redo_steps() == 0),
                "a tool changed the map without a step of the history");
    if (tool && e.map() != before) {
      const MapBytes after = e.map();
      fuzz::check(e.undo() && e.map() == before, "undo does not give back the map before the step");
      fuzz::check(e.redo() && e.map() == after, "redo does not give back the map after the step");
    }
  }
  e.end_stroke();
  const MapBytes last = e.map();
  const std::size_t steps = e.undo_steps(), redos = e.redo_steps();
  for (std::size_t k = 0; k < steps; ++k) fuzz::check(e.undo(), "a step of the history could not be undone");
  fuzz::check(!e.undo(), "more steps undone than the history held");
  // The redo steps held at the end lie beyond the last map: redo back to it.
  for (std::size_t k = 0; k < steps; ++k) fuzz::check(e.redo(), "a step could not be redone");
  fuzz::check(e.map() == last, "redoing every step did not give the last map");
  fuzz::check(e.redo_steps() == redos, "the redo steps beyond the last map changed");
  while (e.undo()) {
  }
  fuzz::check(e.map() == first, "undoing every step did not give back the first map");
  expect_sound(e);
  return 0;
}
