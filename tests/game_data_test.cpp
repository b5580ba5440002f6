// The data files the build makes for the scene, "gwmap.001" and "gwpic.dat",
// read as the scene reads them: the map closes the walker in, and the library's
// reader finds the figures and tiles where the scene cuts them, in one palette.
#include <set>
#include <sstream>
#include <string>

#include "pcx_files.h"
#include "platform/host/map_rule.h"
#include "tools/art_sources.h"

namespace {

using namespace pcx_test;

const fs::path kData = fs::path(MAPWALK_BINARY_DIR) / "data";
const fs::path kAssets = fs::path(MAPWALK_SOURCE_DIR) / "assets";
constexpr std::int32_t kTileSheetOffset = 13167;

std::string text_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The art as the sources in assets/ give it.
struct Sources {
  art::Palette palette = art::parse_palette(text_of(kAssets / "palette.txt"), "palette.txt");
  std::vector<art::Cell> tiles = art::parse_cells(text_of(kAssets / "tiles.txt"), "tiles.txt", "tile", 20, 48, true, palette);
  std::vector<art::Cell> figures =
      art::parse_cells(text_of(kAssets / "figures.txt"), "figures.txt", "figure", 16, 12, false, palette);
  art::MapCells map = art::parse_map(text_of(kAssets / "map.txt"), "map.txt", tiles);
};

const Sources& sources() {
  static const Sources s;
  return s;
}

TEST(GameMap, closes_the_walker_in_and_names_only_tiles_that_exist) {
  const Bytes file = read_file(kData / "gwmap.001");
  ASSERT_EQ(file.size(), 256u);
  art::MapCells map;
  std::copy(file.begin(), file.end(), map.begin());
  EXPECT_EQ(pc::host::walk_map_fault(map), "");
  for (std::size_t at = 0; at < 256; ++at) EXPECT_LT(map[at], 48) << "cell " << at % 16 << ", " << at / 16;
  EXPECT_LT(map[16 * 2 + 4], 10) << "the start cell";
  EXPECT_EQ(map, sources().map) << "gwmap.001 is not the map of assets/map.txt";
}

TEST(GameMap, has_places_to_walk_to) {
  // Every walkable tile and most of the blocking ones are on the map.
  const auto& map = sources().map;
  const std::set<std::uint8_t> used(map.begin(), map.end());
  for (std::uint8_t n = 0; n < 10; ++n) EXPECT_TRUE(used.count(n)) << "walkable tile " << int(n) << " is not used";
  EXPECT_GE(used.size(), 40u);
}

class GamePictures : public PcxTest {
 protected:
  void SetUp() override {
    PcxTest::SetUp();
    m.files.set_current_directory(kData);
  }
  Bytes read_sheet(std::int32_t at) {
    FarPtr buffer;
    EXPECT_EQ(readpcxfilebuf("gwpic.dat", &buffer, at), 0);
    return picture(buffer);
  }
  static Bytes six_bit(const art::Palette& palette) {
    Bytes out(palette.rgb.begin(), palette.rgb.end());
    for (auto& c : out) c = std::uint8_t(c >> 2);
    return out;
  }
};

TEST_F(GamePictures, figures_stand_in_rows_50_to_65_on_colour_0) {
  const Bytes sheet = read_sheet(0);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      if (y < 50 || y > 65 || x >= 192) {
        ASSERT_EQ(sheet[std::size_t(320 * y + x)], 0) << "at " << x << ", " << y;
      }
  for (const auto& figure : sources().figures) {
    const int k = figure.number;
    int drawn = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const std::uint8_t v = sheet[std::size_t(320 * (50 + y) + 16 * k + x)];
        EXPECT_EQ(v, figure.pixels[std::size_t(16 * y + x)]) << "figure " << k << " at " << x << ", " << y;
        drawn += v != 0;
      }
    EXPECT_GT(drawn, 64) << "figure " << k << " is nearly empty";
    EXPECT_LT(drawn, 256) << "figure " << k << " has no transparent pixels";
  }
  // The three frames of each direction differ, so that the steps show.
  const auto& f = sources().figures;
  for (int group = 0; group < 4; ++group)
    for (int a = 0; a < 3; ++a)
      for (int b = a + 1; b < 3; ++b)
        EXPECT_NE(f[std::size_t(3 * group + a)].pixels, f[std::size_t(3 * group + b)].pixels)
            << "group " << group << ", frames " << a << " and " << b;
}

TEST_F(GamePictures, tiles_fill_rows_0_to_59_of_the_second_picture) {
  read_sheet(0);
  const Bytes sheet = read_sheet(kTileSheetOffset);
  for (std::size_t at = 320 * 60; at < 64000; ++at) ASSERT_EQ(sheet[at], 0) << "at " << at % 320 << ", " << at / 320;
  for (const auto& tile : sources().tiles) {
    const int n = tile.number;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x)
        ASSERT_EQ(sheet[std::size_t(320 * (20 * (n / 16) + y) + 20 * (n % 16) + x)], tile.pixels[std::size_t(20 * y + x)])
            << "tile " << n << " at " << x << ", " << y;
  }
}

TEST_F(GamePictures, both_pictures_have_the_one_palette_with_black_at_0) {
  read_sheet(0);
  const Bytes first = master();
  EXPECT_EQ(first, dac_bytes());
  read_sheet(kTileSheetOffset);
  EXPECT_EQ(dac_bytes(), first) << "the tile sheet's palette differs from the figure sheet's";
  EXPECT_EQ(first, six_bit(sources().palette));
  EXPECT_EQ(first[0] | first[1] | first[2], 0) << "colour 0 is not black";
}

// The material of a colour: the palette keeps one material a ramp, each
// ramp starting at a multiple of 16.
int material(std::uint8_t colour) { return colour >> 4; }

TEST(GameTiles, tiles_that_meet_on_the_map_join_without_steps) {
  // Along the edge where two tiles meet, the material on one side is that on
  // the other, or the boundary between materials moves on by one pixel.
  struct Join {
    int first;   // left or upper tile
    int second;  // right or lower tile
    bool side_by_side;
  };
  const Join joins[] = {
      {0, 0, true},   {0, 0, false},  {3, 3, true},   {5, 3, true},   {4, 4, false},  {4, 5, false},
      {24, 4, false}, {6, 6, true},   {6, 6, false},  {7, 7, false},  {10, 10, true}, {10, 10, false},
      {12, 12, true}, {12, 20, true}, {20, 12, true}, {13, 13, true}, {12, 10, false}, {20, 10, false},
      {10, 13, false}, {16, 12, true}, {12, 17, true}, {18, 13, true}, {13, 19, true}, {16, 14, false},
      {14, 18, false}, {17, 15, false}, {15, 19, false}, {14, 11, true}, {11, 15, true}, {12, 11, false},
      {11, 13, false}, {27, 27, true}, {29, 27, true}, {28, 28, false}, {28, 29, false}, {30, 31, true},
      {31, 31, true}, {31, 36, true}, {36, 32, true}, {33, 34, true}, {34, 34, true}, {34, 35, true},
      {30, 33, false}, {31, 34, false}, {36, 34, false}, {32, 35, false}, {37, 39, true}, {39, 8, true},
      {8, 40, true},  {37, 38, true}, {38, 40, true}, {42, 42, false}, {43, 43, false},
  };
  const auto& tiles = sources().tiles;
  for (const auto& j : joins) {
    const auto& a = tiles[std::size_t(j.first)].pixels;
    const auto& b = tiles[std::size_t(j.second)].pixels;
    // pixel i along the edge, on the first tile's and on the second tile's side
    const auto first = [&](int i) { return material(j.side_by_side ? a[std::size_t(20 * i + 19)] : a[std::size_t(380 + i)]); };
    const auto second = [&](int i) { return material(j.side_by_side ? b[std::size_t(20 * i)] : b[std::size_t(i)]); };
    for (int i = 0; i < 20; ++i) {
      const bool joins_here = second(i) == first(i) || (i > 0 && second(i) == first(i - 1)) ||
                              (i < 19 && second(i) == first(i + 1));
      EXPECT_TRUE(joins_here) << "tile " << j.first << (j.side_by_side ? " left of " : " above ") << "tile " << j.second
                              << ": a step at pixel " << i << " of the edge";
    }
  }
}

TEST(GamePictureSheet, holds_the_two_encoded_sheets_at_0_and_13167) {
  const Bytes file = read_file(kData / "gwpic.dat");
  const auto& s = sources();
  const Bytes figures = art::encode_pcx(art::figure_sheet(s.figures, s.palette));
  const Bytes tiles = art::encode_pcx(art::tile_sheet(s.tiles, s.palette));
  ASSERT_LE(figures.size(), std::size_t(kTileSheetOffset)) << "the figure sheet does not fit before the tile sheet";
  ASSERT_EQ(file.size(), kTileSheetOffset + tiles.size());
  EXPECT_TRUE(std::equal(figures.begin(), figures.end(), file.begin()));
  EXPECT_TRUE(std::all_of(file.begin() + std::ptrdiff_t(figures.size()), file.begin() + kTileSheetOffset,
                          [](std::uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::equal(tiles.begin(), tiles.end(), file.begin() + kTileSheetOffset));
}

}  // namespace
