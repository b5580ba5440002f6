// pcxtool's verdict: pictures of other kinds than the library reads, and
// files that are no picture or only part of one, are named for what is wrong
// with them by info, refused by decode, and written as the library shows them
// by decode --force.
#include <algorithm>
#include <string>
#include <vector>

#include "pcxtool_run.h"

namespace {

using namespace pcx_test;

// `count` lines of `length` bytes, a pattern that changes from line to line,
// each line coded on its own.
Bytes lines_of(int count, int length) {
  Bytes out;
  for (int y = 0; y < count; ++y) {
    Bytes line(std::size_t(length), 0);
    // Values run from 20 to 230 in runs of seven, and each line starts 3 higher than the one
    // before: 20, 23, 26. A line depends only on its own number and length, so the first 200 lines
    // of a taller picture are the same bytes as a 200-line one. The expected palette offsets of
    // tall240.pcx and big640x400.pcx rest on that.
    for (int x = 0; x < length; ++x) line[std::size_t(x)] = std::uint8_t((x / 7 + 3 * y) % 211 + 20);
    out = out + encode_line(line);
  }
  return out;
}

Bytes record() {
  Bytes rgb(768);
  for (std::size_t k = 0; k < rgb.size(); ++k) rgb[k] = std::uint8_t(k * 7);
  // The record is the marker byte followed by these 768 bytes, which is why cutting a file 301
  // bytes into it leaves 300 palette bytes.
  return palette_record(rgb);
}

// Works on its own copy, so one picture can serve as the base of several damaged ones.
Bytes with(Bytes bytes, std::size_t at, std::uint8_t value) {
  bytes[at] = value;
  return bytes;
}

// The count must not be larger than the size of the bytes given.
Bytes first(const Bytes& bytes, std::size_t count) { return Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(count)); }

// Offsets count from 0, so the size of what comes before is the offset of the next byte.
std::string offset_after(const Bytes& bytes) { return std::to_string(bytes.size()); }

// Starts with 'T', 0x54, the manufacturer byte the verdict must name. The other header fields are
// then read from text as well, so its case is not exact.
const std::string kText =
    "Things to take on the walk\n"
    "- the map of the valley, folded so that the bridge shows\n"
    "- a flask of tea and two apples\n"
    "- the small torch, with new batteries\n"
    "Leave before nine; the path by the river floods after rain, so take the\n"
    "upper track past the old mill and cross at the stone bridge.\n";

struct Case {
  std::string file;
  Bytes bytes;
  std::vector<std::string> reasons;  // each a part of one reason of the verdict
  bool exact = true;                 // the verdict gives these reasons and no others
};

std::vector<Case> cases() {
  const Bytes full_lines = lines_of(200, 320);
  // The one undamaged picture here; raw.pcx, truncated.pcx, marker.pcx and shortpalette.pcx are
  // each made from it by a single change.
  const Bytes picture = header(320) + full_lines + record();
  const Bytes without_record = header(320) + full_lines;
  const Bytes lines_640 = lines_of(200, 640);
  const Bytes cut_lines = lines_of(5, 10);
  // The header is 128 bytes, so a cut-out's palette marker is due at 128 plus the coded lines.
  // Sizes of cut-outs come from X2 and Y2 alone: corner.pcc has X1 5 and X2 14, which counts as 15
  // pixels and not 10, more than its 10-byte lines hold. In empty.pcc, X2 is 0xFFFF, and adding 1
  // wraps to a width of 0.
  return {
      // Other kinds of PCX picture.
      {"rgb24.pcx", header(320, 3) + lines_of(200, 960),
       {"not one plane (NumOfPlanes 3)", "no palette record at " + offset_after(header(320, 3) + lines_of(200, 960))}},
      {"mono.pcx", with(header(40), 3, 1) + lines_of(200, 40),
       {"not 8 bits per pixel (BitPerPix 1)", "lines of 40 bytes (NumOfPlanes x BytesPerLine), fewer than the 320 pixels",
        "no palette record"}},
      {"ega16.pcx", with(header(40, 4), 3, 1) + lines_of(200, 160),
       {"not 8 bits per pixel (BitPerPix 1)", "not one plane (NumOfPlanes 4)", "lines of 160 bytes",
        "no palette record"}},
      {"raw.pcx", with(picture, 2, 0), {"not run-length encoded (Encode 0)"}},
      // Pictures of another size: the reader takes 200 lines of 320 pixels.
      {"wide640.pcx", header(640, 1, 639, 199) + lines_640 + record(), {"the header gives 640 x 200, not 320 x 200"}},
      {"big640x400.pcx", header(640, 1, 639, 399) + lines_of(400, 640) + record(),
       {"the header gives 640 x 400, not 320 x 200",
        "no 0x0C marker at " + offset_after(header(640) + lines_640) + ", where the reader reads the palette"}},
      {"tall240.pcx", header(320, 1, 319, 239) + lines_of(240, 320) + record(),
       {"the header gives 320 x 240, not 320 x 200", "no 0x0C marker at " + offset_after(header(320) + full_lines)}},
      // No picture, or not all of one.
      {"notes.pcx", Bytes(kText.begin(), kText.end()), {"the manufacturer byte is 0x54, not 0x0A", "no palette record"}, false},
      {"truncated.pcx", first(picture, picture.size() / 2),
       {"the file ends inside the picture, in line ", "no palette record"}},
      {"nopalette.pcx", without_record,
       {"no palette record at " + offset_after(without_record) + ", where the reader reads the palette: the file ends there"}},
      {"marker.pcx", with(picture, without_record.size(), 0x00),
       {"no 0x0C marker at " + offset_after(without_record) + ", where the reader reads the palette (the byte there is 0x00)"}},
      {"shortpalette.pcx", first(picture, without_record.size() + 301),
       {"only 300 of the 768 palette bytes after the marker at " + offset_after(without_record)}},
      // Cut-outs, drawn X2 + 1 by Y2 + 1 from the screen's top-left corner.
      {"wide400.pcc", header(400, 1, 399, 4) + lines_of(5, 400) + record(), {"a cut-out of 400 x 5 (X2 + 1 by Y2 + 1)"}},
      {"tall201.pcc", header(10, 1, 9, 200) + lines_of(201, 10) + record(), {"a cut-out of 10 x 201"}},
      {"empty.pcc", header(10, 1, 0xFFFF, 4) + cut_lines + record(), {"a cut-out of 0 x 5"}},
      {"narrow.pcc", header(5, 1, 9, 4) + lines_of(5, 5) + record(),
       {"lines of 5 bytes (NumOfPlanes x BytesPerLine), fewer than the 10 pixels"}},
      {"corner.pcc", with(header(10, 1, 14, 4), 4, 5) + cut_lines + record(),
       {"the header's corner X1 Y1 is 5 0, not 0 0", "lines of 10 bytes", "fewer than the 15 pixels"}},
      {"rgb24.pcc", header(10, 3, 9, 4) + lines_of(5, 30), {"not one plane (NumOfPlanes 3)", "no palette record"}},
      {"truncated.pcc", first(header(10, 1, 9, 4) + cut_lines, 128 + cut_lines.size() / 2),
       {"the file ends inside the picture, in line 3 of 5", "no palette record"}},
      {"marker.pcc", with(header(10, 1, 9, 4) + cut_lines + record(), 128 + cut_lines.size(), 0x0A),
       {"no 0x0C marker at " + std::to_string(128 + cut_lines.size()) + ", where the reader reads the palette (the byte there is 0x0A)"}},
  };
}

// The suffix decides whether a case runs with --pcc and which wording its refusal has.
bool is_cutout(const std::string& file) { return file.ends_with(".pcc"); }

// The reasons of a verdict: what follows "as the file means it: ", split at "; ".
std::vector<std::string> reasons_in(std::string verdict) {
  const std::string lead = "as the file means it: ";
  const auto at = verdict.find(lead);
  // A verdict without the lead has no reasons to list, and the result is empty.
  if (at == std::string::npos) return {};
  verdict = verdict.substr(at + lead.size());
  std::vector<std::string> out;
  for (std::size_t from = 0;;) {
    // For "a; b" the first pass takes "a" and moves on to 3, past the two-character separator. The
    // second finds no separator, and substr cuts the huge count down to what is left, "b". A
    // reason that itself held "; " would be split in two.
    const auto end = verdict.find("; ", from);
    out.push_back(verdict.substr(from, end - from));
    if (end == std::string::npos) return out;
    from = end + 2;
  }
}

class PcxtoolVerdict : public PcxtoolTest {
 protected:
  std::vector<std::string> names_in_dir() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    // directory_iterator promises no order, so the names are sorted before they are compared.
    // pcxtool() removes its two capture files, which therefore don't appear here.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(PcxtoolVerdict, info_names_every_reason_and_decode_refuses_with_status_3_writing_nothing) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.file);
    // Starts each case with an empty folder, so the listing at the end can hold nothing but the
    // case's own file.
    fs::remove_all(dir);
    fs::create_directories(dir);
    write_file(dir / c.file, c.bytes);
    const std::string pcc = is_cutout(c.file) ? "--pcc " : "";
    const std::string refusal =
        std::string(is_cutout(c.file) ? "the display does not show this cut-out" : "the reader does not show this picture") +
        " as the file means it: ";

    // info succeeds even for a picture that decode refuses; the verdict is part of its normal
    // output.
    ASSERT_EQ(pcxtool("info " + pcc + c.file), 0) << said;
    // The search starts before the final newline, so it finds the one that ends the line before.
    // In "a\nbc\n" it starts at 3, finds 1 and leaves "bc\n". With a single line, npos + 1 is 0
    // and the whole text is kept.
    const std::string last_line = printed.substr(printed.rfind('\n', printed.size() - 2) + 1);
    ASSERT_EQ(last_line.rfind("verdict           " + refusal, 0), 0u) << printed;
    // Drops the 18 characters of the padded label and the closing newline, 19 in all.
    const std::string verdict = last_line.substr(18, last_line.size() - 19);
    const std::vector<std::string> reasons = reasons_in(verdict);
    for (const std::string& part : c.reasons)
      EXPECT_TRUE(std::any_of(reasons.begin(), reasons.end(),
                              [&](const std::string& r) { return r.find(part) != std::string::npos; }))
          << "no reason with '" << part << "' in: " << verdict;
    if (c.exact) {
      // Each expected part in a reason of its own, unless two name one reason.
      std::size_t distinct = 0;
      // Counts the reasons given that match some expected part, each once. Comparing the two list
      // sizes would not do: corner.pcc lists three parts, but two of them belong to one reason.
      for (const std::string& r : reasons)
        distinct += std::any_of(c.reasons.begin(), c.reasons.end(),
                                [&](const std::string& part) { return r.find(part) != std::string::npos; });
      EXPECT_EQ(distinct, reasons.size()) << "a reason that was not expected in: " << verdict;
    }

    EXPECT_EQ(pcxtool("decode " + pcc + c.file + " -o out.png"), 3);
    // Built from the verdict that info printed, so both commands must word it identically.
    EXPECT_EQ(said, "pcxtool: decode: " + c.file + ": " + verdict + "; nothing written (--force writes it anyway)\n");
    EXPECT_EQ(names_in_dir(), std::vector<std::string>{c.file});
  }
}

TEST_F(PcxtoolVerdict, decode_force_writes_what_the_reader_makes_of_the_picture_with_a_warning) {
  for (const Case& c : cases()) {
    // Cut-outs go through displaypccfile instead and have their own test below.
    if (is_cutout(c.file)) continue;
    SCOPED_TRACE(c.file);
    fs::remove_all(dir);
    fs::create_directories(dir);
    write_file(dir / c.file, c.bytes);
    ASSERT_EQ(pcxtool("decode " + c.file + " --force -o out.raw"), 0) << said;
    EXPECT_EQ(said.rfind("pcxtool: decode: warning: " + c.file + ": the reader does not show this picture", 0), 0u)
        << said;
    EXPECT_TRUE(said.ends_with("; out.raw written as the library shows it\n")) << said;

    // The library's reader, on a machine as fresh as pcxtool's.
    m.boot();
    // The reader is given a bare file name, so the machine's current directory has to be the
    // test's folder.
    m.files.set_current_directory(dir);
    FarPtr buffer;
    // The reader reports success even for these pictures, so there is a result to compare the
    // forced output with.
    ASSERT_EQ(readpcxfilebuf(c.file.c_str(), &buffer, 0), 0);
    const auto* palette = reinterpret_cast<const std::uint8_t*>(Color256Palette.Palette);
    // The raw file is the pixels followed by 768 palette bytes. The palette is taken from
    // Color256Palette after the read, which fills it.
    EXPECT_EQ(read_file(dir / "out.raw"), picture(buffer) + Bytes(palette, palette + 768));
  }
}

TEST_F(PcxtoolVerdict, decode_force_writes_a_cutout_as_far_as_the_screen_shows_it) {
  struct Shown {
    std::string file;
    // The size after cutting to the 320 x 200 screen: 400 x 5 becomes 320 x 5, and 10 x 201
    // becomes 10 x 200.
    int width, height;  // 0: nothing to write
  };
  const Shown shown[] = {{"wide400.pcc", 320, 5}, {"tall201.pcc", 10, 200}, {"narrow.pcc", 10, 5},
                         {"corner.pcc", 15, 5},   {"rgb24.pcc", 10, 5},     {"truncated.pcc", 10, 5},
                         {"marker.pcc", 10, 5},   {"empty.pcc", 0, 0}};
  // Kept in a variable because the iterator found below points into it.
  const std::vector<Case> all = cases();
  for (const Shown& s : shown) {
    SCOPED_TRACE(s.file);
    const auto c = std::find_if(all.begin(), all.end(), [&](const Case& k) { return k.file == s.file; });
    // Stops the test if a name in the table has no case, before the iterator is used.
    ASSERT_NE(c, all.end());
    fs::remove_all(dir);
    fs::create_directories(dir);
    write_file(dir / c->file, c->bytes);
    const int status = pcxtool("decode --pcc " + c->file + " --force -o out.raw");
    // With no pixels at all, even --force ends with status 3 and leaves no output file.
    if (s.width == 0) {
      EXPECT_EQ(status, 3);
      EXPECT_EQ(said, "pcxtool: decode: " + c->file + ": a cut-out of 0 x 5 has no pixels to write\n");
      EXPECT_EQ(names_in_dir(), std::vector<std::string>{c->file});
      continue;
    }
    ASSERT_EQ(status, 0) << said;
    EXPECT_EQ(said.rfind("pcxtool: decode: warning: " + c->file + ": the display does not show this cut-out", 0), 0u)
        << said;
    const Bytes raw = read_file(dir / "out.raw");
    // One byte for each pixel, then the palette: wide400.pcc gives 320 x 5 + 768 = 2368 bytes.
    ASSERT_EQ(raw.size(), std::size_t(s.width * s.height + 768));

    // displaypccfile at (0, 0) of a fresh machine's screen draws the same rows.
    m.boot();
    m.files.set_current_directory(dir);
    displaypccfile(c->file.c_str(), 1, 0, 0, 0);
    const std::uint8_t* screen = pc::Memory::raw() + pc::kVideoBase;
    // Screen rows are 320 bytes apart, but rows in the file only s.width. For corner.pcc, row 2 is
    // screen bytes 640 to 654 against file bytes 30 to 44.
    for (int y = 0; y < s.height; ++y)
      ASSERT_TRUE(std::equal(screen + 320 * y, screen + 320 * y + s.width, raw.begin() + y * s.width)) << "row " << y;
  }
}

}  // namespace
