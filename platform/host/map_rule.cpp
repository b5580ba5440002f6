/*
 * Decides whether a map can be walked and puts the first fault into words. walk_map_fault takes
 * raw bytes, tests their length and hands the first 256 to check_walk_map, which looks at the tile
 * numbers, then at the start cell, then spreads outward from the start. No state is kept between
 * calls, and the order of the tests settles which fault is reported.
 */
#include "platform/host/map_rule.h"

#include <deque>
#include <utility>

namespace pc::host {
namespace {

std::string cell_name(int column, int row) {
  std::string name = "(";
  name += std::to_string(column);
  name += ", ";
  name += std::to_string(row);
  return name + ")";
}

}  // namespace

std::optional<MapFault> check_walk_map(std::span<const std::uint8_t, kMapCells> map) {
  for (int at = 0; at < kMapCells; ++at)
    if (map[std::size_t(at)] >= kMapTiles)
      return MapFault{at % kMapSide, at / kMapSide,
                      "cell " + cell_name(at % kMapSide, at / kMapSide) + " holds tile " +
                          std::to_string(map[std::size_t(at)]) + ", but there are only " + std::to_string(kMapTiles) +
                          " tiles"};
  // Indexes without a bounds test, so the cell must lie inside the map: cell (3, 10) is byte 16 x
  // 10 + 3 = 163. Tile 9 can be walked on, tile 10 blocks.
  const auto walkable = [&](int column, int row) {
    return map[std::size_t(kMapSide * row + column)] < kFirstBlockingTile;
  };
  if (!walkable(kStartColumn, kStartRow))
    return MapFault{kStartColumn, kStartRow, "the start cell " + cell_name(kStartColumn, kStartRow) + " is blocked"};

  std::array<bool, kMapCells> seen{};
  std::deque<std::pair<int, int>> queue{{kStartColumn, kStartRow}};
  seen[std::size_t(kMapSide * kStartRow + kStartColumn)] = true;
  while (!queue.empty()) {
    const auto [column, row] = queue.front();
    queue.pop_front();
    if (column < kMinColumn || column > kMaxColumn || row < kMinRow || row > kMaxRow)
      return MapFault{column, row,
                      "the player can reach cell " + cell_name(column, row) + ", outside columns " +
                          std::to_string(kMinColumn) + " to " + std::to_string(kMaxColumn) + " and rows " +
                          std::to_string(kMinRow) + " to " + std::to_string(kMaxRow) +
                          ": close the way with blocking tiles (10 or more)"};
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int c = column + dx, r = row + dy;
        if ((dx == 0 && dy == 0) || c < 0 || c >= kMapSide || r < 0 || r >= kMapSide) continue;
        // Marked when queued rather than when taken out, so a cell with several reached neighbours
        // is queued once and the walk ends after at most 256 rounds.
        auto& s = seen[std::size_t(kMapSide * r + c)];
        if (!s && walkable(c, r)) {
          s = true;
          queue.emplace_back(c, r);
        }
      }
  }
  return std::nullopt;
}

std::string walk_map_fault(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < std::size_t(kMapCells))
    return "it has " + std::to_string(bytes.size()) + " bytes, and a map has " + std::to_string(kMapCells);
  // first<kMapCells>() is undefined on a shorter span, so the length test has to come before it.
  // Bytes after the 256th are ignored.
  const auto fault = check_walk_map(bytes.first<kMapCells>());
  return fault ? fault->why : std::string();
}

}  // namespace pc::host
