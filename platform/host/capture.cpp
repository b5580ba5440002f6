#include "platform/host/capture.h"

#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/host/printable.h"

namespace pc::host {

namespace {

// The 256 DAC registers as 32-bit pixels of the host's order.
void colour_table(const DacTable& dac, PixelOrder order, std::uint32_t (&colours)[256]) {
  const int red = order == PixelOrder::argb ? 16 : 0, blue = order == PixelOrder::argb ? 0 : 16;
  for (int k = 0; k < 256; ++k) {
    const auto& c = dac[std::size_t(k)];
    colours[k] = 0xFF000000u | std::uint32_t{widen6(c[0])} << red | std::uint32_t{widen6(c[1])} << 8 |
                 std::uint32_t{widen6(c[2])} << blue;
  }
}

// `count` pixels through the colour table, eight a step: one load of their
// indices, eight lookups, one run of stores; the last few one by one.
void convert_run(const std::uint32_t (&colours)[256], const std::uint8_t* pixels, std::uint32_t* dest,
                 std::uint32_t count) {
  static_assert(std::endian::native == std::endian::little, "index k is byte k of the load");
  std::uint32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    std::uint64_t eight;
    std::memcpy(&eight, pixels + i, 8);
    std::uint32_t argb[8];
    for (int k = 0; k < 8; ++k) argb[k] = colours[(eight >> (8 * k)) & 0xFF];
    std::memcpy(dest + i, argb, sizeof argb);
  }
  for (; i < count; ++i) dest[i] = colours[pixels[i]];
}

// The whole screen as shown.
void convert_all(const Screen& screen, std::span<std::uint32_t, kScreenBytes> frame, PixelOrder order) {
  if (!screen.shown) {
    std::fill(frame.begin(), frame.end(), 0xFF000000u);  // black in either order
    return;
  }
  std::uint32_t colours[256];
  colour_table(screen.dac, order, colours);
  convert_run(colours, screen.pixels.data(), frame.data(), kScreenBytes);
}

}  // namespace

void to_argb(const Screen& screen, std::span<std::uint32_t, kScreenBytes> out) {
  convert_all(screen, out, PixelOrder::argb);
}

Area update_frame(const Screen& screen, const ScreenChanges& changes, std::span<std::uint32_t, kScreenBytes> frame,
                  PixelOrder order) {
  if (changes.everything()) {
    convert_all(screen, frame, order);
    return changes.area();
  }
  if (changes.none() || !screen.shown) return {};  // what was written while dark is not seen
  std::uint32_t colours[256];
  colour_table(screen.dac, order, colours);
  changes.for_each_run([&](std::uint32_t at, std::uint32_t n) {
    convert_run(colours, screen.pixels.data() + at, frame.data() + at, n);
  });
  return changes.area();
}

std::string write_file_atomically(const std::filesystem::path& path,
                                  const std::function<bool(std::FILE*)>& write) {
  std::filesystem::path temp = path;
  temp += ".part-" + std::to_string(::getpid());
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return printable(path.string()) + ": cannot write: " + std::strerror(errno);
  errno = 0;  // a writer that fails without a reason of the system's is "write failed"
  const bool written = write(f);
  const bool closed = std::fclose(f) == 0;
  std::error_code ec;
  if (!written || !closed) {
    const std::string why = errno ? std::strerror(errno) : "write failed";
    std::filesystem::remove(temp, ec);
    return printable(path.string()) + ": cannot write: " + why;
  }
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    const std::string why = ec.message();  // before the removal reuses ec
    std::filesystem::remove(temp, ec);
    return printable(path.string()) + ": cannot write: " + why;
  }
  return {};
}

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

std::string write_raw(const std::filesystem::path& path, const Screen& screen) {
  return write_file_atomically(path, [&](std::FILE* f) {
    if (std::fwrite(screen.pixels.data(), 1, kScreenBytes, f) != kScreenBytes) return false;
    for (const auto& c : screen.dac)
      if (std::fwrite(c.data(), 1, 3, f) != 3) return false;
    return true;
  });
}

}  // namespace pc::host
