// The PNG files of capture.h: the part of the captures that needs libpng.
#include <png.h>
#include <zlib.h>

#include <array>
#include <cstdio>
#include <vector>

#include "platform/host/capture.h"

namespace pc::host {
namespace {

// Where an encoder puts its bytes: a file, or memory.
void to_file(png_structp png, png_bytep data, png_size_t length) {
  if (std::fwrite(data, 1, length, static_cast<std::FILE*>(png_get_io_ptr(png))) != length) png_error(png, "write");
}
void to_memory(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void flush_nothing(png_structp) {}

// Encodes rows of `row_bytes` bytes as a PNG of the given colour type,
// through `write` with `sink`, at zlib's `level`.
bool encode_png(void* sink, png_rw_ptr write, int width, int height, int colour_type, const std::uint8_t* rows,
                std::size_t row_bytes, const std::uint8_t* palette_rgb8, int level) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_set_write_fn(png, sink, write, flush_nothing);
  png_set_compression_level(png, level);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, colour_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (palette_rgb8) {
    png_color colours[256];
    for (int k = 0; k < 256; ++k)
      colours[k] = {palette_rgb8[3 * k], palette_rgb8[3 * k + 1], palette_rgb8[3 * k + 2]};
    png_set_PLTE(png, info, colours, 256);
  }
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) png_write_row(png, rows + std::size_t(y) * row_bytes);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// Writes rows of `row_bytes` bytes to `f` as a PNG of the given colour type.
bool png_rows(std::FILE* f, int width, int height, int colour_type, const std::uint8_t* rows,
              std::size_t row_bytes, const std::uint8_t* palette_rgb8, int level = Z_DEFAULT_COMPRESSION) {
  return encode_png(f, to_file, width, height, colour_type, rows, row_bytes, palette_rgb8, level);
}

// A shot's colours: the DAC widened to 8 bits, as to_argb shows them; all
// black while the picture is off, as the monitor is.
std::array<std::uint8_t, 768> shot_palette(const Screen& screen) {
  std::array<std::uint8_t, 768> rgb{};
  if (screen.shown)
    for (int k = 0; k < 256; ++k)
      for (int c = 0; c < 3; ++c) rgb[std::size_t(3 * k + c)] = widen6(screen.dac[std::size_t(k)][std::size_t(c)]);
  return rgb;
}

// A shot is small and taken often (a key script's shot, F12): zlib's fastest
// level makes it in a fraction of the default's time, a little larger.
constexpr int kShotLevel = 1;

}  // namespace

std::vector<std::uint8_t> shot_png(const Screen& screen) {
  const std::array<std::uint8_t, 768> palette = shot_palette(screen);
  std::vector<std::uint8_t> png;
  png.reserve(16 * 1024);
  if (!encode_png(&png, to_memory, 320, 200, PNG_COLOR_TYPE_PALETTE, screen.pixels.data(), 320, palette.data(),
                  kShotLevel))
    png.clear();
  return png;
}

std::string write_png(const std::filesystem::path& path, const Screen& screen) {
  const std::array<std::uint8_t, 768> palette = shot_palette(screen);
  return write_file_atomically(path, [&](std::FILE* f) {
    return png_rows(f, 320, 200, PNG_COLOR_TYPE_PALETTE, screen.pixels.data(), 320, palette.data(), kShotLevel);
  });
}

std::string write_indexed_png(const std::filesystem::path& path, int width, int height,
                              std::span<const std::uint8_t> pixels,
                              std::span<const std::uint8_t, 768> palette_rgb8) {
  return write_file_atomically(path, [&](std::FILE* f) {
    return png_rows(f, width, height, PNG_COLOR_TYPE_PALETTE, pixels.data(), std::size_t(width),
                    palette_rgb8.data());
  });
}

std::string write_shot_file(const std::string& file, const Screen& screen) {
  const bool raw = file.size() >= 4 && file.substr(file.size() - 4) == ".raw";
  return raw ? write_raw(file, screen) : write_png(file, screen);
}

}  // namespace pc::host
