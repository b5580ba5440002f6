// pcxtool encode and pcxtool sheet, run as a modder runs them, their
// pictures read back with the library's reader.
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pcxtool_run.h"
#include "tools/pcx_encode.h"

namespace {

using namespace pcx_test;

// The helpers make the two sides of each comparison: picture_of gives the pixels and 8-bit palette
// that go in, six_bit the palette as the DAC holds it after the library has read the picture.
class PcxtoolEncode : public PcxtoolTest {
 protected:
  // At 320 x 200 the upper half changes colour every 9 pixels and stays below C0h: with seed 3,
  // row 99 ends in 319 / 9 + 99 + 3 = 137. Each lower row is 100 pixels of 0 and 220 of E0h or
  // more, so its runs pass the 63 pixels one code can hold, in colours that cannot stand as plain
  // bytes.
  static art::IndexedImage picture_of(int width, int height, int seed) {
    art::IndexedImage image;
    image.width = width;
    image.height = height;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        image.pixels.push_back(std::uint8_t(y < height / 2 ? (x / 9 + y + seed) % 256 : (x < 100 ? 0 : 0xE0 + seed % 8)));
    for (int k = 0; k < 768; ++k) image.palette[std::size_t(k)] = std::uint8_t(k * 5 + seed);
    return image;
  }

  // The palette installer drops the low two bits of each component, so dac_bytes() can only match
  // a palette shifted the same way: 255 becomes 63.
  static Bytes six_bit(const art::IndexedImage& image) {
    Bytes out(image.palette.begin(), image.palette.end());
    for (auto& c : out) c = std::uint8_t(c >> 2);
    return out;
  }

  void write_rgb_png(const fs::path& path, int width, int height) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(width);
    png.height = png_uint_32(height);
    png.format = PNG_FORMAT_RGB;
    const Bytes rgb(std::size_t(3 * width * height), 0x80);
    // The row stride of 0 lets libpng work out tightly packed rows, here 3 x width bytes. A failed
    // ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(png_image_write_to_file(&png, path.string().c_str(), 0, rgb.data(), 0, nullptr));
  }
};

TEST_F(PcxtoolEncode, encode_writes_a_picture_the_library_reads_back) {
  // 320 x 200 is the largest size encode accepts; one more either way is refused in the next test.
  const auto image = picture_of(320, 200, 3);
  art::write_indexed_png(dir / "in.png", image);
  ASSERT_EQ(pcxtool("encode in.png out.pcx"), 0) << said;
  EXPECT_EQ(said, "");
  FarPtr buffer;
  ASSERT_EQ(readpcxfilebuf("out.pcx", &buffer, 0), 0);
  EXPECT_EQ(picture(buffer), image.pixels);
  EXPECT_EQ(dac_bytes(), six_bit(image));
}

TEST_F(PcxtoolEncode, encode_refuses_what_it_cannot_make_a_picture_of) {
  art::write_indexed_png(dir / "wide.png", picture_of(321, 10, 0));
  art::write_indexed_png(dir / "tall.png", picture_of(10, 201, 0));
  write_rgb_png(dir / "rgb.png", 8, 8);
  write_file(dir / "text.png", Bytes{'n', 'o', 'p', 'e'});
  // Status 1 goes with a file that cannot be used, 2 with wrong command words. says is the start
  // of the message, so a case may leave out the tail.
  struct Case {
    const char* words;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {"encode wide.png out.pcx", 1, "pcxtool: encode: wide.png is 321 x 10 pixels: a picture for the library is at most 320 x 200\n"},
      {"encode tall.png out.pcx", 1, "pcxtool: encode: tall.png is 10 x 201 pixels"},
      {"encode rgb.png out.pcx", 1, "pcxtool: encode: cannot read rgb.png: not an indexed PNG (its colour type is RGB)\n"},
      {"encode text.png out.pcx", 1, "pcxtool: encode: cannot read text.png: not a PNG file\n"},
      {"encode missing.png out.pcx", 1, "pcxtool: encode: cannot open missing.png"},
      {"encode wide.png", 2, "pcxtool: encode: give IN.png and OUT.pcx\n"},
      {"encode a.png b.pcx c.pcx", 2, "pcxtool: encode: give IN.png and OUT.pcx\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pcxtool(c.words), c.status) << c.words;
    // rfind from position 0 can match only at the very start, which makes this a prefix test.
    EXPECT_EQ(said.rfind(c.says, 0), 0u) << c.words << " said: " << said;
    // Checked after each case because the cases share one folder: a file left by one would fail
    // those after it.
    EXPECT_FALSE(fs::exists(dir / "out.pcx")) << c.words;
  }
}

// An indexed PNG whose pixels go beyond its palette of two colours (libpng
// writes it when asked not to check).
void write_short_palette_png(const fs::path& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  // With the check left on, libpng would complain about the very indexes this file is made to
  // hold.
  png_set_check_for_invalid_index(png, 0);
  png_set_IHDR(png, info, 16, 16, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color two[2] = {{0, 0, 0}, {255, 255, 255}};
  png_set_PLTE(png, info, two, 2);
  png_write_info(png, info);
  std::vector<png_byte> row(16);
  for (int y = 0; y < 16; ++y) {
    // The 256 pixels take each value from 0 to 255 once; the last, 15 * 16 + 15 = 255, is the one
    // the refusal names.
    for (int x = 0; x < 16; ++x) row[std::size_t(x)] = png_byte(y * 16 + x);
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // pcxtool reads the file from another process, so buffered bytes must reach it before the tool
  // runs.
  std::fclose(f);
}

TEST_F(PcxtoolEncode, encode_refuses_pixels_beyond_the_palette) {
  write_short_palette_png(dir / "two.png");
  EXPECT_EQ(pcxtool("encode two.png out.pcx"), 1);
  EXPECT_EQ(said, "pcxtool: encode: cannot read two.png: it has pixels of value 255, beyond its palette of 2 colours\n");
  EXPECT_FALSE(fs::exists(dir / "out.pcx"));
}

TEST_F(PcxtoolEncode, sheet_reads_a_kernel_file_to_its_end) {
  // /proc/self/status says 0 bytes and holds more: it is taken as it reads.
  EXPECT_EQ(pcxtool("sheet out.dat /proc/self/status /proc/self/status --at 200"), 1);
  // The file is text that begins with "Name:", so its first byte is 4Eh.
  EXPECT_EQ(said, "pcxtool: sheet: /proc/self/status is not a PCX picture: its first byte is not 0Ah\n");
  EXPECT_FALSE(fs::exists(dir / "out.dat"));
}

TEST_F(PcxtoolEncode, sheet_puts_the_second_picture_at_the_offset) {
  // The seeds keep the two apart even after the palette shift: component 2 is 11 in one and 12 in
  // the other, which become 2 and 3.
  const auto first = picture_of(320, 200, 1), second = picture_of(320, 200, 2);
  // The inputs come straight from the encoder function, so this test does not depend on the encode
  // command.
  write_file(dir / "a.pcx", art::encode_pcx(first));
  write_file(dir / "b.pcx", art::encode_pcx(second));
  const Bytes a = read_file(dir / "a.pcx"), b = read_file(dir / "b.pcx");
  const std::size_t at = a.size() + 1000;
  ASSERT_EQ(pcxtool("sheet both.dat a.pcx b.pcx --at " + std::to_string(at)), 0) << said;
  const Bytes both = read_file(dir / "both.dat");
  // An ASSERT, since the comparisons below step through both by these sizes and would run past the
  // end of a shorter file.
  ASSERT_EQ(both.size(), at + b.size());
  EXPECT_TRUE(std::equal(a.begin(), a.end(), both.begin()));
  EXPECT_TRUE(std::all_of(both.begin() + std::ptrdiff_t(a.size()), both.begin() + std::ptrdiff_t(at),
                          [](std::uint8_t v) { return v == 0; }));
  EXPECT_TRUE(std::equal(b.begin(), b.end(), both.begin() + std::ptrdiff_t(at)));

  FarPtr buffer;
  ASSERT_EQ(readpcxfilebuf("both.dat", &buffer, 0), 0);
  EXPECT_EQ(picture(buffer), first.pixels);
  EXPECT_EQ(dac_bytes(), six_bit(first));
  // Only the start address differs from the first read; the second palette replaces the first in
  // the DAC.
  ASSERT_EQ(readpcxfilebuf("both.dat", &buffer, std::int32_t(at)), 0);
  EXPECT_EQ(picture(buffer), second.pixels);
  EXPECT_EQ(dac_bytes(), six_bit(second));

  // Exactly as long as the first picture: no padding at all.
  ASSERT_EQ(pcxtool("sheet tight.dat a.pcx b.pcx --at " + std::to_string(a.size())), 0) << said;
  EXPECT_EQ(read_file(dir / "tight.dat").size(), a.size() + b.size());
}

TEST_F(PcxtoolEncode, sheet_says_when_the_first_picture_does_not_fit) {
  write_file(dir / "a.pcx", art::encode_pcx(picture_of(320, 200, 1)));
  // The first byte is right, but 4 bytes cannot hold even the 128-byte header.
  write_file(dir / "short.pcx", Bytes{0x0A, 5, 1, 8});
  // Long enough for a header and a palette record (128 + 769 = 897 bytes), so the wrong first byte
  // is what gets reported.
  write_file(dir / "junk.pcx", Bytes(2000, 0x55));
  const std::size_t size = read_file(dir / "a.pcx").size();
  struct Case {
    // Strings rather than pointers, because some cases are put together at run time from the size
    // of a.pcx.
    std::string words;
    int status;
    std::string says;
  };
  const Case cases[] = {
      {"sheet out.dat a.pcx a.pcx --at " + std::to_string(size - 1), 1,
       "pcxtool: sheet: a.pcx does not fit before byte " + std::to_string(size - 1) + ": it has " + std::to_string(size) +
           " bytes, 1 too many\n"},
      {"sheet out.dat a.pcx a.pcx --at 100", 1, "pcxtool: sheet: a.pcx does not fit before byte 100"},
      {"sheet out.dat short.pcx a.pcx --at 13167", 1, "pcxtool: sheet: short.pcx is not a PCX picture with a palette"},
      {"sheet out.dat a.pcx junk.pcx --at 13167", 1, "pcxtool: sheet: junk.pcx is not a PCX picture: its first byte"},
      {"sheet out.dat a.pcx missing.pcx --at 13167", 1, "pcxtool: sheet: cannot read missing.pcx"},
      {"sheet out.dat a.pcx a.pcx", 2, "pcxtool: sheet: --at OFFSET is missing"},
      {"sheet out.dat a.pcx a.pcx --at lots", 2, "pcxtool: sheet: --at lots: not a byte offset"},
      {"sheet out.dat a.pcx --at 13167", 2, "pcxtool: sheet: give OUT and the two pictures A and B"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pcxtool(c.words), c.status) << c.words;
    // said holds the latest run only, so it must be read after the pcxtool call above and before
    // the next one.
    EXPECT_EQ(said.rfind(c.says, 0), 0u) << c.words << " said: " << said;
    EXPECT_FALSE(fs::exists(dir / "out.dat")) << c.words;
  }
}

}  // namespace
