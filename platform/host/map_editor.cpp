/*
 * Edits a square map of tile bytes and draws two pictures of it. A tool sends its cell changes
 * through set(), which writes the map at once and notes the old byte in a Step; keep() then files
 * the step for undo() and checks the map again. key() and pointer() turn input into calls of these
 * tools, which share the cursor, the chosen tile and the selection. An open stroke holds its step
 * back until end_stroke(), so the other tools that change cells close it first. The drawing
 * functions read the editor through its accessors and write packed pixels into the caller's
 * buffer.
 */
#include "platform/host/map_editor.h"

#include <algorithm>
#include <utility>

namespace pc::host {
namespace {

// Gives a cell that at_of() can index: with 16 cells a side, (-3, 20) becomes (0, 15).
MapCell inside(MapCell c) {
  return {std::clamp(c.column, 0, kMapSide - 1), std::clamp(c.row, 0, kMapSide - 1)};
}

// Rows lie one after another, so (3, 2) is 35 with 16 cells a side. The cell must be in the map
// already: (16, 0) would give 16, which is the cell (0, 1).
int at_of(MapCell c) { return kMapSide * c.row + c.column; }

}  // namespace

// The corners may come in any order and may lie outside: (9, 2) and (4, 20) give columns 4 to 9
// and rows 2 to 15.
MapRect MapRect::spanning(MapCell a, MapCell b) {
  a = inside(a);
  b = inside(b);
  return {std::min(a.column, b.column), std::min(a.row, b.row), std::max(a.column, b.column), std::max(a.row, b.row)};
}

MapEditor::MapEditor(const MapBytes& map) : map_(map), fault_(check_walk_map(map_)) {}

// The cell must lie in the map, since nothing here clamps it; callers clamp it or stay within
// bounds that do.
void MapEditor::set(Step& step, MapCell cell, int tile) {
  const int at = at_of(cell);
  // A cell that already holds the tile leaves no record, which is how keep() can tell a step that
  // changed nothing.
  if (map_[std::size_t(at)] == tile) return;
  step.push_back({std::uint8_t(at), map_[std::size_t(at)], std::uint8_t(tile)});
  map_[std::size_t(at)] = std::uint8_t(tile);
}

// A step done: into the history (the redo steps are gone), unless it changed nothing.
void MapEditor::keep(Step step) {
  // Leaving here also spares the redo steps, and fault_ still holds because the map is as it was.
  if (step.empty()) return;
  undo_.push_back(std::move(step));
  if (undo_.size() > kHistory) undo_.pop_front();
  redo_.clear();
  fault_ = check_walk_map(map_);
}

// A stroke can hold the same cell twice if the chosen tile changes during it, so going back must
// run from the last change to the first. With cell 5 going 1, 2, 3, the reverse order restores 2
// and then 1; the forward order would end at 2.
void MapEditor::apply(const Step& step, bool forward) {
  if (forward)
    for (const Change& c : step) map_[c.at] = c.after;
  else
    for (auto c = step.rbegin(); c != step.rend(); ++c) map_[c->at] = c->before;
  fault_ = check_walk_map(map_);
}

void MapEditor::load(const MapBytes& map) {
  end_stroke();
  Step step;
  // Going through set() records just the cells that differ, so loading the same map again adds no
  // step.
  for (int at = 0; at < kMapCells; ++at) set(step, {at % kMapSide, at / kMapSide}, map[std::size_t(at)]);
  keep(std::move(step));
}

// The second remainder is for negative numbers, whose first remainder is negative in C++: -1 gives
// -1, then 47, and stays 47; 48 gives 0.
void MapEditor::choose_tile(int tile) { tile_ = ((tile % kMapTiles) + kMapTiles) % kMapTiles; }

void MapEditor::set_cursor(MapCell cell) { cursor_ = inside(cell); }

// Passing the corners through spanning() keeps the selection sorted and inside the map, which
// flood() relies on when it uses it as its bounds.
void MapEditor::select(MapRect rect) { selection_ = MapRect::spanning({rect.left, rect.top}, {rect.right, rect.bottom}); }

void MapEditor::paint(MapCell cell) {
  cell = inside(cell);
  // In a stroke the change joins the open step. keep() will not run until the stroke ends, so the
  // verdict is renewed here.
  if (stroke_) {
    set(*stroke_, cell, tile_);
    fault_ = check_walk_map(map_);
    return;
  }
  Step step;
  set(step, cell, tile_);
  keep(std::move(step));
}

void MapEditor::fill(MapRect rect) {
  end_stroke();  // a stroke of paint open is a step before this one
  rect = MapRect::spanning({rect.left, rect.top}, {rect.right, rect.bottom});
  Step step;
  for (int row = rect.top; row <= rect.bottom; ++row)
    for (int column = rect.left; column <= rect.right; ++column) set(step, {column, row}, tile_);
  keep(std::move(step));
}

// Spreads from a stack of cells whose neighbours are still to be looked at. A cell is painted when
// it is pushed, so it no longer matches `from` and cannot be pushed twice.
void MapEditor::flood(MapCell cell) {
  cell = inside(cell);
  const MapRect bounds =
      selection_ && selection_->holds(cell) ? *selection_ : MapRect{0, 0, kMapSide - 1, kMapSide - 1};
  end_stroke();
  const int from = map_[std::size_t(at_of(cell))];
  // Without this return, painted cells would still match `from`, and neighbours would push each
  // other without end.
  if (from == tile_) return;
  Step step;
  std::vector<MapCell> todo{cell};
  set(step, cell, tile_);
  while (!todo.empty()) {
    const MapCell c = todo.back();
    todo.pop_back();
    for (const MapCell next : {MapCell{c.column - 1, c.row}, MapCell{c.column + 1, c.row}, MapCell{c.column, c.row - 1},
                               MapCell{c.column, c.row + 1}}) {
      // The bounds test has to come first: a neighbour may be at column -1 or row 16, where the
      // map must not be read.
      if (!bounds.holds(next) || map_[std::size_t(at_of(next))] != from) continue;
      set(step, next, tile_);
      todo.push_back(next);
    }
  }
  keep(std::move(step));
}

void MapEditor::replace_all(MapCell cell) {
  end_stroke();
  // The tile is read before the loop, because the loop overwrites the given cell too.
  const int from = map_[std::size_t(at_of(inside(cell)))];
  Step step;
  for (int at = 0; at < kMapCells; ++at)
    if (map_[std::size_t(at)] == from) set(step, {at % kMapSide, at / kMapSide}, tile_);
  keep(std::move(step));
}

// A map byte can be above the last tile, and the remainder keeps tile_ a tile of the sheet: 50
// becomes 2.
void MapEditor::pick(MapCell cell) { tile_ = map_[std::size_t(at_of(inside(cell)))] % kMapTiles; }

void MapEditor::copy(MapRect rect) {
  rect = MapRect::spanning({rect.left, rect.top}, {rect.right, rect.bottom});
  stamp_width_ = rect.right - rect.left + 1;
  stamp_height_ = rect.bottom - rect.top + 1;
  stamp_.clear();
  for (int row = rect.top; row <= rect.bottom; ++row)
    for (int column = rect.left; column <= rect.right; ++column) stamp_.push_back(map_[std::size_t(at_of({column, row}))]);
}

// Before any copy() the stamp is 0 by 0, so the loops do nothing and keep() drops the step.
void MapEditor::paste(MapCell cell) {
  end_stroke();
  cell = inside(cell);
  Step step;
  // Clipping stops the loops early, but the stamp is still indexed by its full width. A stamp 3
  // wide pasted at column 14 writes columns 14 and 15 and skips the third cell of each row.
  for (int y = 0; y < stamp_height_ && cell.row + y < kMapSide; ++y)
    for (int x = 0; x < stamp_width_ && cell.column + x < kMapSide; ++x)
      set(step, {cell.column + x, cell.row + y}, stamp_[std::size_t(stamp_width_ * y + x)]);
  keep(std::move(step));
}

void MapEditor::begin_stroke() {
  end_stroke();
  stroke_.emplace();
}

// Does nothing without an open stroke, so any tool may call it first.
void MapEditor::end_stroke() {
  if (!stroke_) return;
  Step step = std::move(*stroke_);
  stroke_.reset();
  keep(std::move(step));
}

bool MapEditor::undo() {
  end_stroke();
  if (undo_.empty()) return false;
  // The step is applied before it is moved to the other list, as the move empties it.
  apply(undo_.back(), false);
  redo_.push_back(std::move(undo_.back()));
  undo_.pop_back();
  return true;
}

bool MapEditor::redo() {
  // If the open stroke changed cells, keep() clears the redo steps, and this then returns false.
  end_stroke();
  if (redo_.empty()) return false;
  apply(redo_.back(), true);
  // No limit is needed here: steps just pass between the two lists, so together they never exceed
  // kHistory.
  undo_.push_back(std::move(redo_.back()));
  redo_.pop_back();
  return true;
}

EditorKey MapEditor::key(std::string_view key, bool shift, bool ctrl) {
  // A key name of more than one character gives 0, which matches none of the letters below;
  // capitals count as small letters.
  const char letter = key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z' ? char(key[0] - 'A' + 'a')
                      : key.size() == 1                                  ? key[0]
                                                                          : 0;
  // Copy and fill work on the cursor's cell when nothing is selected.
  const MapRect chosen = selection_ ? *selection_ : MapRect{cursor_.column, cursor_.row, cursor_.column, cursor_.row};
  // Every path in this block returns, so Ctrl with F or R is ignored and does not reach the plain
  // letters below.
  if (ctrl) {
    switch (letter) {
      case 'z': shift ? redo() : undo(); return EditorKey::done;
      case 'y': redo(); return EditorKey::done;
      case 'c': copy(chosen); return EditorKey::done;
      case 'v': paste(cursor_); return EditorKey::done;
      case 's': return EditorKey::save;
      default: return EditorKey::ignored;
    }
  }
  struct Arrow {
    std::string_view name;
    int dx, dy;
  };
  static constexpr Arrow kArrows[] = {{"ArrowLeft", -1, 0}, {"ArrowRight", 1, 0}, {"ArrowUp", 0, -1}, {"ArrowDown", 0, 1}};
  for (const Arrow& a : kArrows) {
    if (key != a.name) continue;
    // The anchor is taken before the cursor moves, so Shift and ArrowRight at (7, 7) select
    // columns 7 to 8. Later Shift arrows keep that anchor, and an arrow without Shift drops it
    // with the selection.
    if (shift && !anchor_) anchor_ = cursor_;
    if (!shift) anchor_.reset();
    set_cursor({cursor_.column + a.dx, cursor_.row + a.dy});
    if (anchor_) selection_ = MapRect::spanning(*anchor_, cursor_);
    else selection_.reset();
    return EditorKey::done;
  }
  if (key == "Enter") return EditorKey::walk;
  switch (letter) {
    case '[': choose_tile(tile_ - 1); return EditorKey::done;
    case ']': choose_tile(tile_ + 1); return EditorKey::done;
    case ' ': paint(cursor_); return EditorKey::done;
    case 'f': flood(cursor_); return EditorKey::done;
    case 'r': replace_all(cursor_); return EditorKey::done;
    case 'i': pick(cursor_); return EditorKey::done;
    case 'b': fill(chosen); return EditorKey::done;
    default: return EditorKey::ignored;
  }
}

void MapEditor::pointer(int kind, MapCell cell, MapTool tool) {
  cell = inside(cell);
  if (kind == 0) {
    cursor_ = cell;
    // The next Shift arrow then starts its selection at the cell pressed here.
    anchor_.reset();
  }
  switch (tool) {
    case MapTool::paint:
      if (kind == 0) begin_stroke();
      // The press opens the stroke and paints its own cell as well; a move with no stroke open
      // paints nothing.
      if (kind != 2 && stroke_) paint(cell);
      if (kind == 2) end_stroke();
      break;
    case MapTool::rectangle:
    case MapTool::select:
      if (kind == 0) drag_from_ = cell;
      // A move or release without a press before it has no start corner and is passed over.
      if (!drag_from_) break;
      selection_ = MapRect::spanning(*drag_from_, cell);
      if (kind == 2) {
        // The selection serves as the preview of a rectangle drag, so it goes once the cells are
        // filled; the select tool keeps it.
        if (tool == MapTool::rectangle) {
          fill(*selection_);
          selection_.reset();
        }
        drag_from_.reset();
      }
      break;
    case MapTool::flood: if (kind == 0) flood(cell); break;
    case MapTool::replace: if (kind == 0) replace_all(cell); break;
    case MapTool::eyedropper: if (kind == 0) pick(cell); break;
    case MapTool::paste: if (kind == 0) paste(cell); break;
  }
}

// --- the pictures ------------------------------------------------------------

namespace {

// 0xAABBGGRR
constexpr std::uint32_t kWhite = 0xFFFFFFFF, kYellow = 0xFF00E0FF, kRed = 0xFF2020FF, kCyan = 0xFFFFE000,
                        kMagenta = 0xFFFF40FF, kBlockMark = 0xFF3030C0, kNoSheet = 0xFF404040;

struct Canvas {
  std::span<std::uint32_t> pixels;
  int width, height;
  // Clips to width and height, so shapes may run over the edge; the span itself must hold width
  // times height pixels.
  void put(int x, int y, std::uint32_t c) {
    if (x >= 0 && y >= 0 && x < width && y < height) pixels[std::size_t(width * y + x)] = c;
  }
  // The outline of (x0, y0) to (x1, y1), `thick` pixels inwards.
  void outline(int x0, int y0, int x1, int y1, std::uint32_t c, int thick = 1) {
    for (int t = 0; t < thick; ++t) {
      for (int x = x0 + t; x <= x1 - t; ++x) put(x, y0 + t, c), put(x, y1 - t, c);
      for (int y = y0 + t; y <= y1 - t; ++y) put(x0 + t, y, c), put(x1 - t, y, c);
    }
  }
  // Halves red, green and blue in one shift; the mask removes the bit each channel receives from
  // its neighbour, and alpha is set again. White becomes 0xFF7F7F7F. Unlike put(), it does not
  // clip, so the pixel must be on the canvas.
  void darken(int x, int y) {
    auto& p = pixels[std::size_t(width * y + x)];
    p = (p >> 1 & 0x7F7F7F) | 0xFF000000;
  }
};

std::uint32_t colour(const TileSheet& sheet, std::uint8_t index) {
  const std::uint8_t* rgb = sheet.palette.data() + 3 * index;
  return 0xFF000000u | std::uint32_t(rgb[2]) << 16 | std::uint32_t(rgb[1]) << 8 | rgb[0];
}

// Tile `tile` with its top-left pixel at (x, y), and the grid on its top and left edge.
void draw_tile(Canvas& canvas, const TileSheet& sheet, int tile, int x, int y) {
  for (int ty = 0; ty < kTilePixels; ++ty)
    for (int tx = 0; tx < kTilePixels; ++tx) {
      // Without a sheet, or for a byte past the last tile, the cell is plain grey and the sheet is
      // not read.
      const bool known = !sheet.pixels.empty() && tile < kMapTiles;
      // With 16 tiles a row of 20 pixels each, tile 17 starts at (20, 20) in the sheet.
      const std::size_t from = std::size_t((kTilePixels * (tile / kTileColumns) + ty) * kTileSheetWidth +
                                           kTilePixels * (tile % kTileColumns) + tx);
      canvas.put(x + tx, y + ty, known ? colour(sheet, sheet.pixels[from]) : kNoSheet);
      if (tx == 0 || ty == 0) canvas.darken(x + tx, y + ty);
    }
}

}  // namespace

// Later marks cover earlier ones, so the cursor comes last and stays visible; on the start cell it
// hides the yellow frame. `out` must hold kMapPicturePixels squared pixels.
void draw_map_editor(const MapEditor& editor, const TileSheet& sheet, std::span<std::uint32_t> out) {
  Canvas canvas{out, kMapPicturePixels, kMapPicturePixels};
  constexpr int T = kTilePixels;
  for (int at = 0; at < kMapCells; ++at) {
    const int x = T * (at % kMapSide), y = T * (at / kMapSide), tile = editor.map()[std::size_t(at)];
    draw_tile(canvas, sheet, tile, x, y);
    // The mark is a triangle in the top right corner, 5 pixels wide in its first row and 1 in its
    // fifth.
    if (tile >= kFirstBlockingTile)  // a corner of the cells that block
      for (int k = 0; k < 5; ++k)
        for (int j = 0; j + k < 5; ++j) canvas.put(x + T - 1 - j, y + k, kBlockMark);
  }
  // The far edges are those of the last cell in view, hence the + 1 cell and - 1 pixel.
  canvas.outline(T * (kStartColumn - kViewLeft), T * (kStartRow - kViewUp), T * (kStartColumn + kViewLeft + 1) - 1,
                 T * (kStartRow + kViewUp + 1) - 1, kWhite);
  canvas.outline(T * kStartColumn + 1, T * kStartRow + 1, T * kStartColumn + T - 2, T * kStartRow + T - 2, kYellow);
  if (const auto& fault = editor.fault()) {
    const int x = T * fault->column, y = T * fault->row;
    canvas.outline(x, y, x + T - 1, y + T - 1, kRed, 2);
    // The diagonals start 2 pixels in, where the frame of thickness 2 ends.
    for (int k = 2; k < T - 2; ++k) canvas.put(x + k, y + k, kRed), canvas.put(x + T - 1 - k, y + k, kRed);
  }
  if (const auto& s = editor.selection())
    canvas.outline(T * s->left, T * s->top, T * s->right + T - 1, T * s->bottom + T - 1, kMagenta, 2);
  const MapCell c = editor.cursor();
  canvas.outline(T * c.column, T * c.row, T * c.column + T - 1, T * c.row + T - 1, kCyan, 2);
}

void draw_tile_palette(const MapEditor& editor, const TileSheet& sheet, std::span<std::uint32_t> out) {
  Canvas canvas{out, kTileSheetWidth, kTileSheetHeight};
  constexpr int T = kTilePixels;
  for (int n = 0; n < kMapTiles; ++n) draw_tile(canvas, sheet, n, T * (n % kTileColumns), T * (n / kTileColumns));
  const int x = T * (editor.tile() % kTileColumns), y = T * (editor.tile() / kTileColumns);
  canvas.outline(x, y, x + T - 1, y + T - 1, kYellow, 2);
}

}  // namespace pc::host
