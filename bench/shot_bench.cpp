// A shot (a key script's `shot FILE.png`, F12): the indexed PNG that
// write_png writes, beside the RGB PNG that shots were before, at zlib's
// default level, each written to a file through the same writer.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/bench.h"
#include "graphics/graphics.h"
#include "platform/host/capture.h"
#include "platform/machine.h"

namespace bench {
namespace {

constexpr char kRow[] = "one shot of the walk's picture to a PNG file (write_png)";

void shot_ours(benchmark::State& state) {
  show_test_picture();
  const std::filesystem::path file = temp_file("shot", "png");
  for (auto _ : state)
    if (!pc::host::write_png(file, pc::machine().screen()).empty()) return fail(state, kRow, "write_png failed");
  state.SetLabel(std::to_string(std::filesystem::file_size(file)) + " bytes");
  std::filesystem::remove(file);
}

// The shot as it was: the frame through to_argb, packed as 8-bit RGB, an RGB
// PNG at zlib's default level.
bool rgb_png(std::FILE* f, const std::uint8_t* rgb) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, 320, 200, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < 200; ++y) png_write_row(png, rgb + y * 320 * 3);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

void shot_rgb(benchmark::State& state) {
  show_test_picture();
  const std::filesystem::path file = temp_file("shot", "png");
  std::vector<std::uint32_t> argb(pc::kScreenBytes);
  std::vector<std::uint8_t> rgb(pc::kScreenBytes * 3);
  for (auto _ : state) {
    pc::host::to_argb(pc::machine().screen(), std::span<std::uint32_t, pc::kScreenBytes>(argb.data(), pc::kScreenBytes));
    for (std::uint32_t i = 0; i < pc::kScreenBytes; ++i) {
      rgb[3 * i] = std::uint8_t(argb[i] >> 16);
      rgb[3 * i + 1] = std::uint8_t(argb[i] >> 8);
      rgb[3 * i + 2] = std::uint8_t(argb[i]);
    }
    if (!pc::host::write_file_atomically(file, [&](std::FILE* f) { return rgb_png(f, rgb.data()); }).empty())
      return fail(state, kRow, "the RGB shot failed");
  }
  state.SetLabel(std::to_string(std::filesystem::file_size(file)) + " bytes");
  std::filesystem::remove(file);
}

}  // namespace

void add_shot_rows(std::vector<Row>& rows) {
  rows.push_back({kRow, "the RGB PNG of before (to_argb, zlib's default level)", shot_ours, shot_rgb,
                  Goal::speed_at_least, 3});
}

}  // namespace bench
