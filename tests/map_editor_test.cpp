// The page's map editor without the page: each tool, the history that undoes
// and redoes them, the keys and the pointer, and the rule's verdict kept up
// to date.
#include "platform/host/map_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pc::host::EditorKey;
using pc::host::MapBytes;
using pc::host::MapCell;
using pc::host::MapEditor;
using pc::host::MapRect;
using pc::host::MapTool;

// Blocking tile 20 around a walkable rectangle of tile 0 (columns 4 to 11,
// rows 2 to 13): a map the walk can be played on.
MapBytes closed_map() {
  MapBytes map;
  map.fill(20);
  for (int row = 2; row <= 13; ++row)
    for (int column = 4; column <= 11; ++column) map[std::size_t(16 * row + column)] = 0;
  return map;
}

int at(const MapEditor& e, int column, int row) { return e.map()[std::size_t(16 * row + column)]; }

TEST(MapEditor, paint_and_rectangle_fill_set_the_chosen_tile) {
  MapEditor e(closed_map());
  e.choose_tile(7);
  e.paint({5, 5});
  EXPECT_EQ(at(e, 5, 5), 7);
  e.choose_tile(-1);  // wraps round to the last tile
  EXPECT_EQ(e.tile(), 47);
  e.fill({6, 3, 4, 2});  // corners in any order, both included
  for (int row = 0; row < 16; ++row)
    for (int column = 0; column < 16; ++column)
      EXPECT_EQ(at(e, column, row), column >= 4 && column <= 6 && row >= 2 && row <= 3 ? 47
                                    : column == 5 && row == 5                      ? 7
                                                                                   : closed_map()[std::size_t(16 * row + column)]);
}

TEST(MapEditor, flood_fill_takes_the_cells_joined_by_their_sides_and_stays_in_the_selection) {
  MapBytes map{};
  map.fill(1);
  map[16 * 3 + 3] = 2;  // a wall of 2 across column 3, with a corner gap at row 8 only diagonally
  for (int row = 0; row < 16; ++row) map[std::size_t(16 * row + 8)] = 2;
  map[16 * 8 + 8] = 1;
  map[16 * 9 + 8] = 2;
  MapEditor e(map);
  e.choose_tile(5);
  e.flood({0, 0});
  EXPECT_EQ(at(e, 7, 15), 5);
  EXPECT_EQ(at(e, 8, 8), 5) << "joined by its side to (7, 8)";
  EXPECT_EQ(at(e, 9, 0), 5) << "through the gap at (8, 8)";
  EXPECT_EQ(at(e, 3, 3), 2) << "another tile";
  e.undo();
  // A diagonal neighbour is not joined.
  MapBytes diagonal{};
  diagonal.fill(9);
  diagonal[0] = 1;
  diagonal[17] = 1;
  MapEditor d(diagonal);
  d.choose_tile(3);
  d.flood({0, 0});
  EXPECT_EQ(d.map()[0], 3);
  EXPECT_EQ(d.map()[17], 1);
  // With a selection that holds the cell, the fill stays inside it.
  e.select({1, 1, 2, 2});
  e.flood({1, 1});
  for (int row = 0; row < 16; ++row)
    for (int column = 0; column < 16; ++column)
      EXPECT_EQ(at(e, column, row) == 5, column >= 1 && column <= 2 && row >= 1 && row <= 2) << column << ", " << row;
}

TEST(MapEditor, replace_all_eyedropper_and_stamps) {
  MapEditor e(closed_map());
  e.choose_tile(33);
  e.replace_all({0, 0});  // every 20 becomes 33
  for (std::size_t i = 0; i < 256; ++i) EXPECT_EQ(e.map()[i], closed_map()[i] == 20 ? 33 : 0);
  e.pick({5, 5});
  EXPECT_EQ(e.tile(), 0);
  e.pick({0, 0});
  EXPECT_EQ(e.tile(), 33);

  // A stamp of 2 x 3 cells, pasted by its top-left corner, cut at the map's edge.
  e.choose_tile(4);
  e.fill({5, 5, 6, 5});
  e.choose_tile(6);
  e.fill({5, 6, 6, 7});
  e.copy({6, 7, 5, 5});
  EXPECT_EQ(e.stamp_width(), 2);
  EXPECT_EQ(e.stamp_height(), 3);
  e.paste({9, 3});
  EXPECT_EQ(at(e, 9, 3), 4);
  EXPECT_EQ(at(e, 10, 3), 4);
  EXPECT_EQ(at(e, 9, 5), 6);
  EXPECT_EQ(at(e, 10, 6), 0) << "below the stamp";
  e.paste({15, 14});
  EXPECT_EQ(at(e, 15, 14), 4);
  EXPECT_EQ(at(e, 15, 15), 6);
}

TEST(MapEditor, undo_and_redo_cover_every_tool_over_thousands_of_steps) {
  const MapBytes first = closed_map();
  MapEditor e(first);
  std::vector<MapBytes> states{first};
  auto step = [&](auto tool) {
    tool();
    states.push_back(e.map());
  };
  e.choose_tile(9);
  step([&] { e.paint({1, 1}); });
  step([&] { e.fill({2, 2, 5, 5}); });
  e.choose_tile(12);
  step([&] { e.flood({6, 6}); });
  step([&] { e.replace_all({1, 1}); });
  e.copy({0, 0, 3, 3});
  step([&] { e.paste({10, 10}); });
  MapBytes imported{};
  imported.fill(3);
  step([&] { e.load(imported); });
  ASSERT_EQ(e.undo_steps(), states.size() - 1);
  for (std::size_t k = states.size() - 1; k > 0; --k) {
    EXPECT_EQ(e.map(), states[k]);
    EXPECT_TRUE(e.undo());
  }
  EXPECT_EQ(e.map(), first);
  EXPECT_FALSE(e.undo());
  for (std::size_t k = 1; k < states.size(); ++k) {
    EXPECT_TRUE(e.redo());
    EXPECT_EQ(e.map(), states[k]);
  }
  EXPECT_FALSE(e.redo());

  // A step that changes nothing is none; a new step after an undo drops the redo steps.
  const std::size_t kept = e.undo_steps();
  e.choose_tile(3);
  e.paint({0, 0});
  EXPECT_EQ(e.undo_steps(), kept);
  e.undo();
  e.paint({0, 0});
  EXPECT_EQ(e.redo_steps(), 0u);

  // 1 500 steps, all undone.
  MapEditor many(first);
  for (int k = 0; k < 1500; ++k) {
    many.choose_tile(1 + k % 9);  // never what the cell holds
    many.paint({k % 16, k / 16 % 16});
  }
  int undone = 0;
  while (many.undo()) ++undone;
  EXPECT_GE(undone, 1000);
  EXPECT_EQ(undone, 1500);
  EXPECT_EQ(many.map(), first);
}

TEST(MapEditor, the_keys_of_the_page) {
  MapEditor e(closed_map());
  EXPECT_EQ(e.cursor(), (MapCell{4, 2})) << "the cursor starts on the walker's start cell";
  struct Case {
    const char* key;
    bool shift, ctrl;
    EditorKey result;
  };
  // Right, Down, Down, ]: tile 1, Space paints (5, 4).
  for (const Case& c : {Case{"ArrowRight", false, false, EditorKey::done}, Case{"ArrowDown", false, false, EditorKey::done},
                        Case{"ArrowDown", false, false, EditorKey::done}, Case{"]", false, false, EditorKey::done},
                        Case{" ", false, false, EditorKey::done}})
    EXPECT_EQ(e.key(c.key, c.shift, c.ctrl), c.result) << c.key;
  EXPECT_EQ(e.cursor(), (MapCell{5, 4}));
  EXPECT_EQ(at(e, 5, 4), 1);
  e.key("[", false, false);
  e.key("[", false, false);
  EXPECT_EQ(e.tile(), 47);
  e.key("I", false, false);  // the eyedropper, upper or lower case
  EXPECT_EQ(e.tile(), 1);
  // F floods from the cursor: the lone 1 at (5, 4) becomes 2, then the 0s around it.
  e.key("]", false, false);
  e.key("f", false, false);
  EXPECT_EQ(at(e, 5, 4), 2);
  EXPECT_EQ(at(e, 4, 2), 0);
  e.key("ArrowLeft", false, false);  // (4, 4), tile 0
  e.key("f", false, false);
  EXPECT_EQ(at(e, 11, 13), 2);
  e.key("z", false, true);
  EXPECT_EQ(at(e, 11, 13), 0);
  EXPECT_EQ(e.key("Z", true, true), EditorKey::done);  // Ctrl+Shift+Z redoes
  EXPECT_EQ(at(e, 11, 13), 2);
  e.key("z", false, true);
  e.key("y", false, true);  // Ctrl+Y redoes
  EXPECT_EQ(at(e, 11, 13), 2);
  e.key("z", false, true);
  // R replaces every cell of the cursor's tile (0) by the chosen one.
  e.choose_tile(8);
  e.key("r", false, false);
  EXPECT_EQ(at(e, 11, 13), 8);
  EXPECT_EQ(at(e, 5, 4), 2);
  e.key("z", false, true);
  // Shift and the arrows select from the cursor; B fills, Ctrl+C and Ctrl+V stamp it.
  e.set_cursor({6, 6});
  e.key("ArrowRight", true, false);
  e.key("ArrowDown", true, false);
  ASSERT_TRUE(e.selection());
  EXPECT_EQ(*e.selection(), (MapRect{6, 6, 7, 7}));
  e.choose_tile(9);
  e.key("b", false, false);
  EXPECT_EQ(at(e, 6, 6), 9);
  EXPECT_EQ(at(e, 7, 7), 9);
  EXPECT_EQ(at(e, 8, 7), 0);
  EXPECT_EQ(e.key("c", false, true), EditorKey::done);
  e.key("ArrowRight", false, false);  // a plain arrow ends the selection
  EXPECT_FALSE(e.selection());
  e.set_cursor({9, 9});
  EXPECT_EQ(e.key("v", false, true), EditorKey::done);
  EXPECT_EQ(at(e, 9, 9), 9);
  EXPECT_EQ(at(e, 10, 10), 9);
  EXPECT_EQ(at(e, 11, 11), 0);
  EXPECT_EQ(e.key("Enter", false, false), EditorKey::walk);
  EXPECT_EQ(e.key("s", false, true), EditorKey::save);
  EXPECT_EQ(e.key("r", false, true), EditorKey::ignored) << "Ctrl+R stays the browser's";
  EXPECT_EQ(e.key("q", false, false), EditorKey::ignored);
  EXPECT_EQ(e.key("F5", false, false), EditorKey::ignored);
  // The cursor stops at the map's edge.
  for (int k = 0; k < 20; ++k) e.key("ArrowUp", false, false);
  EXPECT_EQ(e.cursor().row, 0);
}

TEST(MapEditor, the_pointer_paints_a_drag_as_one_step_and_drags_rectangles) {
  MapEditor e(closed_map());
  e.choose_tile(5);
  e.pointer(0, {4, 4}, MapTool::paint);
  e.pointer(1, {5, 4}, MapTool::paint);
  e.pointer(1, {6, 5}, MapTool::paint);
  e.pointer(2, {6, 5}, MapTool::paint);
  EXPECT_EQ(at(e, 4, 4) + at(e, 5, 4) + at(e, 6, 5), 15);
  EXPECT_EQ(e.undo_steps(), 1u);
  e.undo();
  EXPECT_EQ(e.map(), closed_map());

  // A tool used while a stroke is open (a key during a drag) ends the stroke
  // first: the stroke and the tool are two steps, undone in turn.
  e.pointer(0, {4, 4}, MapTool::paint);
  const MapBytes stroked = e.map();
  e.choose_tile(9);
  e.flood({4, 4});
  e.pointer(2, {4, 4}, MapTool::paint);
  EXPECT_EQ(at(e, 4, 4), 9);
  e.undo();
  EXPECT_EQ(e.map(), stroked);
  e.undo();
  EXPECT_EQ(e.map(), closed_map());
  e.choose_tile(5);

  e.pointer(0, {8, 8}, MapTool::rectangle);
  e.pointer(1, {9, 10}, MapTool::rectangle);
  EXPECT_EQ(at(e, 8, 8), 0) << "the rectangle is filled when the pointer goes up";
  e.pointer(2, {7, 10}, MapTool::rectangle);
  EXPECT_EQ(at(e, 7, 8) + at(e, 8, 10) + at(e, 9, 9), 10) << "the first cell to the last";
  EXPECT_EQ(at(e, 9, 8), 0);
  EXPECT_EQ(e.undo_steps(), 1u);

  e.pointer(0, {1, 1}, MapTool::select);
  e.pointer(2, {-3, 40}, MapTool::select);  // cut to the map
  ASSERT_TRUE(e.selection());
  EXPECT_EQ(*e.selection(), (MapRect{0, 1, 1, 15}));
  e.pointer(0, {1, 1}, MapTool::eyedropper);
  EXPECT_EQ(e.tile(), 20);
  e.pointer(0, {4, 2}, MapTool::flood);
  EXPECT_EQ(at(e, 11, 13), 20);
  EXPECT_EQ(e.cursor(), (MapCell{4, 2}));
  // The stamp where the pointer goes down; replace all from the cell tapped.
  e.undo();
  e.copy({8, 8, 9, 8});  // 5 and 0
  e.pointer(0, {14, 0}, MapTool::paste);
  e.pointer(2, {14, 0}, MapTool::paste);
  EXPECT_EQ(at(e, 14, 0), 5);
  EXPECT_EQ(at(e, 15, 0), 0);
  e.choose_tile(30);
  e.pointer(0, {15, 0}, MapTool::replace);
  for (std::size_t i = 0; i < 256; ++i) EXPECT_NE(e.map()[i], 0) << "cell " << i;
}

TEST(MapEditor, the_rules_verdict_follows_every_change) {
  MapEditor e(closed_map());
  EXPECT_FALSE(e.fault());
  e.choose_tile(0);
  e.paint({12, 7});  // a way out through the right border
  ASSERT_TRUE(e.fault());
  EXPECT_EQ(e.fault()->column, 12);
  EXPECT_EQ(e.fault()->row, 7);
  e.undo();
  EXPECT_FALSE(e.fault());
  e.redo();
  EXPECT_TRUE(e.fault());
}

}  // namespace
