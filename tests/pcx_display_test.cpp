// Pictures and cut-outs decoded straight onto the screen: placement,
// transparency, what becomes of the palettes, and the fatal paths.
#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pcx_files.h"
#include "platform/memory.h"

namespace {

using namespace pcx_test;

// A picture to be written as a PCX file: width x height indices, 8-bit palette.
struct Picture {
  int width = 0, height = 0;
  Bytes pixels;
  Bytes palette = Bytes(768, 0);
  std::uint8_t at(int x, int y) const { return pixels[std::size_t(y * width + x)]; }
};

// Makes a repeatable test picture whose pixels and palette both depend on the seed, so two
// pictures can be told apart. With seed 1, pixel (0, 0) is 1 and pixel (12, 0) is 0, since 12 / 3
// + 1 is divisible by 5. The zeros are what the transparency tests need.
Picture pattern(int width, int height, int seed) {
  Picture p{width, height, Bytes(std::size_t(width * height)), Bytes(768)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)  // runs of equal pixels, values above BFh, and zeros
      p.pixels[std::size_t(y * width + x)] = std::uint8_t((x / 3 + y * 7 + seed) % 5 == 0 ? 0 : x / 2 * 13 + y * 31 + seed);
  for (int k = 0; k < 768; ++k) p.palette[std::size_t(k)] = std::uint8_t(k * 7 + seed * 29);
  return p;
}

// Header with X2, Y2 of the cut-out, one line per row, the palette record.
Bytes encode(const Picture& p) {
  // The corner coordinates are inclusive, so a 10 x 5 picture is written with 9 and 4.
  Bytes out = header(std::uint16_t(p.width), 1, std::uint16_t(p.width - 1), std::uint16_t(p.height - 1));
  // Rows are encoded separately, so no run of equal pixels carries over from one row into the
  // next.
  for (int y = 0; y < p.height; ++y)
    out = out + encode_line(std::span(p.pixels).subspan(std::size_t(y * p.width), std::size_t(p.width)));
  return out + palette_record(p.palette);
}

// The 6-bit DAC form of an 8-bit palette.
Bytes six_bit(Bytes rgb8) {
  for (auto& c : rgb8) c = std::uint8_t(c >> 2);
  return rgb8;
}

class PcxDisplay : public PcxTest {
 protected:
  void SetUp() override {
    PcxTest::SetUp();
    // Fills the whole 64 KB segment, not just the 64000 visible bytes, so that writes past the
    // last screen row can be seen too.
    std::memset(video(), 0x33, 0x10000);
  }

  void write(const char* name, const Bytes& bytes) const { write_file(dir / name, bytes); }
  static std::uint8_t* video() { return pc::Memory::raw() + pc::kVideoBase; }
  static std::uint8_t pixel(int x, int y) { return video()[320 * y + x]; }
  // Every screen pixel is the picture's inside the rectangle at (x0, y0) and
  // the prefilled colour outside it.
  static void expect_drawn_at(const Picture& p, int x0, int y0, bool transparent) {
    // Looks at the whole screen, so a pixel drawn outside the rectangle fails as surely as a wrong
    // one inside. In transparent mode a picture pixel of 0 must leave the 0x33 beneath it. A
    // failed ASSERT leaves only this helper; the calling test goes on.
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        const bool inside = x >= x0 && x < x0 + p.width && y >= y0 && y < y0 + p.height;
        std::uint8_t want = 0x33;
        if (inside && !(transparent && p.at(x - x0, y - y0) == 0)) want = p.at(x - x0, y - y0);
        ASSERT_EQ(pixel(x, y), want) << x << "," << y;
      }
  }
};

TEST_F(PcxDisplay, cut_out_goes_to_its_position_opaque_or_with_colour_0_transparent) {
  struct Case {
    int width, height;
    std::uint16_t x, y;
    int mode;
  };
  // Mode 0 makes colour 0 transparent, while 1 and 2 both draw opaquely. The 17 x 9 cut-out at
  // (303, 191) ends exactly in the bottom right corner, as 303 + 17 = 320 and 191 + 9 = 200.
  for (const Case c : {Case{10, 5, 10, 20, 1}, Case{10, 5, 10, 20, 0}, Case{1, 1, 7, 3, 1}, Case{17, 9, 303, 191, 2},
                       Case{64, 2, 0, 0, 0}}) {
    // Removes the previous case's drawing, because expect_drawn_at wants 0x33 everywhere outside
    // the rectangle.
    std::memset(video(), 0x33, 64000);
    const Picture p = pattern(c.width, c.height, c.x);
    write("CUT.PCC", encode(p));
    displaypccfile("CUT.PCC", c.mode, c.x, c.y, 0);
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.x << "," << c.y << " mode " << c.mode);
    expect_drawn_at(p, c.x, c.y, c.mode == 0);
  }
}

TEST_F(PcxDisplay, cut_out_at_an_offset_in_its_file_leaves_every_palette_alone) {
  // The DAC, the master palette and the palette record get different contents, so copying one into
  // another would show as well as loading the file's palette.
  for (int k = 0; k < 256; ++k) {
    m.dac.set(std::uint8_t(k), std::uint8_t(k), 1, 2);
    R_[k] = G_[k] = B_[k] = std::uint8_t(k / 4);
  }
  std::memset(&Color256Palette, 0x15, sizeof Color256Palette);
  const Bytes dac_before = dac_bytes();
  const Bytes master_before = master();
  const Picture p = pattern(12, 6, 4);
  Bytes file(333, 0xC5);  // something else before the cut-out
  const Bytes cut = encode(p);
  file.insert(file.end(), cut.begin(), cut.end());
  write("SHEET.DAT", file);

  // The last argument is where the cut-out begins in the file, here just after the 333 filler
  // bytes. The file does carry a palette record, which displaypccfile must not install.
  displaypccfile("SHEET.DAT", 1, 100, 50, 333);
  expect_drawn_at(p, 100, 50, false);
  EXPECT_EQ(dac_bytes(), dac_before);
  EXPECT_EQ(master(), master_before);
  EXPECT_EQ(Color256Palette.ExtendedPalette, 0x15);
  EXPECT_EQ(Color256Palette.Palette[255].Blue, 0x15);
  EXPECT_EQ(rgb_check, 0);
}

TEST_F(PcxDisplay, cut_out_of_its_own_palette_blacks_out_draws_and_fades_in) {
  for (int k = 0; k < 256; ++k) R_[k] = G_[k] = B_[k] = 40;
  brightCtrl(0, 256, R_, G_, B_, 100);
  const Picture first = pattern(10, 5, 1), second = pattern(30, 8, 2);
  write("FIRST.PCC", encode(first));
  write("SECOND.PCC", encode(second));

  // Tracing starts after brightCtrl, so the log holds only the writes of displaypccfile2.
  m.trace_ports(true);
  displaypccfile2("FIRST.PCC", 1, 10, 20, 0);
  expect_drawn_at(first, 10, 20, false);
  // The blackout and then the fade: 101 steps and its closing write.
  ASSERT_EQ(std::count_if(m.port_writes.begin(), m.port_writes.end(), [](auto w) { return w.first == 0x3C8; }), 103);
  // Guards the range used next: one index write at position 0, then 3 * 256 = 768 data writes of
  // zero, which is the blackout and takes up 769 entries.
  ASSERT_GE(m.port_writes.size(), 769u);
  EXPECT_TRUE(std::all_of(m.port_writes.begin() + 1, m.port_writes.begin() + 769,
                          [](auto w) { return w == std::pair<std::uint16_t, std::uint8_t>{0x3C9, 0}; }));
  EXPECT_EQ(master(), six_bit(first.palette));
  EXPECT_EQ(dac_bytes(), master());
  // Palette[1].Green is byte 3 * 1 + 1 = 4 of the flat palette, reduced from eight bits to six.
  EXPECT_EQ(Color256Palette.Palette[1].Green, first.palette[4] >> 2);
  EXPECT_EQ(rgb_check, 0);

  // The second picture replaces the master palette again, whatever rgb_check says.
  rgb_check = 1;
  std::memset(video(), 0x33, 64000);
  displaypccfile2("SECOND.PCC", 0, 200, 100, 0);
  expect_drawn_at(second, 200, 100, true);
  EXPECT_EQ(master(), six_bit(second.palette));
  EXPECT_EQ(dac_bytes(), master());
  // displaypccfile2 neither obeys rgb_check nor changes it: it was 0 after the first picture and
  // keeps the 1 set by hand here.
  EXPECT_EQ(rgb_check, 1);
}

TEST_F(PcxDisplay, full_picture_installs_its_palette_and_only_the_first_becomes_the_master_palette) {
  const Picture first = pattern(320, 200, 3), second = pattern(320, 200, 8);
  write("FIRST.PCX", encode(first));
  write("SECOND.PCX", encode(second));

  // The first full picture fills the master palette and sets rgb_check to 1. The second finds it
  // set, so it changes the DAC but leaves the master palette with the first picture's colours.
  displaypcxfile("FIRST.PCX", 1, 0);
  expect_drawn_at(first, 0, 0, false);
  EXPECT_EQ(dac_bytes(), six_bit(first.palette));
  EXPECT_EQ(master(), six_bit(first.palette));
  EXPECT_EQ(rgb_check, 1);

  // Mode 0 over a screen that has not been cleared: where the second picture has colour 0, the
  // first one stays visible.
  displaypcxfile("SECOND.PCX", 0, 0);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      ASSERT_EQ(pixel(x, y), second.at(x, y) ? second.at(x, y) : first.at(x, y)) << x << "," << y;
  EXPECT_EQ(dac_bytes(), six_bit(second.palette));
  EXPECT_EQ(master(), six_bit(first.palette));
}

TEST_F(PcxDisplay, a_name_without_a_dot_gets_the_extension_of_its_kind) {
  // The two files share a stem but differ in size and colour, so the pixels tell which was opened:
  // colour 5 in a 2 x 2 corner for .pcc, colour 7 over the whole screen for .pcx.
  Picture cut{2, 2, Bytes(4, 5)}, full{320, 200, Bytes(64000, 7)};
  write("LOGO.pcc", encode(cut));
  write("LOGO.pcx", encode(full));
  displaypccfile("LOGO", 1, 0, 0, 0);
  EXPECT_EQ(pixel(0, 0), 5);
  EXPECT_EQ(pixel(2, 0), 0x33);
  displaypcxfile("LOGO", 1, 0);
  EXPECT_EQ(pixel(0, 0), 7);
  EXPECT_EQ(pixel(319, 199), 7);
  displaypccfile2("LOGO", 1, 0, 0, 0);
  EXPECT_EQ(pixel(0, 0), 5);
}

TEST_F(PcxDisplay, a_picture_that_cannot_be_opened_ends_the_program_without_a_word) {
  write("ONLY.pcx", encode(pattern(320, 200, 0)));
  // One byte less than the 128-byte PCX header, so the file opens but its header cannot be read in
  // full.
  write("TINY.PCC", Bytes(127, 0));
  for (int k = 0; k < 256; ++k) m.dac.set(std::uint8_t(k), 1, 2, 3);
  const Bytes dac_before = dac_bytes();
  struct Case {
    const char* what;
    std::function<void()> body;
  };
  // Missing file, short header and offset past the end must all behave alike: exit status 255, no
  // output, still in mode 0x13, with the DAC and the screen untouched. Nothing may therefore be
  // drawn or blacked out before the header has been read.
  const Case cases[] = {
      {"displaypcxfile, missing", [] { displaypcxfile("NONE", 1, 0); }},
      {"displaypccfile, missing", [] { displaypccfile("ONLY", 1, 0, 0, 0); }},  // ONLY.pcc
      {"displaypccfile2, missing", [] { displaypccfile2("NONE.PCC", 1, 0, 0, 0); }},
      {"displaypccfile, short header", [] { displaypccfile("TINY.PCC", 1, 0, 0, 0); }},
      {"displaypcxfile, beyond the end", [] { displaypcxfile("ONLY", 1, 1'000'000); }},
      {"displaypccfile2, beyond the end", [] { displaypccfile2("TINY.PCC", 1, 0, 0, 200); }},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(exit_status(c.body), 255) << c.what;
    EXPECT_EQ(output, "") << c.what;
    EXPECT_EQ(m.vga.mode(), 0x13) << c.what;
    EXPECT_EQ(dac_bytes(), dac_before) << c.what;
    EXPECT_EQ(std::count(video(), video() + 64000, 0x33), 64000) << c.what;
    // Resets the file state between cases, so that one ended program leaves nothing behind for the
    // next.
    m.files.reset();
  }
}

TEST_F(PcxDisplay, a_cut_out_wider_than_the_line_buffer_draws_320_pixels_a_row) {
  const Picture wide = pattern(400, 3, 6);
  write("WIDE.PCC", encode(wide));
  displaypccfile("WIDE.PCC", 1, 0, 0, 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(pixel(x, y), wide.at(x, y)) << x << "," << y;
  // Row 3 lies just below the cut-out. If the 80 surplus pixels of the last row were drawn too,
  // they would land here.
  for (int x = 0; x < 320; ++x) ASSERT_EQ(pixel(x, 3), 0x33) << x;
}

TEST_F(PcxDisplay, rows_below_the_screen_wrap_within_the_video_segment) {
  // Row 204 starts at offset 65280: 256 pixels to the end of the segment,
  // the other 44 from offset 0 on.
  const Picture p = pattern(300, 1, 9);
  write("LOW.PCC", encode(p));
  displaypccfile("LOW.PCC", 1, 0, 204, 0);
  for (int x = 0; x < 256; ++x) ASSERT_EQ(video()[65280 + x], p.at(x, 0)) << x;
  for (int x = 256; x < 300; ++x) ASSERT_EQ(video()[x - 256], p.at(x, 0)) << x;
  // Offsets 44 and 65279 are the neighbours of the two drawn stretches: the first byte after the
  // wrapped part and the last one before row 204.
  EXPECT_EQ(video()[44], 0x33);
  EXPECT_EQ(video()[65279], 0x33);
}

TEST_F(PcxDisplay, a_cut_out_cut_short_repeats_its_last_complete_line) {
  const Picture p = pattern(8, 4, 5);
  Bytes file = encode(p);
  // Keep the header and the first two lines only.
  Picture two = p;
  // The two-row picture is encoded only to find where to cut: its size less the 769 bytes of the
  // palette record is the header plus two complete lines. The shortened file keeps its own header,
  // which still promises four rows.
  two.height = 2;
  two.pixels.resize(16);
  file.resize(encode(two).size() - 769);
  write("CUT.PCC", file);
  displaypccfile("CUT.PCC", 1, 0, 0, 0);
  // Rows 0 and 1 are the picture's own; rows 2 and 3 have no data in the file and show row 1
  // again.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(pixel(x, y), p.at(x, std::min(y, 1))) << x << "," << y;
}

// The cut-outs of tests/pcx-corpus, written by other encoders: each one drawn
// at two places gives the encoder's own pixels, and faded in its own palette.
TEST_F(PcxDisplay, corpus_cut_outs_show_their_encoders_pixels_and_palettes) {
  const fs::path corpus = fs::path(MAPWALK_SOURCE_DIR) / "tests" / "pcx-corpus";
  // The manifest lists bare file names, which the display functions look up in the machine's
  // current directory.
  m.files.set_current_directory(corpus);
  std::ifstream manifest(corpus / "MANIFEST.tsv");
  std::string line;
  int cuts = 0;
  while (std::getline(manifest, line)) {
    std::istringstream fields(line);
    std::string file, offset, encoder, width, height;
    for (std::string* f : {&file, &offset, &encoder, &width, &height}) std::getline(fields, *f, '\t');
    // Also drops the manifest's first line, which holds column names and would make std::stoi
    // throw further down.
    if (!file.ends_with(".pcc")) continue;
    SCOPED_TRACE(file);
    const std::string stem = file.substr(0, file.size() - 4);
    Picture p{std::stoi(width), std::stoi(height), read_file(corpus / (stem + ".idx")), read_file(corpus / (stem + ".pal"))};
    // Must hold before expect_drawn_at indexes the pixels by width and height.
    ASSERT_EQ(p.pixels.size(), std::size_t(p.width * p.height));

    // The top left corner, then the place where the cut-out just touches the right and bottom
    // edges, so that the position depends on the size given in the manifest.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{320 - p.width, 200 - p.height}}) {
      std::memset(video(), 0x33, 64000);
      displaypccfile(file.c_str(), 1, std::uint16_t(x), std::uint16_t(y), std::stoi(offset));
      expect_drawn_at(p, x, y, false);
    }
    std::memset(video(), 0x33, 64000);
    displaypccfile2(file.c_str(), 1, 0, 0, std::stoi(offset));
    expect_drawn_at(p, 0, 0, false);
    EXPECT_EQ(master(), six_bit(p.palette));
    EXPECT_EQ(dac_bytes(), master());
    ++cuts;
  }
  // Without a lower limit the test would pass on a missing or empty manifest, since the loop would
  // not run at all.
  EXPECT_GE(cuts, 12);
}

}  // namespace
