// The PNG files of capture.h: the part of the captures that needs libpng.
#include <png.h>

#include <vector>

#include "platform/host/capture.h"

namespace pc::host {
namespace {

// Writes rows of `row_bytes` bytes as a PNG of the given colour type.
bool png_rows(std::FILE* f, int width, int height, int colour_type, const std::uint8_t* rows,
              std::size_t row_bytes, const std::uint8_t* palette_rgb8) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_init_io(png, f);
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

}  // namespace

std::string write_png(const std::filesystem::path& path, const Screen& screen) {
  std::vector<std::uint32_t> argb(kScreenBytes);
  to_argb(screen, std::span<std::uint32_t, kScreenBytes>(argb.data(), kScreenBytes));
  std::vector<std::uint8_t> rgb(kScreenBytes * 3);
  for (std::uint32_t i = 0; i < kScreenBytes; ++i) {
    rgb[3 * i] = std::uint8_t(argb[i] >> 16);
    rgb[3 * i + 1] = std::uint8_t(argb[i] >> 8);
    rgb[3 * i + 2] = std::uint8_t(argb[i]);
  }
  return write_file_atomically(path, [&](std::FILE* f) {
    return png_rows(f, 320, 200, PNG_COLOR_TYPE_RGB, rgb.data(), 320 * 3, nullptr);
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
