// The map-walk map in other forms: CSV and Tiled's JSON map format there and
// back, the one line that refuses what the map cannot hold, and the tile
// sheet cut out of a picture sheet as the library's reader decodes it.
#include "platform/host/map_files.h"

#include <gtest/gtest.h>

#include <string>

#include "pcx_files.h"
#include "platform/host/capture.h"

namespace {

using pc::host::MapBytes;
using namespace pcx_test;

// The game data is read from the build tree, so gwmap.001 and gwpic.dat have to be there before
// these tests run.
const fs::path kData = fs::path(MAPWALK_BINARY_DIR) / "data";

// Copies no more bytes than both the file and the map have, so a longer file is cut and a shorter
// one leaves its last cells at tile 0.
MapBytes shipped_map() {
  const Bytes file = read_file(kData / "gwmap.001");
  MapBytes map{};
  std::copy_n(file.begin(), std::min(file.size(), map.size()), map.begin());
  return map;
}

// Every tile once and more, in no order a mistake of rows and columns keeps.
MapBytes every_tile() {
  MapBytes map;
  // Steps of 7 run through the 48 tiles, and at / 16 adds one more per row: cell 1 holds 7, while
  // cell 16 holds (112 + 1) % 48 = 17, so swapped rows and columns show.
  for (int at = 0; at < 256; ++at) map[std::size_t(at)] = std::uint8_t((at * 7 + at / 16) % 48);
  return map;
}

// Changes the first match only, so callers depend on the order of the text. A text that is not
// found fails the test here, rather than letting an unchanged map pass for an edited one.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(MapFiles, csv_and_tiled_json_give_back_the_same_bytes) {
  for (const MapBytes& map : {shipped_map(), every_tile()}) {
    const auto csv = pc::host::import_map_csv(pc::host::map_csv(map));
    EXPECT_EQ(csv.error, "");
    EXPECT_EQ(csv.map, map);
    const auto tmj = pc::host::import_map_tmj(pc::host::map_tmj(map, "map-tiles.png"));
    EXPECT_EQ(tmj.error, "");
    EXPECT_EQ(tmj.map, map);
  }
}

// An id in the file is the tile plus the tileset's firstgid. With firstgid 1, tile 47 is written
// as 48, tile 3 as 4 and the zero cells as 1; the importer has to subtract whatever firstgid the
// file names.
TEST(MapFiles, tiled_json_counts_tiles_from_the_tilesets_first_id) {
  MapBytes map{};
  map[0] = 47;
  map[17] = 3;
  const std::string tmj = pc::host::map_tmj(map, "a \"quoted\" name.png");
  EXPECT_NE(tmj.find("\"image\": \"a \\\"quoted\\\" name.png\""), std::string::npos);
  EXPECT_NE(tmj.find("\"data\": [\n    48,1,"), std::string::npos) << "Tiled's ids are the tiles + 1";
  // A tileset that starts at id 5, as Tiled numbers a second one: the same map.
  std::string shifted = replaced(tmj, "\"firstgid\": 1", "\"firstgid\": 5");
  // Every id goes up by 4 to match the new firstgid: 48 becomes 52, and the tile 0 beside it goes
  // from 1 to 5.
  shifted = replaced(shifted, "\"data\": [\n    48,1,", "\"data\": [\n    52,5,");
  // Neighbouring cells share a comma, so each search starts again from the front: ",1,1," becomes
  // ",5,1," and then ",5,5,". The loop ends because the new text never matches the old.
  for (std::size_t at; (at = shifted.find(",1,")) != std::string::npos;) shifted.replace(at, 3, ",5,");
  for (std::size_t at; (at = shifted.find(",1\n")) != std::string::npos;) shifted.replace(at, 3, ",5\n");
  // This also hits other values written as " 1,", such as the layer's opacity; the import below
  // still has to give the same map.
  for (std::size_t at; (at = shifted.find(" 1,")) != std::string::npos;) shifted.replace(at, 3, " 5,");
  // Cell 17 holds tile 3, so its id goes from 4 to 8, and 8 - 5 gives 3 again.
  shifted = replaced(shifted, ",4,", ",8,");
  const auto read = pc::host::import_map_tmj(shifted);
  EXPECT_EQ(read.error, "");
  EXPECT_EQ(read.map, map);
}

TEST(MapFiles, what_the_map_cannot_hold_is_refused_in_one_line) {
  const std::string tmj = pc::host::map_tmj(every_tile(), "t.png");  // cell (0, 0) holds tile 0: id 1
  // Ends with the comma after the first cell, so a case can swap that cell's id or, by leaving it
  // out, drop the cell and make 255.
  const std::string first = "\"data\": [\n    1,";
  struct Case {
    std::string text;
    std::string says;
  };
  // Each case spoils one thing in a good file. Ids here count from 1, so 49 is tile 48, one too
  // many, and 0 is Tiled's empty cell. 2147483649 is id 1 with the top bit set, which Tiled uses
  // for a horizontal flip.
  const Case cases[] = {
      {replaced(tmj, "\"width\": 16", "\"width\": 20"), "the map is 20 x 16 cells, and the walk's is 16 x 16"},
      {replaced(tmj, "\"layers\": [{", "\"layers\": [{\"type\": \"objectgroup\", \"objects\": []}, {"),
       "2 layers, and the walk's map is one layer of tiles"},
      {replaced(tmj, "\"type\": \"tilelayer\"", "\"type\": \"group\""),
       "the layer is 'group', not a layer of tiles ('tilelayer')"},
      {replaced(tmj, first, "\"data\": [\n    49,"), "cell (0, 0) holds tile 48, and the tiles are 0 to 47"},
      {replaced(tmj, first, "\"data\": [\n    2147483649,"),
       "cell (0, 0) is flipped or rotated, and the walk draws tiles as they are"},
      {replaced(tmj, first, "\"data\": [\n    0,"), "cell (0, 0) is empty, and every cell of the map holds a tile"},
      {replaced(tmj, first, "\"data\": [\n    1.5,"), "cell (0, 0) holds no tile id of Tiled's"},
      {replaced(tmj, first, "\"data\": ["), "the layer has 255 cells, and the map has 256"},
      {replaced(tmj, "\"infinite\": false", "\"infinite\": true"), "the map is infinite, and the walk's is 16 x 16 cells"},
      {replaced(tmj, "\"orientation\": \"orthogonal\"", "\"orientation\": \"isometric\""),
       "the map is 'isometric', and the walk's is orthogonal"},
      {replaced(tmj, "\"tilewidth\": 20", "\"tilewidth\": 16"),
       "the map's \"tilewidth\" is 16, and the walk's is 20 (its tiles are 20 x 20 pixels)"},
      {replaced(tmj, "\"opacity\": 1,", "\"opacity\": 1, \"encoding\": \"base64\", \"compression\": \"zlib\","),
       "the layer's data is 'base64'; save the map with the tile layer format CSV (in Tiled's map properties)"},
      {replaced(tmj, "\"tilesets\": [{", "\"tilesets\": [{\"firstgid\": 49, \"source\": \"more.tsj\"}, {"),
       "2 tilesets, and the walk's tiles are one sheet of 48"},
      {replaced(tmj, "\"firstgid\": 1", "\"firstgid\": 0"), "the tileset has no \"firstgid\" from 1 up"},
      {replaced(tmj, "\"type\": \"map\"", "\"type\": \"tileset\""),
       "not a map of Tiled's: its \"type\" is 'tileset', not 'map'"},
      {"[1, 2]", "not a map of Tiled's: the JSON is no object"},
      {"{\"width\": 16,\n \"height\": }", "not JSON: line 2: not JSON"},
      {tmj + "}", "not JSON: line 57: more after the end of the JSON"},
      {"{\"a\": \"\\ud800\"}", "not JSON: line 1: a \\u escape of half a character"},
      {std::string(100, '[') + std::string(100, ']'), "not JSON: line 1: nested more than 64 deep"},
      {"{\"name\": \"no end", "not JSON: line 1: a string that does not end"},
  };
  for (const Case& c : cases) {
    const auto read = pc::host::import_map_tmj(c.text);
    EXPECT_EQ(read.error, c.says) << c.text.substr(0, 200);
  }

  // Cell (0, 0) holds tile 0, so the text starts with "0," and the replacements below hit that
  // cell. CSV numbers are the tiles themselves, without the 1 added in the JSON: 48 is already too
  // large, and -1 stands for an empty cell.
  std::string csv = pc::host::map_csv(every_tile());
  const Case csv_cases[] = {
      {csv.substr(csv.find('\n') + 1), "15 rows, and a map has 16"},
      {replaced(csv, "\n", ",5\n"), "row 0 has 17 cells, and a map's rows have 16"},
      {replaced(csv, "0,", "-1,"), "cell (0, 0) is empty, and every cell of the map holds a tile"},
      {replaced(csv, "0,", "48,"), "cell (0, 0) holds tile 48, and the tiles are 0 to 47"},
      {replaced(csv, "0,", "2147483648,"), "cell (0, 0) is flipped or rotated, and the walk draws tiles as they are"},
      {replaced(csv, "0,", "x,"), "cell (0, 0): x is not a tile number"},
      {replaced(csv, "0,", "99999999999,"), "cell (0, 0): 99999999999 is not a tile number"},
  };
  for (const Case& c : csv_cases) EXPECT_EQ(pc::host::import_map_csv(c.text).error, c.says) << c.text;

  // Tiled's own CSV ends its rows with commas, and Windows its lines with CR LF.
  std::string tiled;
  // Takes each row without its newline and puts a comma and CR LF after it. The trailing comma
  // must not count as a 17th cell.
  for (std::size_t from = 0, end; (end = csv.find('\n', from)) != std::string::npos; from = end + 1)
    tiled += csv.substr(from, end - from) + ",\r\n";
  const auto read = pc::host::import_map_csv(tiled);
  EXPECT_EQ(read.error, "");
  EXPECT_EQ(read.map, every_tile());

  // The ending of the name picks the reader, in capitals or not; a name with another ending is
  // refused even when its text is a good map.
  EXPECT_EQ(pc::host::import_map_file("map.TMJ", tmj).map, every_tile());
  EXPECT_EQ(pc::host::import_map_file("map.csv", csv).map, every_tile());
  EXPECT_EQ(pc::host::import_map_file("map.txt", csv).error,
            "not a map in another form: the name ends in neither .tmj nor .csv");
}

class MapTileSheet : public PcxTest {
 protected:
  // The tile sheet as the scene's reader gives it: rows 0 to 59 of the
  // picture at 13167 and the colours it puts into the DAC.
  void expect_as_the_reader(const Bytes& file, bool with_palette) {
    // The reader opens the bare name in the machine's current directory, which the fixture has set
    // to this test's own folder.
    write_file(dir / "sheet.dat", file);
    FarPtr buffer;
    ASSERT_EQ(readpcxfilebuf("sheet.dat", &buffer, 13167), 0);
    const Bytes read = picture(buffer, 320 * 60);
    std::string why;
    const pc::host::TileSheet sheet = pc::host::tile_sheet_of(file, why);
    ASSERT_EQ(why, "");
    ASSERT_EQ(sheet.pixels.size(), read.size());
    for (std::size_t at = 0; at < read.size(); ++at)
      ASSERT_EQ(sheet.pixels[at], read[at]) << "at " << at % 320 << ", " << at / 320;
    if (!with_palette) return;
    // The DAC holds 6-bit components and the sheet 8-bit ones, so the DAC's are widened before the
    // two are compared.
    Bytes dac = dac_bytes();
    for (auto& c : dac) c = pc::host::widen6(c);
    EXPECT_EQ(Bytes(sheet.palette.begin(), sheet.palette.end()), dac);
  }
};

TEST_F(MapTileSheet, is_what_the_librarys_reader_decodes) {
  expect_as_the_reader(read_file(kData / "gwpic.dat"), true);

  // Runs that reach past the end of their lines, and a file that ends in the
  // middle of a line: the reader keeps the line before.
  Bytes odd(13167, 0x55);
  odd = odd + header(320);
  // Six runs of 60 make 360 pixels for a line of 320: the first line's sixth run starts at 300 and
  // is 40 too long. Each run has its own value, up to 39 * 6 + 5 = 239, so a misplaced run shows.
  for (int y = 0; y < 40; ++y)
    for (int k = 0; k < 6; ++k) odd.insert(odd.end(), {std::uint8_t(0xC0 | 60), std::uint8_t(y * 6 + k)});
  // Five pixels of 9, then a run count with no value after it. No palette record follows, so only
  // the pixels are compared.
  odd.insert(odd.end(), {0xC5, 9, 0xC5});
  expect_as_the_reader(odd, false);

  std::string why;
  // One byte short of a 128-byte header at 13167, though the byte found there is the right first
  // byte of a PCX file.
  EXPECT_TRUE(pc::host::tile_sheet_of(Bytes(13167 + 127, 0x0A), why).pixels.empty());
  EXPECT_EQ(why, "no PCX picture at byte 13167, where a picture sheet has its tiles");
}

TEST(MapFiles, the_map_picture_holds_each_cells_tile) {
  pc::host::TileSheet sheet;
  // Each pixel holds the number of its own tile, 16 to a row, with 100 added in the tile's left
  // column. Pixel (45, 25) gives 16 * 1 + 2 = 18. A tile drawn from the wrong place or shifted
  // sideways then shows in the values.
  sheet.pixels.resize(320 * 60);
  for (std::size_t at = 0; at < sheet.pixels.size(); ++at)
    sheet.pixels[at] = std::uint8_t(16 * (at / 320 / 20) + at % 320 / 20 + (at % 20 == 0 ? 100 : 0));
  const MapBytes map = every_tile();
  const auto picture = pc::host::map_picture(map, sheet);
  ASSERT_EQ(picture.size(), 320u * 320u);
  // Cell 17 is column 1 of row 1, so its corner is at 20 * 320 + 20 = 6420. It holds tile 24, so
  // the pixels there are 124 in the left column and 24 in the others.
  for (int at = 0; at < 256; ++at)
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x)
        ASSERT_EQ(picture[std::size_t((20 * (at / 16) + y) * 320 + 20 * (at % 16) + x)], map[std::size_t(at)] + (x == 0 ? 100 : 0))
            << "cell " << at << " at " << x << ", " << y;
}

}  // namespace
