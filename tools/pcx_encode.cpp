/*
 * Turns pictures of palette indices into PCX bytes in memory, and moves the same pictures to and
 * from indexed PNG files. The PCX path lays out a header, then run-length codes line by line, then
 * the palette. The PNG reader works through libpng, whose errors come back by longjmp and are
 * thrown on as exceptions, while small owner types release the file and libpng's structures.
 */
#include "tools/pcx_encode.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/host/capture.h"
#include "platform/host/printable.h"

namespace art {

namespace {

// Stores the low byte first: 319 is 0x013F and becomes 3F 01. Both bytes must already exist in
// `out`, and bits above the sixteenth are dropped.
void put16(std::vector<std::uint8_t>& out, std::size_t at, unsigned v) {
  out[at] = std::uint8_t(v & 0xFF);
  out[at + 1] = std::uint8_t(v >> 8);
}

struct PngFailure {
  char message[256] = "";
  std::jmp_buf jump;
};

// libpng requires that an error handler does not return, hence the jump. The text is copied first,
// cut to 255 characters, since it may lie in a stack frame that the jump discards.
[[noreturn]] void on_png_error(png_structp png, png_const_charp message) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  std::snprintf(failure->message, sizeof failure->message, "%s", message);
  std::longjmp(failure->jump, 1);
}

// Passed to libpng so that it does not print warnings to stderr by itself.
void on_png_warning(png_structp, png_const_charp) {}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Frees whatever was created, also when creation stopped halfway: libpng accepts a null `png`
// here, and a missing `info` is passed as no pointer.
struct PngReader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngReader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

const char* colour_type_name(int type) {
  switch (type) {
    case PNG_COLOR_TYPE_GRAY: return "grey";
    case PNG_COLOR_TYPE_GRAY_ALPHA: return "grey with alpha";
    case PNG_COLOR_TYPE_RGB: return "RGB";
    case PNG_COLOR_TYPE_RGB_ALPHA: return "RGBA";
    default: return "unknown";
  }
}

}  // namespace

std::vector<std::uint8_t> encode_line(std::span<const std::uint8_t> line) {
  std::vector<std::uint8_t> out;
  out.reserve(line.size() * 2);
  std::size_t i = 0;
  while (i < line.size()) {
    const std::uint8_t value = line[i];
    std::size_t run = 1;
    while (i + run < line.size() && run < 63 && line[i + run] == value) ++run;
    // The top two bits mark a count and the low six hold it, hence the limit of 63. A lone 0xC1
    // must be written C1 C1, or a reader would take it for a count of one. So 5 5 5 C1 gives C3 05
    // C1 C1, and 70 equal bytes give a run of 63 and one of 7.
    if (run > 1 || value >= 0xC0) out.push_back(std::uint8_t(0xC0 | run));
    out.push_back(value);
    i += run;
  }
  return out;
}

std::vector<std::uint8_t> encode_pcx(const IndexedImage& image) {
  if (image.width < 1 || image.height < 1 || image.width > 0xFFFF || image.height > 0xFFFF)
    throw std::runtime_error("cannot encode a picture of " + std::to_string(image.width) + " x " +
                             std::to_string(image.height) + " pixels");
  if (image.pixels.size() != std::size_t(image.width) * std::size_t(image.height))
    throw std::runtime_error("cannot encode the picture: it has " + std::to_string(image.pixels.size()) +
                             " pixels, not width x height");
  const int line_bytes = bytes_per_line(image.width);

  std::vector<std::uint8_t> out(kHeaderBytes, 0);
  out[0] = 0x0A;  // maker
  out[1] = 5;     // version: with a 256-colour palette
  out[2] = 1;     // run-length encoded
  out[3] = 8;     // bits per pixel
  // The header holds the last column and row, not the size: a width of 320 gives 319. A width of 0
  // would wrap to 0xFFFF, which the check at the top rules out.
  put16(out, 8, unsigned(image.width - 1));
  put16(out, 10, unsigned(image.height - 1));
  put16(out, 12, 72);  // dots per inch
  put16(out, 14, 72);
  std::copy_n(image.palette.begin(), 48, out.begin() + 16);  // the first 16 colours, for 16-colour readers
  out[65] = 1;  // one plane
  put16(out, 66, unsigned(line_bytes));
  put16(out, 68, 1);  // a colour picture
  put16(out, 70, unsigned(image.width));
  put16(out, 72, unsigned(image.height));

  // Reused for each row. With an odd width the last byte is never overwritten and stays 0: 5
  // pixels fill 6 bytes.
  std::vector<std::uint8_t> line(std::size_t(line_bytes), 0);
  for (int y = 0; y < image.height; ++y) {
    std::copy_n(image.pixels.begin() + std::ptrdiff_t(y) * image.width, image.width, line.begin());
    const auto codes = encode_line(line);
    out.insert(out.end(), codes.begin(), codes.end());
  }
  out.push_back(kPaletteMarker);
  out.insert(out.end(), image.palette.begin(), image.palette.end());
  return out;
}

IndexedImage read_indexed_png(const std::filesystem::path& path, long most_width, long most_height) {
  const std::string name = pc::host::printable(path.string());  // for messages
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) throw std::runtime_error("cannot open " + name + ": " + std::strerror(errno));

  std::uint8_t signature[8] = {};
  if (std::fread(signature, 1, 8, file.get()) != 8 || png_sig_cmp(signature, 0, 8) != 0)
    throw std::runtime_error("cannot read " + name + ": not a PNG file");

  // Declared before setjmp, so that they are still in scope after a jump and the throw there
  // destroys them; longjmp itself runs no destructors.
  PngFailure failure;
  PngReader reader;
  IndexedImage image;
  std::vector<png_bytep> rows;
  reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure, on_png_error, on_png_warning);
  if (reader.png) reader.info = png_create_info_struct(reader.png);
  if (!reader.png || !reader.info) throw std::runtime_error("cannot read " + name + ": out of memory");
  if (setjmp(failure.jump)) throw std::runtime_error("cannot read " + name + ": " + failure.message);

  png_init_io(reader.png, file.get());
  // The signature check has already taken these eight bytes from the file.
  png_set_sig_bytes(reader.png, 8);
  png_read_info(reader.png, reader.info);
  const int type = png_get_color_type(reader.png, reader.info);
  if (type != PNG_COLOR_TYPE_PALETTE)
    throw std::runtime_error("cannot read " + name + ": not an indexed PNG (its colour type is " +
                             colour_type_name(type) + ")");
  // Spreads pixels of 1, 2 or 4 bits to one byte each, which the row pointers rely on. It has to
  // be requested before png_read_update_info.
  if (png_get_bit_depth(reader.png, reader.info) < 8) png_set_packing(reader.png);
  png_read_update_info(reader.png, reader.info);

  png_colorp colours = nullptr;
  int count = 0;
  png_get_PLTE(reader.png, reader.info, &colours, &count);
  for (int i = 0; i < count && i < 256; ++i) {
    image.palette[std::size_t(3 * i)] = colours[i].red;
    image.palette[std::size_t(3 * i + 1)] = colours[i].green;
    image.palette[std::size_t(3 * i + 2)] = colours[i].blue;
  }
  const long width = long(png_get_image_width(reader.png, reader.info));
  const long height = long(png_get_image_height(reader.png, reader.info));
  if (width > most_width || height > most_height)
    throw PictureTooLarge("cannot read " + name + ": it is " + std::to_string(width) + " x " + std::to_string(height) +
                              " pixels, more than " + std::to_string(most_width) + " x " + std::to_string(most_height),
                          width, height);
  image.width = int(width);
  image.height = int(height);
  image.pixels.assign(std::size_t(image.width) * std::size_t(image.height), 0);
  rows.resize(std::size_t(image.height));
  // Pointers into `image.pixels`, which must not be resized until reading is over.
  for (int y = 0; y < image.height; ++y) rows[std::size_t(y)] = image.pixels.data() + std::size_t(y) * std::size_t(image.width);
  png_read_image(reader.png, rows.data());
  // Reads on to the PNG's end, so that a file cut off after its pixels is refused too.
  png_read_end(reader.png, nullptr);
  // A pixel beyond the palette has no colour of its own: refused rather than
  // turned black without a word.
  if (const auto most = std::max_element(image.pixels.begin(), image.pixels.end());
      most != image.pixels.end() && *most >= count)
    throw std::runtime_error("cannot read " + name + ": it has pixels of value " + std::to_string(*most) +
                             ", beyond its palette of " + std::to_string(count) + " colours");
  return image;
}

void write_indexed_png(const std::filesystem::path& path, const IndexedImage& image) {
  const std::string why = pc::host::write_indexed_png(path, image.width, image.height, image.pixels,
                                                      std::span<const std::uint8_t, 768>(image.palette));
  if (!why.empty()) throw std::runtime_error(why);
}

}  // namespace art
