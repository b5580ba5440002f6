// The PCX encoder of the art pipeline: its run codes, its header and palette
// record, and pictures it writes read back with the library's own reader.
#include <cstdlib>
#include <string>

#include "pcx_files.h"
#include "tools/pcx_encode.h"

namespace {

using namespace pcx_test;

// Each row compares the whole output of encode_line, so a wrong split and a stray extra byte both
// fail. A run code is C0h plus the count, which leaves six bits and a limit of 63. Values from C0h
// up need a code even when alone: the last C5h of the 127 is written C1 C5, since a bare C5h would
// read as a run of five.
TEST(PcxEncodeLine, run_codes) {
  struct Case {
    const char* what;
    Bytes line;
    Bytes codes;
  };
  const Case cases[] = {
      {"empty line", {}, {}},
      {"single values stay bytes", {1, 2, 0xBF}, {1, 2, 0xBF}},
      {"two equal values are a run", {5, 5}, {0xC2, 5}},
      {"a value of C0h alone is a run of one", {0xC0}, {0xC1, 0xC0}},
      {"a value of FFh alone is a run of one", {7, 0xFF, 7}, {7, 0xC1, 0xFF, 7}},
      {"63 is the longest run", Bytes(63, 9), {0xFF, 9}},
      {"64 equal values: a run of 63 and a single byte", Bytes(64, 9), {0xFF, 9, 9}},
      {"127 equal high values: runs of 63, 63 and 1", Bytes(127, 0xC5), {0xFF, 0xC5, 0xFF, 0xC5, 0xC1, 0xC5}},
      {"zeros", Bytes(3, 0), {0xC3, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(art::encode_line(c.line), c.codes) << c.what;
}

// Decodes run codes as the format defines them, for checking line lengths.
Bytes decode_codes(const Bytes& codes, std::size_t& at, std::size_t line_bytes) {
  Bytes out;
  // The caller's position moves on with each code, so the next call starts at the next unread
  // byte. Input that ends early gives a short line.
  while (out.size() < line_bytes && at < codes.size()) {
    const std::uint8_t code = codes[at++];
    if ((code & 0xC0) == 0xC0) {
      // A run is added whole even if it passes line_bytes, so the result can be too long; that is
      // how the caller sees a run crossing a line end. A run code with no value byte after it
      // makes at() throw.
      out.insert(out.end(), code & 0x3F, codes.at(at++));
    } else {
      out.push_back(code);
    }
  }
  return out;
}

art::IndexedImage test_image(int width, int height) {
  art::IndexedImage image;
  image.width = width;
  image.height = height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      // long runs that reach the end of a line and go on in the next one,
      // high values in runs and alone, and plain bytes
      image.pixels.push_back(std::uint8_t(y % 3 == 0 ? 0xF0 : y % 3 == 1 ? (x * 7 + y) % 256 : (x < width / 2 ? 0 : 0xC0)));
  // Counts down from 255 three times. The parts of a colour differ (colour 0 is 255, 254, 253), so
  // swapped channels would show.
  for (int k = 0; k < 768; ++k) image.palette[std::size_t(k)] = std::uint8_t(255 - k % 256);
  return image;
}

TEST(PcxEncode, header_palette_record_and_lines_that_keep_to_themselves) {
  struct Case {
    int width, height, bytes_per_line;
  };
  // The expected line length is the width rounded up to even: 7 gives 8, 127 gives 128, while 64
  // stays.
  for (const Case c : {Case{320, 200, 320}, Case{7, 3, 8}, Case{1, 1, 2}, Case{64, 2, 64}, Case{127, 5, 128}}) {
    const auto image = test_image(c.width, c.height);
    const Bytes file = art::encode_pcx(image);
    const std::string what = std::to_string(c.width) + " x " + std::to_string(c.height);
    // Fatal, because the fixed offsets and the iterators counted back from the end below need a
    // file of at least this size.
    ASSERT_GT(file.size(), 128u + 769u) << what;
    EXPECT_EQ(file[0], 0x0A) << what;
    EXPECT_EQ(file[1], 5) << what;
    EXPECT_EQ(file[2], 1) << what;
    EXPECT_EQ(file[3], 8) << what;
    // Low byte first, and the shift binds before the OR: width 320 is stored as 3Fh 01h, which is
    // 319.
    EXPECT_EQ(file[8] | file[9] << 8, c.width - 1) << what;
    EXPECT_EQ(file[10] | file[11] << 8, c.height - 1) << what;
    EXPECT_EQ(file[65], 1) << what << ": planes";
    EXPECT_EQ(file[66] | file[67] << 8, c.bytes_per_line) << what << ": bytes per line";
    EXPECT_EQ(file[file.size() - 769], 0x0C) << what << ": palette marker";
    EXPECT_TRUE(std::equal(image.palette.begin(), image.palette.end(), file.end() - 768)) << what;

    // Every line decodes to exactly bytes_per_line bytes: no run reaches into
    // the next line, and the padding byte is colour 0.
    const Bytes codes(file.begin() + 128, file.end() - 769);
    std::size_t at = 0;
    for (int y = 0; y < c.height; ++y) {
      std::size_t before = at;
      const Bytes line = decode_codes(codes, at, std::size_t(c.bytes_per_line));
      ASSERT_EQ(line.size(), std::size_t(c.bytes_per_line)) << what << " line " << y;
      // The image holds its rows without padding: for width 7, row 1 is pixels 7 to 13, and the
      // resize adds one zero.
      Bytes expected(image.pixels.begin() + y * c.width, image.pixels.begin() + (y + 1) * c.width);
      expected.resize(std::size_t(c.bytes_per_line), 0);
      EXPECT_EQ(line, expected) << what << " line " << y << " from code byte " << before;
    }
    EXPECT_EQ(at, codes.size()) << what << ": bytes left between the last line and the palette";
  }
}

TEST(PcxEncode, refuses_a_picture_whose_pixels_do_not_match_its_size) {
  art::IndexedImage image;
  image.width = 4;
  image.height = 4;
  image.pixels.assign(15, 0);
  EXPECT_THROW(art::encode_pcx(image), std::runtime_error);
  // With no pixels the count does match 0 x 4, so only the empty size itself can cause this
  // refusal.
  image.width = 0;
  image.pixels.clear();
  EXPECT_THROW(art::encode_pcx(image), std::runtime_error);
}

// A suite name of its own also gives these tests their own temporary folders, as PcxTest builds
// the folder name from it.
class PcxEncodeRead : public PcxTest {};

TEST_F(PcxEncodeRead, a_full_picture_reads_back_with_readpcxfilebuf) {
  const auto image = test_image(320, 200);
  write_file(dir / "made.pcx", art::encode_pcx(image));
  FarPtr buffer;
  ASSERT_EQ(readpcxfilebuf("made.pcx", &buffer, 0), 0);
  EXPECT_EQ(picture(buffer), image.pixels);
  // The file keeps 8-bit components, but the reader installs them shifted to six bits, so 255 is
  // expected as 63. The master palette matches too because this is the first one installed on the
  // fresh machine.
  Bytes six_bit(image.palette.begin(), image.palette.end());
  for (auto& c : six_bit) c = std::uint8_t(c >> 2);
  EXPECT_EQ(master(), six_bit);
  EXPECT_EQ(dac_bytes(), six_bit);
}

TEST_F(PcxEncodeRead, an_odd_width_reads_back_without_its_padding) {
  // The reader takes the picture size from ImageWidth and ImageHeight.
  const unsigned width = ImageWidth, height = ImageHeight;
  ImageWidth = 7;
  ImageHeight = 3;
  const auto image = test_image(7, 3);
  write_file(dir / "odd.pcx", art::encode_pcx(image));
  FarPtr buffer;
  // Not fatal, so that a failed read still reaches the lines that restore the global picture size.
  EXPECT_EQ(readpcxfilebuf("odd.pcx", &buffer, 0), 0);
  const Bytes got = picture(buffer, 21);
  ImageWidth = width;
  ImageHeight = height;
  EXPECT_EQ(got, image.pixels);
}

TEST_F(PcxEncodeRead, png_round_trip_keeps_indices_and_palette) {
  auto image = test_image(33, 17);
  art::write_indexed_png(dir / "pic.png", image);
  const auto back = art::read_indexed_png(dir / "pic.png");
  EXPECT_EQ(back.width, 33);
  EXPECT_EQ(back.height, 17);
  EXPECT_EQ(back.pixels, image.pixels);
  EXPECT_EQ(back.palette, image.palette);
}

TEST_F(PcxEncodeRead, read_indexed_png_says_what_is_wrong) {
  write_file(dir / "text.png", Bytes{'h', 'e', 'l', 'l', 'o'});
  struct Case {
    const char* name;
    const char* says;
  };
  for (const Case c : {Case{"missing.png", "cannot open"}, Case{"text.png", "not a PNG file"}}) {
    try {
      art::read_indexed_png(dir / c.name);
      // Records a failure without throwing, so the handler below can't swallow it and the next
      // case still runs.
      ADD_FAILURE() << c.name << " was read";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

}  // namespace
