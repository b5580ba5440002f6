// GWSTART: the map-walk scene.
#pragma once

#include <cstdint>

// The scene's data files: the map, whose first map_bytes bytes are the tile
// numbers of the 16 x 16 cells (0 to tile_count - 1), and the picture sheet,
// the figure sheet's PCX picture at byte 0 and the tile sheet's at
// tile_sheet_offset.
namespace GWSTART {
inline constexpr char map_file[] = "gwmap.001";
inline constexpr char picture_sheet[] = "gwpic.dat";
inline constexpr int map_bytes = 16 * 16;
inline constexpr int tile_count = 48;
inline constexpr std::int32_t tile_sheet_offset = 13167;
}  // namespace GWSTART

// Loads the map and the pictures, lets the user walk until Esc, and releases
// everything again, leaving the screen cleared to colour 0.
void new_start();
