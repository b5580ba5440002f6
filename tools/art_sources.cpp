/*
 * Turns text sources into image and map data in one pass per source. The palette comes first,
 * since its legend translates the characters of every cell grid into colour indices; the parsed
 * tiles in turn give the symbols that the map text is read with. The parsers share the line and
 * word splitters, and stop at the first bad line by throwing with its number. The sheet and
 * preview builders then only copy pixels by cell number, relying on the sizes and ranges the
 * parsers have checked.
 */
#include "tools/art_sources.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <stdexcept>

#include "platform/host/printable.h"

namespace art {

using pc::host::printable;

namespace {

struct Line {
  int number;  // from 1
  std::string_view text;
};

// The returned lines are views into `text`, so its storage must outlive them. Blank lines are kept
// so that numbers match the file; a final newline adds no extra line: "a\n\nb\n" gives a, an empty
// line and b.
std::vector<Line> lines_of(std::string_view text) {
  std::vector<Line> out;
  int number = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Without this, a file with CRLF endings would have every grid row one character too wide.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back({++number, line});
    // The last line has no newline. Going on would be endless, because npos + 1 wraps to 0 and
    // nothing would be removed.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

// A '#' marks a comment only in the first column; after leading blanks the line counts as content.
bool is_skipped(std::string_view line) {
  return line.empty() || line.front() == '#' || line.find_first_not_of(" \t") == std::string_view::npos;
}

[[noreturn]] void fail(std::string_view file, int line, const std::string& why) {
  throw std::runtime_error(printable(file) + ":" + std::to_string(line) + ": " + why);
}

// Splits off the next word of `rest`.
std::string_view word(std::string_view& rest) {
  const auto start = rest.find_first_not_of(" \t");
  if (start == std::string_view::npos) {
    rest = {};
    return {};
  }
  rest.remove_prefix(start);
  // With no blank after the word, find_first_of returns npos, and the minimum makes the word run
  // to the end.
  const auto end = std::min(rest.find_first_of(" \t"), rest.size());
  const auto w = rest.substr(0, end);
  rest.remove_prefix(end);
  return w;
}

std::string_view trimmed(std::string_view s) {
  const auto start = s.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  const auto end = s.find_last_not_of(" \t");
  return s.substr(start, end - start + 1);
}

// The whole word must be a number: "12x" parses as 12 but stops before the x, so the result is
// false. `value` may have been changed even then.
bool to_int(std::string_view s, int base, int& value) {
  if (s.empty()) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
  return ec == std::errc() && end == s.data() + s.size();
}

// Blanks would vanish in word splitting, and a '#' at the start of a map row would turn that row
// into a comment. Bytes above 126 fail whether char is signed or not.
bool usable_character(char c) { return c > ' ' && c < 127 && c != '#'; }

}  // namespace

Palette parse_palette(std::string_view text, std::string_view file) {
  Palette palette;
  std::set<int> seen;
  for (const auto& [number, line] : lines_of(text)) {
    if (is_skipped(line)) continue;
    std::string_view rest = line;
    const auto index_word = word(rest);
    const auto char_word = word(rest);
    const auto rgb_word = word(rest);
    int index = 0;
    if (!to_int(index_word, 10, index) || index < 0 || index > 255)
      fail(file, number, "colour index \"" + printable(index_word) + "\" is not a number from 0 to 255");
    // insert reports false in `second` when the index was already there.
    if (!seen.insert(index).second) fail(file, number, "colour " + std::to_string(index) + " is listed twice");
    if (char_word.size() != 1 || !usable_character(char_word[0]))
      fail(file, number, "\"" + printable(char_word) + "\" is not a single printable character other than #");
    if (palette.legend.count(char_word[0]))
      fail(file, number, "character " + std::string(char_word) + " stands for two colours");
    int rgb = 0;
    if (rgb_word.size() != 6 || !to_int(rgb_word, 16, rgb))
      fail(file, number, "colour \"" + printable(rgb_word) + "\" is not six hexadecimal digits RRGGBB");
    // From here the line has passed its checks. For index 2 and FF8000, bytes 6, 7 and 8 of the
    // table become 255, 128 and 0.
    palette.legend[char_word[0]] = std::uint8_t(index);
    palette.rgb[std::size_t(3 * index)] = std::uint8_t(rgb >> 16);
    palette.rgb[std::size_t(3 * index + 1)] = std::uint8_t(rgb >> 8);
    palette.rgb[std::size_t(3 * index + 2)] = std::uint8_t(rgb);
  }
  if (palette.legend.empty()) fail(file, 1, "no colours");
  return palette;
}

// One cursor, `i`, runs over the lines: the outer loop takes a header, the inner one takes the
// `size` rows right after it.
std::vector<Cell> parse_cells(std::string_view text, std::string_view file, std::string_view keyword, int size,
                              int count, bool with_symbol, const Palette& palette) {
  const auto lines = lines_of(text);
  std::vector<Cell> cells;
  std::map<int, int> header_line;  // number -> line of its header
  std::map<char, int> symbols;     // symbol -> its cell's number
  std::size_t i = 0;
  while (i < lines.size()) {
    const auto& [number, line] = lines[i++];
    if (is_skipped(line)) continue;
    std::string_view rest = line;
    const std::string what(keyword);
    if (word(rest) != keyword) fail(file, number, "expected \"" + what + " N ...\", found \"" + printable(line) + "\"");
    Cell cell;
    const auto number_word = word(rest);
    if (!to_int(number_word, 10, cell.number) || cell.number < 0 || cell.number >= count)
      fail(file, number, what + " number \"" + printable(number_word) + "\" is not from 0 to " + std::to_string(count - 1));
    const std::string label = what + " " + std::to_string(cell.number);
    if (header_line.count(cell.number))
      fail(file, number, label + " is given twice (first at line " + std::to_string(header_line[cell.number]) + ")");
    header_line[cell.number] = number;
    if (with_symbol) {
      const auto symbol_word = word(rest);
      if (symbol_word.size() != 1 || !usable_character(symbol_word[0]))
        fail(file, number, label + ": map symbol \"" + printable(symbol_word) + "\" is not a single printable character other than #");
      cell.symbol = symbol_word[0];
      if (symbols.count(cell.symbol))
        fail(file, number, label + ": map symbol " + std::string(1, cell.symbol) + " is taken by " + what + " " +
                               std::to_string(symbols[cell.symbol]));
      symbols[cell.symbol] = cell.number;
    }
    // What is left of the header is the name, so it may contain blanks or be empty.
    cell.name = std::string(trimmed(rest));
    cell.pixels.reserve(std::size_t(size * size));
    for (int row = 0; row < size; ++row) {
      if (i >= lines.size())
        fail(file, number, label + ": the file ends after " + std::to_string(row) + " of its " + std::to_string(size) + " lines");
      // Rows are taken as they come, without is_skipped: a blank or comment line is allowed
      // between cells, but not inside one.
      const auto& [pixel_number, pixels] = lines[i++];
      if (int(pixels.size()) != size)
        fail(file, pixel_number, label + ": the line has " + std::to_string(pixels.size()) + " pixels, not " + std::to_string(size));
      for (int x = 0; x < size; ++x) {
        const auto found = palette.legend.find(pixels[std::size_t(x)]);
        if (found == palette.legend.end())
          fail(file, pixel_number, label + ": character '" + printable(pixels.substr(std::size_t(x), 1)) + "' in column " +
                                       std::to_string(x + 1) + " is not in the palette");
        cell.pixels.push_back(found->second);
      }
    }
    cells.push_back(std::move(cell));
  }
  // The numbers are distinct and in range by now, so a wrong total can only mean that some are
  // missing.
  if (int(cells.size()) != count) {
    std::string missing;
    for (int n = 0; n < count; ++n) {
      if (header_line.count(n)) continue;
      if (!missing.empty()) missing += ", ";
      missing += std::to_string(n);
    }
    fail(file, lines.empty() ? 1 : lines.back().number,
         std::to_string(cells.size()) + " " + std::string(keyword) + "s, not " + std::to_string(count) + ": missing " + missing);
  }
  // After sorting, a cell's position in the vector equals its number.
  std::sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) { return a.number < b.number; });
  return cells;
}

MapCells parse_map(std::string_view text, std::string_view file, const std::vector<Cell>& tiles) {
  std::map<char, int> tile_of;
  for (const auto& tile : tiles) tile_of[tile.symbol] = tile.number;
  MapCells map{};
  int row = 0;
  // The line to blame when rows are missing: the last one with content, or 1 if there is none.
  int last = 1;
  for (const auto& [number, line] : lines_of(text)) {
    if (is_skipped(line)) continue;
    last = number;
    // Checked before the row is stored, as a further row would be written past the end of `map`.
    if (row == kMapSize) fail(file, number, "more than " + std::to_string(kMapSize) + " rows");
    if (line.size() != std::size_t(kMapSize))
      fail(file, number, "row " + std::to_string(row) + " has " + std::to_string(line.size()) + " cells, not " +
                             std::to_string(kMapSize));
    for (int column = 0; column < kMapSize; ++column) {
      const auto found = tile_of.find(line[std::size_t(column)]);
      if (found == tile_of.end())
        fail(file, number, "symbol '" + printable(line.substr(std::size_t(column), 1)) + "' in column " + std::to_string(column) +
                               " is not the map symbol of any tile");
      // Row 2, column 4 lands at 16 * 2 + 4 = 36.
      map[std::size_t(kMapSize * row + column)] = std::uint8_t(found->second);
    }
    ++row;
  }
  if (row != kMapSize) fail(file, last, std::to_string(row) + " rows, not " + std::to_string(kMapSize));
  return map;
}

namespace {

IndexedImage blank_sheet(const Palette& palette) {
  IndexedImage sheet;
  sheet.width = kSheetWidth;
  sheet.height = kSheetHeight;
  sheet.pixels.assign(std::size_t(kSheetWidth * kSheetHeight), 0);
  sheet.palette = palette.rgb;
  return sheet;
}

// Overwrites the whole square, colour 0 included. The caller must see that the square fits inside
// the sheet and that the cell has size * size pixels.
void place(IndexedImage& sheet, const Cell& cell, int size, int x0, int y0) {
  for (int y = 0; y < size; ++y)
    std::copy_n(cell.pixels.begin() + y * size, size, sheet.pixels.begin() + (y0 + y) * sheet.width + x0);
}

}  // namespace

IndexedImage tile_sheet(const std::vector<Cell>& tiles, const Palette& palette) {
  auto sheet = blank_sheet(palette);
  // Sixteen tiles of 20 pixels fill the 320 pixel width; tile 17 goes to (20, 20).
  for (const auto& tile : tiles)
    place(sheet, tile, kTileSize, kTileSize * (tile.number % 16), kTileSize * (tile.number / 16));
  return sheet;
}

IndexedImage figure_sheet(const std::vector<Cell>& figures, const Palette& palette) {
  auto sheet = blank_sheet(palette);
  for (const auto& figure : figures) place(sheet, figure, kFigureSize, kFigureSize * figure.number, kFigureRow);
  return sheet;
}

IndexedImage map_preview(const MapCells& map, const std::vector<Cell>& tiles, const std::vector<Cell>& figures,
                         const Palette& palette) {
  IndexedImage picture;
  picture.width = picture.height = kMapSize * kTileSize;
  picture.pixels.assign(std::size_t(picture.width * picture.height), 0);
  picture.palette = palette.rgb;
  // `at` counts cells row by row: 36 is column 4, row 2, drawn at (80, 40).
  for (int at = 0; at < kMapSize * kMapSize; ++at)
    for (const auto& tile : tiles)
      if (tile.number == map[std::size_t(at)]) place(picture, tile, kTileSize, kTileSize * (at % kMapSize), kTileSize * (at / kMapSize));
  for (const auto& figure : figures) {
    if (figure.number != 10) continue;
    // Unlike place, this leaves out colour 0, so the tile shows through around the figure. The
    // figure's top left corner sits on that of the start cell.
    for (int y = 0; y < kFigureSize; ++y)
      for (int x = 0; x < kFigureSize; ++x)
        if (const auto v = figure.pixels[std::size_t(kFigureSize * y + x)]; v != 0)
          picture.pixels[std::size_t((kTileSize * kStartRow + y) * picture.width + kTileSize * kStartColumn + x)] = v;
  }
  return picture;
}

}  // namespace art
