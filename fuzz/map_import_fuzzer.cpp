// maptool import and the page's drop of a map in another form, on arbitrary
// text.
//
// Input: one byte (bit 0: Tiled's JSON map format, else CSV), then the text.
//
// What must hold: the text is read as a map or refused with one line, never
// both; a map read holds only tiles (0 to 47), and written again in either
// form it reads back as the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/host/map_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return -1;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const bool tmj = data[0] & 1;
  const pc::host::MapImport read = tmj ? pc::host::import_map_tmj(text) : pc::host::import_map_csv(text);
  if (!read.error.empty()) {
    fuzz::check(read.error.find('\n') == std::string::npos, "a refusal of more than one line: " + read.error);
    return 0;
  }
  for (const std::uint8_t tile : read.map) fuzz::check(tile < pc::host::kMapTiles, "a map read with a cell of no tile");
  const pc::host::MapImport csv = pc::host::import_map_csv(pc::host::map_csv(read.map));
  const pc::host::MapImport json = pc::host::import_map_tmj(pc::host::map_tmj(read.map, "t.png"));
  fuzz::check(csv.error.empty() && csv.map == read.map, "a map read does not go through CSV and back");
  fuzz::check(json.error.empty() && json.map == read.map, "a map read does not go through Tiled's format and back");
  return 0;
}
