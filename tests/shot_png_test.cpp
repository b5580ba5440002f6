// PNG shots: an indexed picture of the screen whose colours are exactly what
// the monitor shows (to_argb), whatever the DAC holds and whether the picture
// is on or off.
#include <png.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fixture.h"
#include "platform/host/capture.h"

namespace {

namespace fs = std::filesystem;

struct Decoded {
  bool indexed = false;
  std::vector<std::uint32_t> argb;  // 0xAARRGGBB, as to_argb gives them
};

Decoded decode(const std::vector<std::uint8_t>& png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
  Decoded d;
  d.indexed = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
  if (image.width != 320 || image.height != 200) return {};
  image.format = PNG_FORMAT_BGRA;  // little-endian: 0xAARRGGBB words
  d.argb.resize(pc::kScreenBytes);
  if (!png_image_finish_read(&image, nullptr, d.argb.data(), 0, nullptr)) return {};
  return d;
}

std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ShotPng : public MachineTest {
 protected:
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
    MachineTest::TearDown();
  }
  fs::path dir_ = fs::temp_directory_path() / ("mapwalk-shot-" + std::to_string(::getpid()));
};

TEST_F(ShotPng, decodes_to_the_colours_the_monitor_shows) {
  struct Case {
    const char* what;
    bool graphics;    // mode 13h; else text mode, where the monitor is black
    bool picture_on;  // the picture on (off: black too)
    int dac;          // how the DAC is filled (see below)
  };
  const Case cases[] = {
      {"every register a different colour", true, true, 0},
      {"the 6-bit extremes, 0 and 63, in every component", true, true, 1},
      {"many registers of one colour", true, true, 2},
      {"text mode, the DAC full of colour", false, true, 0},
      {"the picture off, the DAC full of colour", true, false, 0},
  };
  fs::create_directories(dir_);
  for (const Case& c : cases) {
    pc::machine().boot();
    if (c.graphics) pc::machine().vga.set_mode(0x13);
    pc::machine().vga.set_picture_on(c.picture_on);
    std::uint32_t seed = 99;
    for (std::uint32_t i = 0; i < pc::kScreenBytes; ++i) {
      seed = seed * 1664525u + 1013904223u;
      pc::Memory::raw()[pc::kVideoBase + i] = std::uint8_t(i < 256 ? i : seed >> 24);  // every index at least once
    }
    for (int k = 0; k < 256; ++k) {
      const std::uint8_t v = std::uint8_t(k);
      switch (c.dac) {
        case 0: pc::machine().dac.set(v, std::uint8_t(k % 64), std::uint8_t(k * 7 % 64), std::uint8_t(63 - k % 64)); break;
        case 1: pc::machine().dac.set(v, k & 1 ? 63 : 0, k & 2 ? 63 : 0, k & 4 ? 63 : 0); break;
        default: pc::machine().dac.set(v, std::uint8_t(k / 64 * 20), 17, std::uint8_t(k / 128 * 63)); break;
      }
    }
    const pc::Screen screen = pc::machine().screen();
    ASSERT_EQ(screen.shown, c.graphics && c.picture_on) << c.what;
    std::vector<std::uint32_t> shown(pc::kScreenBytes);
    pc::host::to_argb(screen, std::span<std::uint32_t, pc::kScreenBytes>(shown.data(), pc::kScreenBytes));

    const fs::path file = dir_ / "shot.png";
    ASSERT_EQ(pc::host::write_png(file, screen), "") << c.what;
    const std::vector<std::uint8_t> written = read_file(file);
    const Decoded d = decode(written);
    EXPECT_TRUE(d.indexed) << c.what;
    EXPECT_TRUE(d.argb == shown) << c.what;
    // What the bench measures is what a shot writes.
    EXPECT_TRUE(pc::host::shot_png(screen) == written) << c.what;
  }
}

}  // namespace
