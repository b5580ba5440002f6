// The art's text sources: the palette and its legend, tile and figure grids,
// the map, the check that the map closes the walker in, and the two sheets.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/host/map_rule.h"
#include "tools/art_sources.h"

namespace {

// What `parse` throws, or "" when it does not.
template <class F>
std::string error_of(F parse) {
  try {
    parse();
  } catch (const std::runtime_error& e) {
    // The text is copied into the returned string before the exception object goes away. An
    // exception of a type not derived from std::runtime_error is not caught here, so it fails the
    // test that called parse.
    return e.what();
  }
  return "";
}

// The cell tests below share this palette, so their pixels rest on '.' being 0, 'g' 7 and 'R' 200.
// The comment line and the blank line must add nothing to the legend, which the size of 3 checks.
const char kPalette[] = "# a comment\n0 . 000000 black\n\n7 g 20c040 green\n200 R ff0000 red\n";

TEST(ArtPalette, lines_give_colours_and_characters) {
  const auto p = art::parse_palette(kPalette, "p.txt");
  EXPECT_EQ(p.legend.size(), 3u);
  EXPECT_EQ(p.legend.at('.'), 0);
  EXPECT_EQ(p.legend.at('g'), 7);
  EXPECT_EQ(p.legend.at('R'), 200);
  // rgb is one flat run of three bytes for each colour, red first: colour 7 starts at 3 * 7 = 21
  // and colour 200 at 600.
  EXPECT_EQ(p.rgb[21], 0x20);
  EXPECT_EQ(p.rgb[22], 0xC0);
  EXPECT_EQ(p.rgb[23], 0x40);
  EXPECT_EQ(p.rgb[600], 0xFF);
  EXPECT_EQ(p.rgb[601], 0);
  // Byte 3 is the red of colour 1, which kPalette leaves out.
  EXPECT_EQ(p.rgb[3], 0) << "colours not listed are black";
}

TEST(ArtPalette, bad_lines_are_named_with_their_line_number) {
  struct Case {
    const char* text;
    const char* says;
  };
  // Each expected text is the start of a message. 256 is one past the last colour index, and a
  // colour or character used twice is reported at its second use.
  const Case cases[] = {
      {"0 . 000000\n256 x 000000\n", "p.txt:2: colour index \"256\""},
      {"zero . 000000\n", "p.txt:1: colour index \"zero\""},
      {"0 . 000000\n0 x 000000\n", "p.txt:2: colour 0 is listed twice"},
      {"0 . 000000\n1 . 111111\n", "p.txt:2: character . stands for two colours"},
      {"0 ab 000000\n", "p.txt:1: \"ab\" is not a single printable character"},
      {"0 # 000000\n", "p.txt:1: \"#\" is not a single printable character"},
      {"0 . 00000g\n", "p.txt:1: colour \"00000g\" is not six hexadecimal digits"},
      {"0 . 1234567\n", "p.txt:1: colour \"1234567\""},
      {"0 .\n", "p.txt:1: colour \"\""},
      {"# nothing\n", "p.txt:1: no colours"},
  };
  // rfind(says, 0) looks at position 0 alone, so it gives 0 exactly when the message starts with
  // the expected text and npos otherwise. A bad palette that parses without an error gives "" and
  // so fails too.
  for (const auto& c : cases)
    EXPECT_EQ(error_of([&] { art::parse_palette(c.text, "p.txt"); }).rfind(c.says, 0), 0u)
        << c.text << " gave: " << error_of([&] { art::parse_palette(c.text, "p.txt"); });
}

// Two cells of 3 x 3.
std::string cells(const std::string& first_header, const std::string& first_rows = "g.g\n.g.\nRRR\n") {
  return first_header + "\n" + first_rows + "\n# between\ncell 0 a the other\n...\n...\n...\n";
}

TEST(ArtCells, grids_become_pixels_in_number_order) {
  const auto p = art::parse_palette(kPalette, "p.txt");
  // Cells are 3 pixels wide and high, there are 2 of them, and true says that a map symbol stands
  // between the number and the name. The extra spaces around the name must not end up in it.
  const auto c = art::parse_cells(cells("cell 1 b  a name  "), "c.txt", "cell", 3, 2, true, p);
  // An assertion that ends the test, because the lines below index both cells.
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0].number, 0);
  EXPECT_EQ(c[0].symbol, 'a');
  EXPECT_EQ(c[0].name, "the other");
  EXPECT_EQ(c[1].number, 1);
  EXPECT_EQ(c[1].symbol, 'b');
  EXPECT_EQ(c[1].name, "a name");
  // Rows follow each other from the top: "g.g" gives 7, 0, 7, then ".g." and "RRR".
  EXPECT_EQ(c[1].pixels, (std::vector<std::uint8_t>{7, 0, 7, 0, 7, 0, 200, 200, 200}));
  // Without symbols in the headers, the "a" belongs to the name instead of being taken as a
  // symbol.
  const auto without = art::parse_cells(cells("cell 1 a name"), "c.txt", "cell", 3, 2, false, p);
  EXPECT_EQ(without[1].name, "a name");
}

TEST(ArtCells, bad_cells_are_named_with_their_line_number) {
  const auto p = art::parse_palette(kPalette, "p.txt");
  struct Case {
    std::string text;
    const char* says;
  };
  const Case cases[] = {
      {cells("cel 1 b x"), "c.txt:1: expected \"cell N ...\""},
      {cells("cell 2 b x"), "c.txt:1: cell number \"2\" is not from 0 to 1"},
      {cells("cell -1 b x"), "c.txt:1: cell number \"-1\""},
      {cells("cell 0 b x"), "c.txt:7: cell 0 is given twice (first at line 1)"},
      {cells("cell 1 a x"), "c.txt:7: cell 0: map symbol a is taken by cell 1"},
      {cells("cell 1 ab x"), "c.txt:1: cell 1: map symbol \"ab\""},
      {cells("cell 1 b x", "g.g\n.g\nRRR\n"), "c.txt:3: cell 1: the line has 2 pixels, not 3"},
      {cells("cell 1 b x", "g.g\n.gg.\nRRR\n"), "c.txt:3: cell 1: the line has 4 pixels, not 3"},
      {cells("cell 1 b x", "g.g\n.q.\nRRR\n"), "c.txt:3: cell 1: character 'q' in column 2 is not in the palette"},
      {cells("cell 1 b x", "g.g\n.\x1b.\nRRR\n"), "c.txt:3: cell 1: character '\\x1B' in column 2 is not in the palette"},
      {cells("ce\x07l 1 b x"), "c.txt:1: expected \"cell N ...\", found \"ce\\x07l 1 b x\""},
      {"cell 1 b x\ng.g\n.g.\n", "c.txt:1: cell 1: the file ends after 2 of its 3 lines"},
      {"cell 1 b x\ng.g\n.g.\nRRR\n", "c.txt:4: 1 cells, not 2: missing 0"},
  };
  for (const auto& c : cases) {
    const auto said = error_of([&] { art::parse_cells(c.text, "c.txt", "cell", 3, 2, true, p); });
    EXPECT_EQ(said.rfind(c.says, 0), 0u) << c.text << "gave: " << said;
  }
}

// Tiles with symbols: '.' walkable tile 0, 'x' blocking tile 10, '9' tile 9.
std::vector<art::Cell> symbols() {
  // The numbers differ from the positions in the vector, so a parser that stored positions would
  // give 2 for '9' and be caught. 9 and 10 lie on either side of the scene's first_blocking_tile.
  std::vector<art::Cell> tiles(3);
  tiles[0].number = 0;
  tiles[0].symbol = '.';
  tiles[1].number = 10;
  tiles[1].symbol = 'x';
  tiles[2].number = 9;
  tiles[2].symbol = '9';
  return tiles;
}

// A map of blocking cells with the rectangle of columns c0..c1, rows r0..r1
// walkable; then each (column, row, symbol) of `changes`.
struct Change {
  int column, row;
  char symbol;
};
std::string map_text(int c0, int c1, int r0, int r1, std::vector<Change> changes = {}) {
  std::vector<std::string> rows(16, std::string(16, 'x'));
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c) rows[std::size_t(r)][std::size_t(c)] = '.';
  // The changes come after the rectangle so that they can also block a cell inside it, as the case
  // with the blocked start cell does.
  for (const auto& ch : changes) rows[std::size_t(ch.row)][std::size_t(ch.column)] = ch.symbol;
  std::string text = "# a map\n";
  for (const auto& row : rows) text += row + "\n";
  return text;
}

TEST(ArtMap, symbols_become_tile_numbers_at_16_row_plus_column) {
  const auto map = art::parse_map(map_text(4, 11, 2, 13, {{5, 3, '9'}}), "m.txt", symbols());
  EXPECT_EQ(map[16 * 2 + 4], 0);
  EXPECT_EQ(map[16 * 3 + 5], 9);
  EXPECT_EQ(map[16 * 3 + 3], 10);
  EXPECT_EQ(map[255], 10);
}

TEST(ArtMap, bad_maps_are_named_with_their_line_number) {
  struct Case {
    std::string text;
    const char* says;
  };
  std::string long_row = map_text(4, 11, 2, 13);
  // Inserted just after the comment line, the extra symbol makes row 0 17 cells long.
  long_row.insert(long_row.find('\n') + 1, "x");
  const Case cases[] = {
      {map_text(4, 11, 2, 13, {{7, 5, '?'}}), "m.txt:7: symbol '?' in column 7 is not the map symbol of any tile"},
      {long_row, "m.txt:2: row 0 has 17 cells, not 16"},
      {map_text(4, 11, 2, 13) + "xxxxxxxxxxxxxxxx\n", "m.txt:18: more than 16 rows"},
      {"xxxxxxxxxxxxxxxx\n", "m.txt:1: 1 rows, not 16"},
  };
  for (const auto& c : cases) {
    const auto said = error_of([&] { art::parse_map(c.text, "m.txt", symbols()); });
    EXPECT_EQ(said.rfind(c.says, 0), 0u) << c.text << "gave: " << said;
  }
}

TEST(ArtMap, check_map_keeps_the_walker_inside_columns_4_to_11_and_rows_2_to_13) {
  struct Case {
    const char* what;
    std::string text;
    const char* says;  // "" when the map suits the scene
  };
  // The walker starts at (4, 2) and takes all eight moves, so a diagonal step from (11, 13) gets
  // out to (12, 14) although both cells beside it block. In the last case each step from (5, 3) on
  // is such a diagonal. The region is the one that inside_border in scene/gwstart.cpp allows;
  // where several cells outside can be reached, the case expects the one next to the border.
  const Case cases[] = {
      {"the whole region walkable", map_text(4, 11, 2, 13), ""},
      {"tile 9 walks, tile 10 blocks", map_text(4, 11, 2, 13, {{4, 3, '9'}}), ""},
      {"walkable cells that cannot be reached are fine", map_text(4, 11, 2, 13, {{0, 0, '.'}, {14, 15, '.'}}), ""},
      {"a blocking ring inside the region", map_text(4, 6, 2, 4, {{12, 12, '.'}}), ""},
      {"start cell blocked", map_text(4, 11, 2, 13, {{4, 2, 'x'}}), "the start cell (4, 2) is blocked"},
      {"a gap in the left border", map_text(4, 11, 2, 13, {{3, 7, '.'}}), "the player can reach cell (3, 7)"},
      {"a gap in the top border", map_text(4, 11, 2, 13, {{9, 1, '.'}}), "the player can reach cell (9, 1)"},
      {"a gap in the bottom border", map_text(4, 11, 2, 13, {{11, 14, '9'}}), "the player can reach cell (11, 14)"},
      {"a way out through the right border to the edge",
       map_text(4, 11, 2, 13, {{12, 6, '.'}, {13, 6, '.'}, {14, 6, '.'}, {15, 6, '.'}}), "the player can reach cell (12, 6)"},
      {"a diagonal step out through a corner", map_text(4, 11, 2, 13, {{12, 14, '.'}}),
       "the player can reach cell (12, 14)"},
      {"diagonal steps between blocking cells that touch at a corner",
       map_text(4, 5, 2, 3, {{6, 4, '.'}, {7, 5, '.'}, {8, 6, '.'}, {9, 7, '.'}, {10, 8, '.'}, {11, 9, '.'}, {12, 10, '.'}}),
       "the player can reach cell (12, 10)"},
  };
  for (const auto& c : cases) {
    const auto said = pc::host::walk_map_fault(art::parse_map(c.text, "m.txt", symbols()));
    // Every string starts with "", so the prefix test below would accept any fault here; a map
    // that suits the scene needs an exact comparison.
    if (*c.says == 0) {
      EXPECT_EQ(said, "") << c.what;
    } else {
      EXPECT_EQ(said.rfind(c.says, 0), 0u) << c.what << " gave: " << said;
    }
  }
}

TEST(ArtMap, check_map_refuses_tile_numbers_without_a_tile) {
  art::MapCells map;
  map.fill(10);
  map[16 * 2 + 4] = 0;
  EXPECT_EQ(pc::host::walk_map_fault(map), "");
  // The cell at column 3, row 15 cannot be reached from the start, so the check of tile numbers
  // has to cover the whole map. 48 is one past the last tile, 47.
  map[16 * 15 + 3] = 48;
  EXPECT_EQ(pc::host::walk_map_fault(map), "cell (3, 15) holds tile 48, but there are only 48 tiles");
}

TEST(ArtSheets, tiles_and_figures_go_where_the_scene_cuts_them) {
  art::Palette palette;
  // A mark to show that the sheet takes over the palette it is given.
  palette.rgb[3] = 99;
  std::vector<art::Cell> tiles(art::kTileCount), figures(art::kFigureCount);
  for (int n = 0; n < art::kTileCount; ++n) {
    tiles[std::size_t(n)].number = n;
    // 400 is 20 x 20 pixels. The value n + 1 keeps tile 0 apart from the sheet's empty background,
    // which is 0.
    tiles[std::size_t(n)].pixels.assign(400, std::uint8_t(n + 1));
    // One odd pixel at 20 * 19 + 19, so that a tile drawn shifted or mirrored is noticed.
    tiles[std::size_t(n)].pixels[399] = 200;  // bottom right corner
  }
  for (int k = 0; k < art::kFigureCount; ++k) {
    figures[std::size_t(k)].number = k;
    figures[std::size_t(k)].pixels.assign(256, std::uint8_t(k + 100));
  }
  const auto t = art::tile_sheet(tiles, palette);
  ASSERT_EQ(t.width, 320);
  ASSERT_EQ(t.height, 200);
  EXPECT_EQ(t.palette[3], 99);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const int n = 16 * (y / 20) + x / 20;
      // At (45, 25) n is 16 * 1 + 2 = 18, so the pixel must be 19. Three rows of 16 tiles end at y
      // = 60, and below them the sheet stays 0.
      const int want = y >= 60 ? 0 : (x % 20 == 19 && y % 20 == 19) ? 200 : n + 1;
      ASSERT_EQ(t.pixels[std::size_t(320 * y + x)], want) << "tile sheet at " << x << ", " << y;
    }
  const auto f = art::figure_sheet(figures, palette);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const bool in_row = y >= 50 && y <= 65 && x < 192;
      ASSERT_EQ(f.pixels[std::size_t(320 * y + x)], in_row ? x / 16 + 100 : 0) << "figure sheet at " << x << ", " << y;
    }
}

TEST(ArtSheets, map_preview_lays_the_tiles_out_with_the_walker_on_the_start_cell) {
  art::Palette palette;
  std::vector<art::Cell> tiles(2), figures(12);
  tiles[0].number = 0;
  tiles[0].pixels.assign(400, 1);
  tiles[1].number = 10;
  tiles[1].pixels.assign(400, 2);
  for (int k = 0; k < 12; ++k) {
    figures[std::size_t(k)].number = k;
    // Figure 10, the one the scene shows first, is left all 0 while the others are filled with
    // other values, so drawing a wrong figure would show.
    figures[std::size_t(k)].pixels.assign(256, std::uint8_t(k == 10 ? 0 : 50 + k));
  }
  figures[10].pixels[16 * 3 + 5] = 77;  // one pixel of the standing figure
  art::MapCells map;
  map.fill(10);
  map[16 * 2 + 4] = 0;
  const auto p = art::map_preview(map, tiles, figures, palette);
  ASSERT_EQ(p.width, 320);
  ASSERT_EQ(p.height, 320);
  for (int y = 0; y < 320; ++y)
    for (int x = 0; x < 320; ++x) {
      const bool start = x / 20 == 4 && y / 20 == 2;
      // The start cell (4, 2) has its corner at (80, 40), and the marked pixel is at (5, 3) in the
      // figure, which gives (85, 43). The figure's other pixels are 0 and must let the tile's 1
      // show through.
      const int want = (x == 85 && y == 43) ? 77 : start ? 1 : 2;
      ASSERT_EQ(p.pixels[std::size_t(320 * y + x)], want) << "at " << x << ", " << y;
    }
}

}  // namespace
