// The art's source form in assets/: a palette with a legend, tiles and
// figures as grids of characters, and the map as grid of tile symbols. Turns
// them into the two sheets and the map file the scene reads.
//
// Every parser throws std::runtime_error("FILE:LINE: why") on bad input.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tools/pcx_encode.h"

namespace art {

constexpr int kSheetWidth = 320;
constexpr int kSheetHeight = 200;
constexpr int kTileSize = 20;
constexpr int kTileCount = 48;
constexpr int kFirstBlockingTile = 10;
constexpr int kFigureSize = 16;
constexpr int kFigureCount = 12;
constexpr int kFigureRow = 50;  // the figures' top line in the figure sheet
constexpr int kMapSize = 16;

// The walker's start cell (the map's rule is pc::host::check_walk_map).
constexpr int kStartColumn = 4, kStartRow = 2;

struct Palette {
  std::array<std::uint8_t, 768> rgb{};    // 8-bit components; entries not listed are black
  std::map<char, std::uint8_t> legend;  // pixel character -> colour index
};

// A tile or a figure: its number, name, map symbol (tiles only) and pixels.
struct Cell {
  int number = 0;
  char symbol = 0;
  std::string name;
  std::vector<std::uint8_t> pixels;  // size x size colour indices
};

using MapCells = std::array<std::uint8_t, kMapSize * kMapSize>;  // byte 16 * row + column

// Lines "INDEX CHAR RRGGBB name": colour INDEX, written CHAR in the grids.
Palette parse_palette(std::string_view text, std::string_view file);

// Blocks of a header line "KEYWORD N [SYMBOL] name" and `size` lines of
// `size` characters. Exactly `count` cells, numbered 0 to count - 1, in any
// order; with_symbol: each header has a map symbol, one per cell.
std::vector<Cell> parse_cells(std::string_view text, std::string_view file, std::string_view keyword, int size,
                              int count, bool with_symbol, const Palette& palette);

// 16 lines of 16 tile symbols.
MapCells parse_map(std::string_view text, std::string_view file, const std::vector<Cell>& tiles);

// The 320 x 200 sheets: tile n at (20 (n mod 16), 20 (n div 16)); figure k
// at (16 k, 50). Everything else is colour 0.
IndexedImage tile_sheet(const std::vector<Cell>& tiles, const Palette& palette);
IndexedImage figure_sheet(const std::vector<Cell>& figures, const Palette& palette);

// The whole map as one 320 x 320 picture, with figure 10 standing on the
// start cell as the scene first shows it: for looking over a map.
IndexedImage map_preview(const MapCells& map, const std::vector<Cell>& tiles, const std::vector<Cell>& figures,
                         const Palette& palette);

}  // namespace art
