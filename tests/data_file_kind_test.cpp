// Files of the user's told apart by what they hold: which data file each
// replaces, and the one line that refuses the rest.
#include "platform/host/data_file_kind.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "scene/mapwalk_program.h"

namespace {

namespace fs = std::filesystem;
using pc::host::Placement;
using pc::host::ProgramInfo;
using pc::host::UserFile;
using Bytes = std::vector<std::uint8_t>;

// The build's own data folder, source of the real map and picture sheet that the cases below cut,
// lengthen and alter.
const fs::path kData = fs::path(MAPWALK_BINARY_DIR) / "data";

// A file that cannot be opened gives an empty vector and no error, so a missing data file shows up
// only in the checks of size or verdict made on the result.
Bytes read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The terminating zero is not included: "anything" becomes 8 bytes, the number the test of kept
// bytes expects.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// `size` bytes that begin with `start`, the rest `fill`.
Bytes starting(const std::string& start, std::size_t size, std::uint8_t fill = 0) {
  // The vector gets its full size first and the start is then copied over the fill. `size` must be
  // at least the length of `start`, because the copy does not check where the vector ends.
  Bytes b(size, fill);
  std::copy(start.begin(), start.end(), b.begin());
  return b;
}

// A PCX header's first bytes (manufacturer, version, encoding, bits, X2 = 319).
const std::string kPcx("\x0A\x05\x01\x08\0\0\0\0\x3F\x01", 10);

// "=data file" when it is placed, else the refusal.
std::string verdict(const ProgramInfo& program, const UserFile& file, const std::vector<std::string>& taken = {}) {
  const Placement p = pc::host::place_user_file(program, file, taken);
  // Compares two booleans, so it holds when exactly one of the strings is empty: a placement with
  // both a data file and a refusal, or with neither, fails here under the file's name, and the
  // verdict is still returned.
  EXPECT_NE(p.data_file.empty(), p.refusal.empty()) << file.name;
  return p.data_file.empty() ? p.refusal : "=" + p.data_file;
}

// Each case pairs a name and some bytes with the exact verdict, so the wording of the refusals is
// checked too. The names mostly disagree with the content or say nothing of it, which shows that
// the bytes decide.
TEST(DataFileKind, mapwalks_map_and_sheet_are_told_apart_by_what_they_hold) {
  const Bytes map = read(kData / "gwmap.001"), sheet = read(kData / "gwpic.dat");
  // These sizes must hold before going on: the cases below take iterators up to 13167 + 128 into
  // the sheet, which would run past the end of a shorter one.
  ASSERT_EQ(map.size(), 256u);
  ASSERT_GT(sheet.size(), 13167u + 128u);
  Bytes long_map = map;
  long_map.insert(long_map.end(), 100, 0xFF);  // only the first 256 bytes are read
  // 9 is a valid tile, so the 48 at index 37, one above the highest tile, is the only thing wrong
  // and the refusal has to name that very byte.
  Bytes bad_tile(256, 9);
  bad_tile[37] = 48;
  // Ends exactly where the second picture would begin. The next one holds 127 bytes of that
  // picture, one short of the 128 of a header, so both get the same refusal; with 128 bytes
  // (head.dat) the header counts and the refusal moves on to the missing lines.
  Bytes one_picture(sheet.begin(), sheet.begin() + 13167);
  Bytes short_sheet(sheet.begin(), sheet.begin() + 13167 + 127);
  Bytes png = starting("\x89PNG\r\n\x1A\n", 8600, 0x41);
  struct Case {
    const char* name;
    Bytes bytes;
    std::string verdict;
  };
  // Several rows depend on which check comes first. notes.txt has only 10 bytes but is called
  // text, not too small. 256 spaces are valid tiles (32), so they are judged as a map, while
  // readme.md starts with valid tiles ('#' is 35, a space 32) but has 'M' (77) after them and is
  // called text. Maps filled with 47 or 0 pass the range check and fail on where the player can
  // go: 47 blocks the start cell, 0 leaves the way out open.
  const Case cases[] = {
      {"mine.bin", map, "=gwmap.001"},
      {"town.dat", sheet, "=gwpic.dat"},
      {"long.map", long_map, "=gwmap.001"},
      {"walls.map", Bytes(256, 47), "walls.map: a map that mapwalk cannot use: the start cell (4, 2) is blocked"},
      {"open.map", Bytes(256, 0),
       "open.map: a map that mapwalk cannot use: the player can reach cell (3, 1), outside columns 4 to 11 and rows 2 "
       "to 13: close the way with blocking tiles (10 or more)"},
      {"spaces.txt", Bytes(256, ' '),  // bytes of 32: tiles (that block), so a map and not text
       "spaces.txt: a map that mapwalk cannot use: the start cell (4, 2) is blocked"},
      // The name of a data file does not make a file one: the content decides.
      {"GWMAP.001", sheet, "=gwpic.dat"},
      {"gwpic.dat", png, "gwpic.dat: not a map or a picture sheet: a PNG picture; convert it with pcxtool"},
      {"photo.png", png, "photo.png: not a map or a picture sheet: a PNG picture; convert it with pcxtool"},
      {"anim.gif", starting("GIF89a", 900),
       "anim.gif: not a map or a picture sheet: a GIF picture; save it as a PNG of 256 colours and convert that "
       "with pcxtool"},
      {"old.gif", starting("GIF87a", 900),
       "old.gif: not a map or a picture sheet: a GIF picture; save it as a PNG of 256 colours and convert that "
       "with pcxtool"},
      {"me.jpg", starting("\xFF\xD8\xFF\xE0", 5000),
       "me.jpg: not a map or a picture sheet: a JPEG picture; save it as a PNG of 256 colours and convert that "
       "with pcxtool"},
      {"paint.bmp", starting("BM", 64000),
       "paint.bmp: not a map or a picture sheet: a BMP picture; save it as a PNG of 256 colours and convert that "
       "with pcxtool"},
      {"new.webp", starting(std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), 3000),
       "new.webp: not a map or a picture sheet: a WebP picture; save it as a PNG of 256 colours and convert that "
       "with pcxtool"},
      {"notes.txt", text("hello map\n"), "notes.txt: not a map or a picture sheet: text"},
      {"readme.md", text("# Maps\n\nA map is 256 bytes of tiles, caf\xC3\xA9 \xE2\x80\x94 not text.\n" +
                         std::string(300, '=')),
       "readme.md: not a map or a picture sheet: text"},
      {"short.map", Bytes(255, 1), "short.map: not a map or a picture sheet: too small: 255 bytes, where a map has at "
                                   "least 256"},
      {"nothing", Bytes{}, "nothing: not a map or a picture sheet: an empty file"},
      {"badmap.001", bad_tile, "badmap.001: not a map or a picture sheet: byte 37 is 48, and a map's tiles are 0 to 47"},
      {"one.pcx", one_picture,
       "one.pcx: not a map or a picture sheet: a PCX picture, but no PCX header at byte 13167, where a picture sheet "
       "has its next picture (pcxtool sheet makes one)"},
      {"cut.dat", short_sheet,
       "cut.dat: not a map or a picture sheet: a PCX picture, but no PCX header at byte 13167, where a picture sheet "
       "has its next picture (pcxtool sheet makes one)"},
      // A sheet cut short, where the library would read on past its end: within the tile
      // sheet's lines, within its palette, and in the first picture.
      {"head.dat", Bytes(sheet.begin(), sheet.begin() + 13167 + 128),
       "head.dat: not a map or a picture sheet: cut short: its picture at byte 13167 ends at byte 13295, within its "
       "lines"},
      {"nopal.dat", Bytes(sheet.begin(), sheet.end() - 1),
       "nopal.dat: not a map or a picture sheet: cut short: its picture at byte 13167 ends at byte " +
           std::to_string(sheet.size() - 1) + ", within its palette"},
      {"noise.bin", starting("\x90\x01", 20000, 0xEE), "noise.bin: not a map or a picture sheet: byte 0 is 144, and a "
                                                        "map's tiles are 0 to 47"},
      // Names are quoted as every message quotes outside input.
      {"a\x1B[2Jb.png", png, "a\\x1B[2Jb.png: not a map or a picture sheet: a PNG picture; convert it with pcxtool"},
  };
  // A mismatch does not stop the loop, and as each refusal starts with the file's name, the
  // failure shows which row it was.
  for (const Case& c : cases) EXPECT_EQ(verdict(kMapwalkProgram, {.name = c.name, .bytes = c.bytes}), c.verdict);
}

TEST(DataFileKind, of_a_file_placed_only_what_the_program_reads_is_kept) {
  const Bytes map = read(kData / "gwmap.001"), sheet = read(kData / "gwpic.dat");
  // Both copies get 5000 bytes more than the program reads: the map grows to 5256 bytes, of which
  // 256 are to be kept.
  Bytes long_map = map, long_sheet = sheet;
  long_map.insert(long_map.end(), 5000, 7);
  long_sheet.insert(long_sheet.end(), 5000, 0xC1);
  const auto kept = [](const Bytes& bytes) {
    return pc::host::place_user_file(kMapwalkProgram, {.name = "x", .bytes = bytes}).kept;
  };
  EXPECT_EQ(kept(long_map), 256u);
  EXPECT_EQ(kept(sheet), sheet.size());
  // The same count as for the sheet without the extra bytes, so the end has to be found from the
  // pictures themselves and not from the file's length.
  EXPECT_EQ(kept(long_sheet), sheet.size());
  const ProgramInfo program{.name = "tool", .data_files = {"level.dat"}};
  // level.dat has no form here to say where its content ends, so the whole file is kept.
  EXPECT_EQ(pc::host::place_user_file(program, {.name = "level.dat", .bytes = text("anything")}).kept, 8u);
}

// No bytes are given in these cases: the kind or the size alone must lead to the refusal, before
// content or name is considered.
TEST(DataFileKind, folders_unreadable_and_huge_files_are_refused_even_under_a_data_files_name) {
  EXPECT_EQ(verdict(kMapwalkProgram, {.name = "gwmap.001", .kind = UserFile::Kind::folder}),
            "gwmap.001: not a map or a picture sheet: a folder");
  EXPECT_EQ(verdict(kMapwalkProgram, {.name = "pics", .kind = UserFile::Kind::folder}),
            "pics: not a map or a picture sheet: a folder");
  EXPECT_EQ(verdict(kMapwalkProgram, {.name = "gone.001", .kind = UserFile::Kind::unreadable}), "gone.001: cannot be read");
  // One far too large is refused unread, whatever its name.
  EXPECT_EQ(verdict(kMapwalkProgram, {.name = "gwmap.001", .size = std::uint64_t(1) << 30}),
            "gwmap.001: too large: 1073741824 bytes, where a data file of mapwalk's has at most 16 MB");
}

TEST(DataFileKind, pictures_of_the_same_form_go_by_name_then_one_each_in_a_drop) {
  // The three forms are identical, one picture at byte 0, so content cannot choose between them
  // and the choice falls to the name and to what is already taken.
  const ProgramInfo show{.name = "show",
                         .data_files = {"a.pcx", "b.pcx", "c.pcx"},
                         .data_forms = {{.file = "a.pcx", .pictures_at = {0}},
                                        {.file = "b.pcx", .pictures_at = {0}},
                                        {.file = "c.pcx", .pictures_at = {0}}}};
  const Bytes picture = starting(kPcx, 4000);
  EXPECT_EQ(verdict(show, {.name = "x.pcx", .bytes = picture}), "=a.pcx");
  // The name matches without regard to case and goes before the order of the list, which would
  // give a.pcx.
  EXPECT_EQ(verdict(show, {.name = "B.PCX", .bytes = picture}), "=b.pcx");
  // `taken` holds the data files already given to others in the same drop; the first one still
  // free is chosen.
  EXPECT_EQ(verdict(show, {.name = "y.pcx", .bytes = picture}, {"a.pcx"}), "=b.pcx");
  EXPECT_EQ(verdict(show, {.name = "z.pcx", .bytes = picture}, {"a.pcx", "b.pcx"}), "=c.pcx");
  // With all three taken the file is not refused: the choice falls back to the first in the list.
  EXPECT_EQ(verdict(show, {.name = "w.pcx", .bytes = picture}, {"a.pcx", "b.pcx", "c.pcx"}), "=a.pcx");
  EXPECT_EQ(verdict(show, {.name = "tiny.pcx", .bytes = starting(kPcx, 127)}),
            "tiny.pcx: not a PCX picture: too small: 127 bytes, where a PCX picture has at least 128");
  // A matching name does not help where the data file has a form: the content must fit it.
  EXPECT_EQ(verdict(show, {.name = "a.pcx", .bytes = starting("\x90", 4000, 0x90)}),
            "a.pcx: not a PCX picture: no PCX header (0Ah) at its start");
}

TEST(DataFileKind, a_data_file_without_a_form_is_replaced_by_name_only) {
  // One data file of each sort: level.dat has no form, map.bin is a map of 4 bytes with tiles 0 to
  // 2.
  const ProgramInfo program{.name = "tool",
                            .data_files = {"level.dat", "map.bin"},
                            .data_forms = {{.file = "map.bin", .map_bytes = 4, .tiles = 3}}};
  EXPECT_EQ(verdict(program, {.name = "LEVEL.DAT", .bytes = text("anything")}), "=level.dat");
  EXPECT_EQ(verdict(program, {.name = "m", .bytes = Bytes{0, 1, 2, 2}}), "=map.bin");
  // Fits neither way: the name is not level.dat, and of the first four bytes the last, 3, is above
  // the highest tile. The refusal names both ways in, the form and the file name.
  EXPECT_EQ(verdict(program, {.name = "other.dat", .bytes = Bytes{0, 1, 2, 3, 9}}),
            "other.dat: not a map or a file named level.dat: byte 3 is 3, and a map's tiles are 0 to 2");
  // Without forms, only names count; what the file is, where that is known, is said all the same.
  const ProgramInfo show{.name = "show", .data_files = {"title.pcc", "harbour.pcx", "boat.pcc"}};
  // A single byte is enough, since without a form the content is not held against anything.
  EXPECT_EQ(verdict(show, {.name = "Harbour.PCX", .bytes = Bytes{1}}), "=harbour.pcx");
  // A PCX picture is refused with no word on what it is, unlike the PNG below, whose refusal ends
  // with its kind and the way to convert it.
  EXPECT_EQ(verdict(show, {.name = "sea.pcx", .bytes = starting(kPcx, 4000)}),
            "sea.pcx: not a file named title.pcc, harbour.pcx or boat.pcc");
  EXPECT_EQ(verdict(show, {.name = "sea.png", .bytes = starting("\x89PNG\r\n\x1A\n", 100)}),
            "sea.png: not a file named title.pcc, harbour.pcx or boat.pcc: a PNG picture; convert it with pcxtool");
  const ProgramInfo none{.name = "first"};
  // With no data files to list, the refusal names the program instead of what the file is not.
  EXPECT_EQ(verdict(none, {.name = "x", .bytes = Bytes{1}}), "x: first reads no data files");
}

}  // namespace
