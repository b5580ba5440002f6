// The page's map editor, without the page: the map, the cell cursor, the
// chosen tile, a selection and a copied stamp, the tools, and the history
// that undoes and redoes every one of them. The page's scripts hand it keys
// and pointer events (page_editor.cpp) and show the pictures it draws.
//
// Every tool that changes cells is one step of the history; a step that
// changes nothing is not kept. The history keeps the last kHistory steps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/map_files.h"
#include "platform/host/map_rule.h"

namespace pc::host {

struct MapCell {
  int column = 0, row = 0;
  bool operator==(const MapCell&) const = default;
};

// Cells from (left, top) to (right, bottom), both included.
struct MapRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const MapRect&) const = default;
  bool holds(MapCell c) const { return c.column >= left && c.column <= right && c.row >= top && c.row <= bottom; }
  static MapRect spanning(MapCell a, MapCell b);
};

// What the pointer does on the map.
enum class MapTool : std::uint8_t { paint, rectangle, flood, replace, eyedropper, select, paste };
inline constexpr int kMapTools = 7;

// What a key asked the page to do besides what the editor did itself.
enum class EditorKey : std::uint8_t {
  ignored,  // not the editor's key
  done,     // the editor took it (its pictures may have changed)
  walk,     // Enter: walk on the map
  save,     // Ctrl+S: save the map as the program's own file
};

class MapEditor {
 public:
  static constexpr std::size_t kHistory = 4096;

  explicit MapEditor(const MapBytes& map = {});

  const MapBytes& map() const { return map_; }
  // A map from outside in place of this one (an import, a file of the
  // user's): one step of the history like any tool.
  void load(const MapBytes& map);

  int tile() const { return tile_; }
  void choose_tile(int tile);  // wraps round the 48 tiles
  MapCell cursor() const { return cursor_; }
  void set_cursor(MapCell cell);
  const std::optional<MapRect>& selection() const { return selection_; }
  void select(MapRect rect);
  void clear_selection() { selection_.reset(); }
  // The stamp that copy() took: its width and height and its cells by rows.
  int stamp_width() const { return stamp_width_; }
  int stamp_height() const { return stamp_height_; }

  // The tools. A cell or rectangle outside the map is cut to it.
  void paint(MapCell cell);
  void fill(MapRect rect);
  // The cells of the cell's tile joined to it by their sides, in the
  // selection when the cell lies in one.
  void flood(MapCell cell);
  // Every cell of the cell's tile.
  void replace_all(MapCell cell);
  void pick(MapCell cell);  // the eyedropper: the cell's tile becomes the chosen one
  void copy(MapRect rect);
  // The stamp with its top-left corner at `cell`, cut at the map's edges.
  void paste(MapCell cell);

  // A drag of the paint tool: the cells painted between begin and end are
  // one step. Any other tool, undo and redo end the stroke first.
  void begin_stroke();
  void end_stroke();
  bool stroking() const { return stroke_.has_value(); }

  bool undo();
  bool redo();
  std::size_t undo_steps() const { return undo_.size(); }
  std::size_t redo_steps() const { return redo_.size(); }

  // A key of the browser's keyboard (KeyboardEvent.key, "ArrowUp", "[",
  // "f"), with Shift and Ctrl (or Command).
  EditorKey key(std::string_view key, bool shift, bool ctrl);

  // The pointer on the map with `tool`: kind 0 down, 1 moved while down, 2 up.
  void pointer(int kind, MapCell cell, MapTool tool);

  // The rule's verdict on the map now (map_rule.h), kept up to date.
  const std::optional<MapFault>& fault() const { return fault_; }

 private:
  struct Change {
    std::uint8_t at, before, after;
  };
  using Step = std::vector<Change>;

  void set(Step& step, MapCell cell, int tile);
  void keep(Step step);
  void apply(const Step& step, bool forward);

  MapBytes map_;
  int tile_ = 0;
  MapCell cursor_{kStartColumn, kStartRow};
  std::optional<MapCell> anchor_;  // where Shift and the arrows began the selection
  std::optional<MapRect> selection_;
  std::vector<std::uint8_t> stamp_;
  int stamp_width_ = 0, stamp_height_ = 0;
  std::deque<Step> undo_, redo_;
  std::optional<Step> stroke_;
  std::optional<MapCell> drag_from_;  // where a rectangle or selection drag began
  std::optional<MapFault> fault_;
};

// The editor's pictures, 0xAABBGGRR (red, green, blue, alpha in memory, as a
// canvas takes them). The map: 320 x 320, each cell its tile from the sheet
// with a grid, a corner mark on the cells that block, the 9 x 5 view around
// the start cell and the start cell outlined, the cell that breaks the rule
// crossed out, the selection and the cursor. The palette: the 48 tiles,
// 320 x 60, the chosen one outlined.
void draw_map_editor(const MapEditor& editor, const TileSheet& sheet, std::span<std::uint32_t> out);
void draw_tile_palette(const MapEditor& editor, const TileSheet& sheet, std::span<std::uint32_t> out);

}  // namespace pc::host
