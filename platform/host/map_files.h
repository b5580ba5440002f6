// The map-walk map in other forms: Tiled's JSON map format (.tmj) and CSV to
// and from the 256 bytes of "gwmap.001", the tile sheet cut out of a picture
// sheet, and the whole map as one picture drawn with it. maptool and the
// page's editor share these, so that a map is refused by both for the same
// reason in the same words.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/map_rule.h"

namespace pc::host {

inline constexpr int kTilePixels = 20;                            // a tile is 20 x 20
inline constexpr int kTileColumns = 16;                           // tiles to a row of the sheet
inline constexpr int kTileSheetWidth = kTilePixels * kTileColumns;  // 320
inline constexpr int kTileSheetHeight = kTilePixels * (kMapTiles / kTileColumns);  // 60
inline constexpr int kMapPicturePixels = kTilePixels * kMapSide;  // 320
inline constexpr std::uint32_t kTileSheetOffset = 13167;          // the tile sheet's PCX picture in gwpic.dat

// The 48 tiles as the scene cuts them out of the picture sheet: tile n at
// (20 (n mod 16), 20 (n div 16)) of a 320 x 60 picture, in the colours the
// screen shows them in (the palette record's, as the DAC takes it, widened
// back to 8 bits).
struct TileSheet {
  std::vector<std::uint8_t> pixels;       // 320 x 60 palette indices
  std::array<std::uint8_t, 768> palette{};  // 8-bit red, green, blue
};

// The tile sheet of a picture sheet's bytes, decoded as the library's reader
// decodes its second picture (a 320 x 200 PCX picture at byte 13167 and its
// palette record). Empty pixels and `why` set when the bytes hold no PCX
// header there.
TileSheet tile_sheet_of(std::span<const std::uint8_t> picture_sheet, std::string& why);

// The whole map, 320 x 320 palette indices in the sheet's palette, each cell
// the 20 x 20 tile it names, copied whole as the scene draws tiles (a cell
// without a tile is colour 0).
std::vector<std::uint8_t> map_picture(const MapBytes& map, const TileSheet& sheet);

// 16 lines of 16 tile numbers, separated by commas.
std::string map_csv(const MapBytes& map);

// The map in Tiled's JSON map format: an orthogonal 16 x 16 map of 20 x 20
// tiles with one tile layer and one tileset, the PNG `tileset_image` (a name
// beside the map file) of 320 x 60 pixels, 16 tiles to a row; a cell of tile
// n holds Tiled's global tile id n + 1.
std::string map_tmj(const MapBytes& map, std::string_view tileset_image);

// A map read from another form: the bytes, or the one line that says why it
// cannot be a map for the walk.
struct MapImport {
  MapBytes map{};
  std::string error;  // empty when the map was read
};

// CSV: 16 lines of 16 tile numbers 0 to 47 (Tiled's CSV export writes -1 for
// an empty cell, which is refused).
MapImport import_map_csv(std::string_view text);
// Tiled's JSON map format: one orthogonal, finite 16 x 16 tile layer of 20 x
// 20 tiles with its data as an array, one tileset; every cell a tile of it,
// not flipped, 0 to 47 counted from the tileset's first id.
MapImport import_map_tmj(std::string_view text);
// By the name's ending: .tmj or .json as Tiled's JSON, .csv as CSV; any other
// name is refused.
MapImport import_map_file(std::string_view name, std::string_view text);

// The largest map file in another form that is read: a map of Tiled's with
// long names and properties is a few kilobytes.
inline constexpr std::size_t kLargestMapText = 1 << 20;

}  // namespace pc::host
