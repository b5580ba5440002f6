/*
 * Reads the tile sheet out of a picture file and carries maps to and from text. tile_sheet_of()
 * decodes a run-length coded picture into palette indices and colours, and map_picture() lays out
 * a map with those indices. map_csv() and map_tmj() write a map; import_map_file() picks the
 * matching reader by the file name's ending. Both readers check the size and form of the text,
 * then pass each cell's number to tile_of(), which turns it into a tile or an error line. Their
 * first problem ends the import with a message in `error`, and the JSON reader builds a tree with
 * JsonParser before it looks at any member.
 */
#include "platform/host/map_files.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <utility>

#include "platform/host/capture.h"
#include "platform/host/printable.h"

namespace pc::host {
namespace {

// --- the tile sheet -------------------------------------------------------

constexpr int kSheetWidth = 320, kSheetHeight = 200;
constexpr std::size_t kPcxHeader = 128;

// One picture as readpcxfilebuf reads it: 200 lines of 320 pixels, each line
// NumOfPlanes x BytesPerLine bytes of run-length codes (a run may reach past
// the line's end, and what lies past it is lost). A line the file ends in
// leaves the line before it in place; the palette record follows the last
// line.
struct PcxReader {
  std::span<const std::uint8_t> bytes;
  std::size_t at;
  // The end of the data is -1, which no byte can be, and `at` stays where it is, so further calls
  // give -1 again.
  int next() { return at < bytes.size() ? bytes[at++] : -1; }
};

}  // namespace

// On failure `why` is set and the sheet comes back without pixels, which the drawing code tests
// for. A picture that is cut short later is no failure: its missing lines repeat the last complete
// one.
TileSheet tile_sheet_of(std::span<const std::uint8_t> picture_sheet, std::string& why) {
  TileSheet sheet;
  // The size test comes first, so the marker byte and the whole header can be read without further
  // checks.
  if (picture_sheet.size() < kTileSheetOffset + kPcxHeader || picture_sheet[kTileSheetOffset] != 0x0A) {
    why = "no PCX picture at byte " + std::to_string(kTileSheetOffset) + ", where a picture sheet has its tiles";
    return sheet;
  }
  const std::uint8_t* header = picture_sheet.data() + kTileSheetOffset;
  // The bytes per line are stored low byte first: 0x40, 0x01 is 320.
  const unsigned planes = header[65], bytes_per_line = unsigned(header[66] | header[67] << 8);
  // The product is cut to 16 bits, which also bounds how much one line can consume.
  const unsigned line_bytes = std::uint16_t(planes * bytes_per_line);
  PcxReader in{picture_sheet, kTileSheetOffset + kPcxHeader};
  // These buffers outlive the single line on purpose: `scan` keeps the tail of the line before
  // when a line is shorter than 320, and `pixels` keeps the last complete line.
  std::vector<std::uint8_t> line(std::size_t(kSheetWidth) + 64), scan(kSheetWidth, 0), pixels(kSheetWidth, 0);
  std::vector<std::uint8_t> picture;
  picture.reserve(std::size_t(kSheetWidth) * kTileSheetHeight);
  // All 200 lines are decoded although just the first kTileSheetHeight are kept, because the
  // palette's place is known only once the last line has been read.
  for (int y = 0; y < kSheetHeight; ++y) {
    unsigned written = 0;
    bool complete = true;
    // The body runs before the test, so each line takes at least one code even when the header
    // gives a line length of 0.
    do {
      const int code = in.next();
      if (code < 0) { complete = false; break; }
      unsigned count = 1;
      int value = code;
      // The two top bits mark a run, whose length is in the other six: 0xC5 followed by 7 is five
      // pixels of 7. A byte below 0xC0 is a single pixel of its own value.
      if (code >= 0xC0) {
        count = unsigned(code & 0x3F);
        value = in.next();
        if (value < 0) { complete = false; break; }
      }
      for (unsigned k = 0; k < count; ++k)
        if (written + k < unsigned(kSheetWidth)) line[written + k] = std::uint8_t(value);
      // The full run counts, also the part that is not stored: a run of 5 at 318 makes 323, which
      // ends a line of 320, and the next line begins at a new code.
      written += count;
    } while (written < line_bytes);
    std::copy_n(line.begin(), std::min(written, unsigned(kSheetWidth)), scan.begin());
    // `scan` takes what a broken line had, but `pixels` does not, so a half-read line never gets
    // into the picture.
    if (complete) pixels = scan;
    if (y < kTileSheetHeight) picture.insert(picture.end(), pixels.begin(), pixels.end());
  }
  // The palette record: its marker, then 256 x red, green, blue, which the
  // reader shifts to the DAC's 6 bits; the screen shows them widened again.
  const std::size_t record = in.at + 1;
  // Palette bytes past the end of the file leave their entries as they were. A stored 200 becomes
  // 50 in 6 bits before widen6() gets it.
  for (std::size_t i = 0; i < sheet.palette.size(); ++i)
    if (record + i < picture_sheet.size()) sheet.palette[i] = widen6(std::uint8_t(picture_sheet[record + i] >> 2));
  sheet.pixels = std::move(picture);
  return sheet;
}

// Gives palette indices, not colours, one byte a pixel. Cells whose byte is not a tile stay at
// index 0, as does the whole picture when the sheet has no pixels.
std::vector<std::uint8_t> map_picture(const MapBytes& map, const TileSheet& sheet) {
  std::vector<std::uint8_t> picture(std::size_t(kMapPicturePixels) * kMapPicturePixels, 0);
  for (int at = 0; at < kMapCells; ++at) {
    const int tile = map[std::size_t(at)];
    if (tile >= kMapTiles || sheet.pixels.empty()) continue;
    // The source is found by tiles per row of the sheet and the target by cells per row of the
    // map: cell 17 of a 16-cell side goes to pixel (20, 20).
    const int sx = kTilePixels * (tile % kTileColumns), sy = kTilePixels * (tile / kTileColumns);
    const int dx = kTilePixels * (at % kMapSide), dy = kTilePixels * (at / kMapSide);
    for (int y = 0; y < kTilePixels; ++y)
      std::copy_n(sheet.pixels.begin() + (sy + y) * kTileSheetWidth + sx, kTilePixels,
                  picture.begin() + (dy + y) * kMapPicturePixels + dx);
  }
  return picture;
}

// --- CSV ------------------------------------------------------------------

std::string map_csv(const MapBytes& map) {
  std::string text;
  for (int row = 0; row < kMapSide; ++row) {
    for (int column = 0; column < kMapSide; ++column) {
      if (column) text += ',';
      text += std::to_string(map[std::size_t(kMapSide * row + column)]);
    }
    text += '\n';
  }
  return text;
}

namespace {

std::string cell_at(int column, int row) {
  return "cell (" + std::to_string(column) + ", " + std::to_string(row) + ")";
}

// Tiled's global tile id: its top four bits flip or rotate the tile.
constexpr std::uint32_t kFlipBits = 0xF0000000u;

// What a cell of Tiled's holds, counted from `first`, as a tile of the map;
// an error line otherwise.
std::string tile_of(std::uint64_t id, std::uint64_t first, int column, int row, std::uint8_t& tile) {
  // The order of these tests matters. Flip bits would otherwise be reported as a huge tile number,
  // and an id below `first` would wrap round in the unsigned subtraction. With `first` 1, id 0 is
  // empty, 1 is tile 0, 48 is tile 47, and 49 is refused.
  if (id & kFlipBits) return cell_at(column, row) + " is flipped or rotated, and the walk draws tiles as they are";
  if (id < first) return cell_at(column, row) + " is empty, and every cell of the map holds a tile";
  if (id - first >= std::uint64_t(kMapTiles))
    return cell_at(column, row) + " holds tile " + std::to_string(id - first) + ", and the tiles are 0 to " +
           std::to_string(kMapTiles - 1);
  tile = std::uint8_t(id - first);
  return {};
}

// A carriage return is dropped at the end only, which is where lines ending in CR LF leave one.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

// The rows are collected first, as views into `text`, so a wrong number of rows is reported before
// any cell is read. Blank lines are not counted, so the row numbers in messages are rows of the
// map and not lines of the file.
MapImport import_map_csv(std::string_view text) {
  MapImport result;
  if (text.size() > kLargestMapText) return {.error = "more than " + std::to_string(kLargestMapText) + " bytes"};
  std::vector<std::string_view> rows;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = trimmed(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty()) rows.push_back(line);
  }
  if (rows.size() != std::size_t(kMapSide))
    return {.error = std::to_string(rows.size()) + " rows, and a map has " + std::to_string(kMapSide)};
  for (int row = 0; row < kMapSide; ++row) {
    std::string_view line = rows[std::size_t(row)];
    // back() is allowed here because empty lines were never put into `rows`.
    if (line.back() == ',') line.remove_suffix(1);  // Tiled ends every row but the last with a comma
    int column = 0;
    for (std::size_t from = 0;; ++column) {
      const std::size_t comma = line.find(',', from);
      const std::string_view word = trimmed(line.substr(from, comma == std::string_view::npos ? comma : comma - from));
      // Cells past the last column are counted but not read. That keeps the index into the map in
      // range and lets the message below give the row's real length.
      if (column < kMapSide) {
        // A number: -1 (empty), or a tile id, with Tiled's flip bits perhaps.
        std::uint64_t id = 0;
        // Ten characters are enough for the largest 32-bit id, 4294967295, and ten digits cannot
        // overflow the 64-bit sum.
        bool number = !word.empty() && word.size() <= 10 && (word == "-1" || word.find_first_not_of("0123456789") == word.npos);
        if (number && word == "-1") {
          return {.error = cell_at(column, row) + " is empty, and every cell of the map holds a tile"};
        }
        // This also runs over words that are not numbers; unsigned arithmetic just wraps, and the
        // test of `number` below discards the result.
        for (const char c : word) id = id * 10 + std::uint64_t(c - '0');
        if (!number || id > 0xFFFFFFFFu)
          return {.error = cell_at(column, row) + ": " + printable(std::string(word.substr(0, 20))) +
                           " is not a tile number"};
        if (const std::string why = tile_of(id, 0, column, row, result.map[std::size_t(kMapSide * row + column)]);
            !why.empty())
          return {.error = why};
      }
      if (comma == std::string_view::npos) break;
      from = comma + 1;
    }
    // The loop breaks before its increment, so `column` is the index of the last cell: 15 for a
    // full row of 16.
    if (column + 1 != kMapSide)
      return {.error = "row " + std::to_string(row) + " has " + std::to_string(column + 1) + " cells, and a map's rows have " +
                       std::to_string(kMapSide)};
  }
  return result;
}

// --- Tiled's JSON map format ------------------------------------------------

std::string map_tmj(const MapBytes& map, std::string_view tileset_image) {
  std::string image;  // as a JSON string
  for (const unsigned char c : tileset_image) {
    if (c == '"' || c == '\\') {
      image += '\\';
      image += char(c);
    } else if (c < 0x20) {
      static const char hex[] = "0123456789abcdef";
      image += "\\u00";
      image += hex[c >> 4];
      image += hex[c & 15];
    } else {
      image += char(c);
    }
  }
  std::string data;
  for (int at = 0; at < kMapCells; ++at) {
    if (at) data += at % kMapSide == 0 ? ",\n    " : ",";
    // Ids are one above the tiles because the tileset below starts at 1 and 0 stands for an empty
    // cell; tile 0 is written as 1. The two must change together.
    data += std::to_string(map[std::size_t(at)] + 1);
  }
  const std::string side = std::to_string(kMapSide), tile = std::to_string(kTilePixels);
  return "{\n"
         "  \"type\": \"map\",\n"
         "  \"version\": \"1.10\",\n"
         "  \"orientation\": \"orthogonal\",\n"
         "  \"renderorder\": \"right-down\",\n"
         "  \"compressionlevel\": -1,\n"
         "  \"width\": " + side + ",\n"
         "  \"height\": " + side + ",\n"
         "  \"tilewidth\": " + tile + ",\n"
         "  \"tileheight\": " + tile + ",\n"
         "  \"infinite\": false,\n"
         "  \"nextlayerid\": 2,\n"
         "  \"nextobjectid\": 1,\n"
         "  \"layers\": [{\n"
         "    \"id\": 1,\n"
         "    \"name\": \"map\",\n"
         "    \"type\": \"tilelayer\",\n"
         "    \"x\": 0,\n"
         "    \"y\": 0,\n"
         "    \"width\": " + side + ",\n"
         "    \"height\": " + side + ",\n"
         "    \"opacity\": 1,\n"
         "    \"visible\": true,\n"
         "    \"data\": [\n    " + data + "\n    ]\n"
         "  }],\n"
         "  \"tilesets\": [{\n"
         "    \"firstgid\": 1,\n"
         "    \"name\": \"gwpic\",\n"
         "    \"image\": \"" + image + "\",\n"
         "    \"imagewidth\": " + std::to_string(kTileSheetWidth) + ",\n"
         "    \"imageheight\": " + std::to_string(kTileSheetHeight) + ",\n"
         "    \"tilewidth\": " + tile + ",\n"
         "    \"tileheight\": " + tile + ",\n"
         "    \"tilecount\": " + std::to_string(kMapTiles) + ",\n"
         "    \"columns\": " + std::to_string(kTileColumns) + ",\n"
         "    \"margin\": 0,\n"
         "    \"spacing\": 0\n"
         "  }]\n"
         "}\n";
}

namespace {

// A JSON value, as far as a map needs one: numbers as doubles, objects as
// their members in order.
struct Json {
  enum class Kind : std::uint8_t { null, boolean, number, string, array, object } kind = Kind::null;
  bool boolean = false;
  double number = 0;
  std::string string;
  std::vector<Json> items;       // an array's, or an object's member values ...
  std::vector<std::string> names;  // ... under these names

  // Gives the first member of that name if there are several, and null for a value that is not an
  // object, since its `names` are empty. The pointer leads into this value and lasts only as long
  // as it does.
  const Json* member(std::string_view name) const {
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return &items[i];
    return nullptr;
  }
};

// A parser of RFC 8259 JSON that says where the text is wrong. Nesting is
// limited, so that no text can exhaust the stack.
class JsonParser {
 public:
  explicit JsonParser(std::string_view text) : text_(text) {}

  // Good for one call per parser, as at_ is not set back. On failure at_ stays where reading
  // stopped, and where() takes the line number from it.
  std::optional<Json> parse(std::string& why) {
    Json value;
    skip_space();
    if (!value_into(value, 0)) {
      why = where() + ": " + error_;
      return std::nullopt;
    }
    skip_space();
    // A complete value is not enough: text such as `{} x` has to be refused as well.
    if (at_ != text_.size()) {
      why = where() + ": more after the end of the JSON";
      return std::nullopt;
    }
    return value;
  }

 private:
  static constexpr int kDeepest = 64;

  std::string where() const {
    // Counts the newlines before at_, so the first line is 1.
    const std::size_t line = std::size_t(std::count(text_.begin(), text_.begin() + std::ptrdiff_t(at_), '\n')) + 1;
    return "line " + std::to_string(line);
  }
  bool fail(const std::string& why) {
    error_ = why;
    return false;
  }
  void skip_space() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }
  bool literal(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return fail("not JSON");
    at_ += word.size();
    return true;
  }

  // Each reader below starts with at_ on the first character of its value and leaves it just past
  // the last one. False means that error_ has been set, and callers pass it straight up.
  bool value_into(Json& value, int depth) {
    // The outermost value has depth 0, so 64 levels inside it are still read and the next one is
    // refused before it recurses.
    if (depth > kDeepest) return fail("nested more than " + std::to_string(kDeepest) + " deep");
    if (at_ >= text_.size()) return fail("the text ends where a value should be");
    switch (text_[at_]) {
      case '{': return object_into(value, depth);
      case '[': return array_into(value, depth);
      case '"': value.kind = Json::Kind::string; return string_into(value.string);
      case 't': value.kind = Json::Kind::boolean; value.boolean = true; return literal("true");
      case 'f': value.kind = Json::Kind::boolean; return literal("false");
      // A fresh value is already of kind null, so there is nothing to set.
      case 'n': return literal("null");
      default: value.kind = Json::Kind::number; return number_into(value.number);
    }
  }

  bool object_into(Json& value, int depth) {
    value.kind = Json::Kind::object;
    ++at_;
    skip_space();
    // The empty object is accepted only here. After a comma the loop insists on another name, so
    // `{"a":1,}` fails.
    if (at_ < text_.size() && text_[at_] == '}') return ++at_, true;
    for (;;) {
      skip_space();
      if (at_ >= text_.size() || text_[at_] != '"') return fail("a member's name should be here");
      std::string name;
      if (!string_into(name)) return false;
      skip_space();
      if (at_ >= text_.size() || text_[at_] != ':') return fail("':' should follow a member's name");
      ++at_;
      skip_space();
      Json member;
      if (!value_into(member, depth + 1)) return false;
      // A name and its value are added together, and only once both were read, so that the two
      // lists keep the same length and order.
      value.names.push_back(std::move(name));
      value.items.push_back(std::move(member));
      skip_space();
      if (at_ < text_.size() && text_[at_] == ',') { ++at_; continue; }
      if (at_ < text_.size() && text_[at_] == '}') return ++at_, true;
      return fail("',' or '}' should be here");
    }
  }

  bool array_into(Json& value, int depth) {
    value.kind = Json::Kind::array;
    ++at_;
    skip_space();
    if (at_ < text_.size() && text_[at_] == ']') return ++at_, true;
    for (;;) {
      skip_space();
      Json item;
      // After a comma a value must follow: the bracket in `[1,]` is tried as a number and fails.
      if (!value_into(item, depth + 1)) return false;
      value.items.push_back(std::move(item));
      skip_space();
      if (at_ < text_.size() && text_[at_] == ',') { ++at_; continue; }
      if (at_ < text_.size() && text_[at_] == ']') return ++at_, true;
      return fail("',' or ']' should be here");
    }
  }

  // The lead byte tells the length, and each further byte carries six bits: 0xE9 becomes C3 A9,
  // and 0x20AC becomes E2 82 AC.
  static void append_utf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | c >> 6);
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | c >> 12);
      out += char(0x80 | (c >> 6 & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | c >> 18);
      out += char(0x80 | (c >> 12 & 0x3F));
      out += char(0x80 | (c >> 6 & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }

  bool hex4(std::uint32_t& c) {
    // One length check covers the four reads below.
    if (at_ + 4 > text_.size()) return fail("a \\u escape should have four hex digits");
    c = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = text_[at_++];
      const int d = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
      if (d < 0) return fail("a \\u escape should have four hex digits");
      c = c << 4 | std::uint32_t(d);
    }
    return true;
  }

  // Appends the decoded text to `out`. Bytes from 0x80 up are copied as they come, without a check
  // that they are valid UTF-8.
  bool string_into(std::string& out) {
    ++at_;  // the opening quote
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return true;
      // The cast is needed where char is signed: bytes from 0x80 up would be negative there and
      // would pass for control characters.
      if (std::uint8_t(c) < 0x20) return fail("a control character in a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      // This break leaves the loop, so a backslash at the very end is reported as a string that
      // does not end.
      if (at_ >= text_.size()) break;
      const char e = text_[at_++];
      switch (e) {
        case '"': case '\\': case '/': out += e; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          std::uint32_t code;
          if (!hex4(code)) return false;
          if (code >= 0xD800 && code < 0xDC00 && text_.substr(at_, 2) == "\\u") {
            at_ += 2;
            std::uint32_t low;
            if (!hex4(low)) return false;
            if (low >= 0xDC00 && low < 0xE000) code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            else return fail("a \\u escape of half a character");
          } else if (code >= 0xD800 && code < 0xE000) {
            return fail("a \\u escape of half a character");
          }
          append_utf8(out, code);
          break;
        }
        default: return fail("an unknown escape in a string");
      }
    }
    return fail("a string that does not end");
  }

  bool number_into(double& number) {
    const std::size_t start = at_;
    auto digits = [&] {
      const std::size_t from = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
      return at_ > from;
    };
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    // A leading zero stands alone: `012` is read as 0, and the caller then stumbles over the 12.
    if (at_ < text_.size() && text_[at_] == '0') ++at_;
    else if (!digits()) return fail("not JSON");
    if (at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      if (!digits()) return fail("a number without digits after its point");
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (!digits()) return fail("a number without digits in its exponent");
    }
    // strtod() needs a terminating zero, which a view into the text does not have, so the checked
    // characters are copied.
    const std::string copy(text_.substr(start, at_ - start));
    number = std::strtod(copy.c_str(), nullptr);
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::string error_;
};

// A whole number of a member, if it is one.
std::optional<std::int64_t> whole(const Json* value) {
  if (!value || value->kind != Json::Kind::number || value->number != std::floor(value->number) ||
      std::fabs(value->number) > 9.0e15)
    return std::nullopt;
  return std::int64_t(value->number);
}

// A missing member and one that is not a string both give an empty text, so callers that must tell
// them apart test the pointer first.
std::string text_of(const Json* value) { return value && value->kind == Json::Kind::string ? value->string : ""; }

std::string quoted(const std::string& text) {
  std::string quote = "'";
  // Cut to 40 bytes so that a long text from the file cannot swamp the message.
  quote += printable(text.substr(0, 40));
  return quote + "'";
}

// Why the map, a layer or a tileset's `name` member is not `wanted` (a
// whole number), or an empty string.
std::string number_is(const Json& object, std::string_view name, std::int64_t wanted, std::string_view what,
                      bool needed = true) {
  const Json* value = object.member(name);
  // An optional member may be missing, but if it is there it must still be right.
  if (!value && !needed) return {};
  const auto number = whole(value);
  if (!number) return std::string(what) + " has no whole number \"" + std::string(name) + "\"";
  if (*number != wanted)
    return std::string(what) + "'s \"" + std::string(name) + "\" is " + std::to_string(*number) + ", and the walk's is " +
           std::to_string(wanted);
  return {};
}

}  // namespace

// Goes from the outside in: the map, its one layer, its one tileset, then the cells. The pointers
// taken on the way lead into `parsed`, which has to live until the end.
MapImport import_map_tmj(std::string_view text) {
  if (text.size() > kLargestMapText) return {.error = "more than " + std::to_string(kLargestMapText) + " bytes"};
  std::string why;
  const std::optional<Json> parsed = JsonParser(text).parse(why);
  if (!parsed) return {.error = "not JSON: " + why};
  const Json& map = *parsed;
  if (map.kind != Json::Kind::object) return {.error = "not a map of Tiled's: the JSON is no object"};
  // Type, orientation and infinite are refused only when present and wrong; the width and height
  // below are required.
  if (const Json* type = map.member("type"); type && text_of(type) != "map")
    return {.error = "not a map of Tiled's: its \"type\" is " + quoted(text_of(type)) + ", not 'map'"};
  if (const Json* orientation = map.member("orientation"); orientation && text_of(orientation) != "orthogonal")
    return {.error = "the map is " + quoted(text_of(orientation)) + ", and the walk's is orthogonal"};
  if (const Json* infinite = map.member("infinite"); infinite && infinite->kind == Json::Kind::boolean && infinite->boolean)
    return {.error = "the map is infinite, and the walk's is 16 x 16 cells"};
  {
    const auto width = whole(map.member("width")), height = whole(map.member("height"));
    if (!width || !height) return {.error = "not a map of Tiled's: no whole numbers \"width\" and \"height\""};
    if (*width != kMapSide || *height != kMapSide)
      return {.error = "the map is " + std::to_string(*width) + " x " + std::to_string(*height) +
                       " cells, and the walk's is 16 x 16"};
  }
  for (const char* name : {"tilewidth", "tileheight"})
    if (std::string bad = number_is(map, name, kTilePixels, "the map", false); !bad.empty())
      return {.error = bad + " (its tiles are 20 x 20 pixels)"};

  const Json* layers = map.member("layers");
  if (!layers || layers->kind != Json::Kind::array) return {.error = "not a map of Tiled's: no \"layers\""};
  if (layers->items.size() != 1)
    return {.error = std::to_string(layers->items.size()) + " layers, and the walk's map is one layer of tiles"};
  const Json& layer = layers->items[0];
  if (layer.kind != Json::Kind::object) return {.error = "not a map of Tiled's: its layer is no object"};
  if (text_of(layer.member("type")) != "tilelayer")
    return {.error = "the layer is " + quoted(text_of(layer.member("type"))) + ", not a layer of tiles ('tilelayer')"};
  if (layer.member("chunks")) return {.error = "the layer is in chunks (an infinite map), and the walk's is 16 x 16 cells"};
  // No encoding means a plain array, the same as csv. Other encodings are refused here by name,
  // before the test for an array would give a vaguer message.
  if (const std::string encoding = text_of(layer.member("encoding")); !encoding.empty() && encoding != "csv")
    return {.error = "the layer's data is " + quoted(encoding) +
                     "; save the map with the tile layer format CSV (in Tiled's map properties)"};
  for (const char* name : {"width", "height"})
    if (std::string bad = number_is(layer, name, kMapSide, "the layer", false); !bad.empty()) return {.error = bad};

  const Json* tilesets = map.member("tilesets");
  if (!tilesets || tilesets->kind != Json::Kind::array || tilesets->items.empty())
    return {.error = "the map has no tileset"};
  if (tilesets->items.size() != 1)
    return {.error = std::to_string(tilesets->items.size()) + " tilesets, and the walk's tiles are one sheet of 48"};
  const Json& tileset = tilesets->items[0];
  const auto first = tileset.kind == Json::Kind::object ? whole(tileset.member("firstgid")) : std::nullopt;
  // The upper limit keeps the first id clear of the four flip bits.
  if (!first || *first < 1 || *first > 0x0FFFFFFF) return {.error = "the tileset has no \"firstgid\" from 1 up"};
  // A tileset kept in a file of its own is just a reference here and gives no tile sizes, so these
  // are compared only if present.
  for (const char* name : {"tilewidth", "tileheight"})
    if (std::string bad = number_is(tileset, name, kTilePixels, "the tileset", false); !bad.empty())
      return {.error = bad + " (its tiles are 20 x 20 pixels)"};

  const Json* data = layer.member("data");
  if (!data || data->kind != Json::Kind::array) return {.error = "the layer has no \"data\" array of tiles"};
  // The exact count makes the indexing below valid and gives every cell of the result a value.
  if (data->items.size() != std::size_t(kMapCells))
    return {.error = "the layer has " + std::to_string(data->items.size()) + " cells, and the map has " +
                     std::to_string(kMapCells)};
  MapImport result;
  for (int at = 0; at < kMapCells; ++at) {
    const auto id = whole(&data->items[std::size_t(at)]);
    // Ids up to 32 bits pass, so that one with flip bits reaches tile_of() and gets its own
    // message. The test for negatives must precede the cast to unsigned.
    if (!id || *id < 0 || *id > 0xFFFFFFFF)
      return {.error = cell_at(at % kMapSide, at / kMapSide) + " holds no tile id of Tiled's"};
    if (std::string bad = tile_of(std::uint64_t(*id), std::uint64_t(*first), at % kMapSide, at / kMapSide,
                                  result.map[std::size_t(at)]);
        !bad.empty())
      return {.error = bad};
  }
  return result;
}

// The name alone decides; the text is not looked at to guess its form.
MapImport import_map_file(std::string_view name, std::string_view text) {
  auto ends_with = [&](std::string_view end) {
    // The length test keeps the start of the comparison inside the name. Only the name's letters
    // are lowered, so `end` must be given in small letters; MAP.CSV then matches `.csv`.
    return name.size() >= end.size() &&
           std::equal(end.begin(), end.end(), name.end() - std::ptrdiff_t(end.size()),
                      [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? char(b - 'A' + 'a') : b); });
  };
  if (ends_with(".tmj") || ends_with(".json")) return import_map_tmj(text);
  if (ends_with(".csv")) return import_map_csv(text);
  return {.error = "not a map in another form: the name ends in neither .tmj nor .csv"};
}

}  // namespace pc::host
