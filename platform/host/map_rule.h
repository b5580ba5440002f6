// The map-walk scene's map and the rule a map must keep to be walked: one
// function, used by the data build (mkdata), maptool, the page's editor and
// the page's check of a map of the user's.
//
// The map is 16 x 16 cells, byte 16 x row + column, each a tile number 0 to
// 47; tiles below 10 are walked on, 10 and above block. The walker starts on
// column 4, row 2 and the view shows the 9 x 5 cells around it (4 to either
// side, 2 above and below), so every cell the walker can reach must lie in
// columns 4 to 11 and rows 2 to 13, or the view would need cells beyond the
// map's edge.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace pc::host {

inline constexpr int kMapSide = 16;
inline constexpr int kMapCells = kMapSide * kMapSide;
inline constexpr int kMapTiles = 48;
inline constexpr int kFirstBlockingTile = 10;
inline constexpr int kStartColumn = 4, kStartRow = 2;
inline constexpr int kViewLeft = 4, kViewUp = 2;  // the cells the view shows beside the walker's
inline constexpr int kMinColumn = kViewLeft, kMaxColumn = kMapSide - 1 - kViewLeft;
inline constexpr int kMinRow = kViewUp, kMaxRow = kMapSide - 1 - kViewUp;

using MapBytes = std::array<std::uint8_t, kMapCells>;

// The first cell that breaks the rule, and the line that says why.
struct MapFault {
  int column = 0, row = 0;
  std::string why;  // "cell (3, 10) holds tile 60, ...", "the player can reach cell (3, 10), ..."
};

// Why the walk cannot be played on `map`, or nothing when it can. In this
// order: a cell whose tile does not exist (the scene refuses a map file with
// one anywhere, so this covers every cell the view can show), the start cell
// blocked, then the first cell outside the walker's region that it reaches
// from the start by the eight moves (diagonal steps pass between blocking
// cells that touch at a corner), in the order of a breadth-first walk.
std::optional<MapFault> check_walk_map(std::span<const std::uint8_t, kMapCells> map);

// The same for the bytes of a map file, whose first 256 bytes are the map:
// the line, or an empty string when the walk can be played on it. Fewer
// than 256 bytes is a fault of its own.
std::string walk_map_fault(std::span<const std::uint8_t> bytes);

}  // namespace pc::host
