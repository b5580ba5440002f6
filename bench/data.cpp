// The benchmarks' test data: made here, the same in every run.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bench/bench.h"
#include "graphics/graphics.h"
#include "platform/machine.h"

namespace bench {
namespace {

// A small linear congruential generator, so the data never depend on the host's library.
struct Random {
  std::uint32_t state;
  std::uint32_t next() {
    // Unsigned arithmetic wraps modulo 2 to the 32nd, which is the generator's modulus.
    state = state * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after few steps, the lowest simply alternating, so
    // they are dropped; 24 bits remain.
    return state >> 8;
  }
};

}  // namespace

std::vector<std::uint8_t> test_picture() {
  std::vector<std::uint8_t> p(kWidth * kHeight);
  // Only the speckled tiles and the noise patch draw numbers, in scan order. Another loop order or
  // an extra draw would change every later random pixel.
  Random random{12345};
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t& pixel = p[std::size_t(y) * kWidth + x];
      if (y < 60) {
        // Tiles count 16 to a row, 0 to 47. As 16 is a multiple of 4, each column keeps one kind
        // in all three rows. At (45, 25) the tile is 16 + 2 = 18, a speckled one, in colours 82
        // and 138.
        const int tile = (y / 20) * 16 + x / 20, tx = x % 20, ty = y % 20;
        switch (tile % 4) {
          case 0: pixel = std::uint8_t(16 + tile); break;
          case 1: pixel = std::uint8_t((tx / 4) % 2 ? 32 + tile : 200 + tile % 50); break;
          case 2: pixel = std::uint8_t(random.next() % 3 == 0 ? 64 + tile : 120 + tile); break;
          default: pixel = std::uint8_t(tx == 0 || ty == 0 || tx == 19 || ty == 19 ? 255 : 100 + tile); break;
        }
      } else if (y >= kFigureRow && y < kFigureRow + 16) {
        const int figure = x / 16, fx = x % 16, fy = y - kFigureRow;
        // Doubled coordinates put the centre between pixels 7 and 8: both run over the odd numbers
        // from -15 to 15, and 4 * 49 stands for a radius of 7 pixels.
        const int dx = 2 * fx - 15, dy = 2 * fy - 15;
        // In the lowest four rows every fifth column is left out, shifted by the figure's number
        // so that neighbouring figures differ.
        const bool body = dx * dx + dy * dy < 4 * 49 && !(fy > 11 && (fx + figure) % 5 == 0);
        // Body colours run from 150 to 172 and are never 0, so within the band 0 means background
        // alone.
        pixel = body ? std::uint8_t(150 + figure + ((fx + fy) & 3)) : 0;
      } else if (y >= 100 && x >= 200 && x < 260) {
        pixel = std::uint8_t(random.next());
      } else {
        // Steps by one colour every 5 rows and every 64 columns, up to 180 + 39 + 4 = 223, so it
        // cannot wrap.
        pixel = std::uint8_t(180 + y / 5 + (x / 64));
      }
    }
  }
  return p;
}

std::vector<std::uint8_t> test_palette() {
  std::vector<std::uint8_t> rgb(768);
  for (int k = 0; k < 256; ++k) {
    // The components wrap at 256 on purpose of the cast: colour 40 gets red 280 - 256 = 24, green
    // 215 and blue 525 - 512 = 13.
    rgb[3 * k] = std::uint8_t(k * 7);
    rgb[3 * k + 1] = std::uint8_t(255 - k);
    rgb[3 * k + 2] = std::uint8_t(k * 13 + 5);
  }
  return rgb;
}

Picture dithered_photograph() {
  Picture p{std::vector<std::uint8_t>(kWidth * kHeight), std::vector<std::uint8_t>(768)};
  for (int k = 0; k < 256; ++k) {  // 3-3-2: red, green, blue levels
    // Each level is stretched to 0 to 255: index 146 is levels 4, 4 and 2, which give 145, 145 and
    // 170.
    p.palette[3 * k] = std::uint8_t((k >> 5) * 255 / 7);
    p.palette[3 * k + 1] = std::uint8_t((k >> 2 & 7) * 255 / 7);
    p.palette[3 * k + 2] = std::uint8_t((k & 3) * 255 / 3);
  }
  // The scene in floating-point colour, 0 to 255 a component.
  std::vector<float> rgb(std::size_t(kWidth) * kHeight * 3);
  Random random{4242};
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      float* c = &rgb[(std::size_t(y) * kWidth + x) * 3];
      // The horizon's row in this column, within 27 rows of row 120; sky lies above it and the
      // field below.
      const float hill = 120 + 18 * std::sin(x / 37.0f) + 9 * std::sin(x / 13.0f + 1);
      const float sun = std::hypot(x - 240.0f, y - 40.0f);
      if (y < hill) {
        const float t = y / hill;
        c[0] = 90 + 100 * t, c[1] = 140 + 80 * t, c[2] = 235 - 30 * t;
        if (sun < 22) c[0] = 255, c[1] = 240, c[2] = 170;
        else if (sun < 40) c[0] += (40 - sun) * 4, c[1] += (40 - sun) * 3;
      } else {
        const float grain = float(random.next() % 40) - 20;
        // Full brightness at the horizon, darker towards the bottom edge, but still above 0.47
        // there.
        const float shade = 1 - (y - hill) / 200;
        c[0] = (70 + 40 * std::sin(x / 9.0f + y / 17.0f) + grain) * shade;
        c[1] = (130 + 30 * std::sin(y / 5.0f) + grain) * shade;
        c[2] = (50 + grain / 2) * shade;
      }
    }
  // Floyd-Steinberg: each pixel takes the nearest 3-3-2 colour and hands its
  // error on to the pixels right and below.
  const float levels[3] = {7, 7, 3};
  // The scan must go left to right and top to bottom, since each pixel's error goes only to pixels
  // not yet visited.
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      float* c = &rgb[(std::size_t(y) * kWidth + x) * 3];
      int q[3];
      for (int i = 0; i < 3; ++i) {
        // Errors handed on can push a component out of range; clamping keeps the level within its
        // 3 or 2 bits.
        const float v = std::clamp(c[i], 0.0f, 255.0f);
        // A red of 100 gives 2.75, so level 3, which shows as 109.3; the error of -9.3 is then
        // shared out.
        q[i] = int(std::lround(v * levels[i] / 255));
        const float error = v - q[i] * 255 / levels[i];
        auto spread = [&](int dx, int dy, float share) {
          if (x + dx < 0 || x + dx >= kWidth || y + dy >= kHeight) return;
          rgb[(std::size_t(y + dy) * kWidth + x + dx) * 3 + i] += error * share;
        };
        // The four shares add up to 1; at the picture's edges the share that would fall outside is
        // dropped.
        spread(1, 0, 7 / 16.0f), spread(-1, 1, 3 / 16.0f), spread(0, 1, 5 / 16.0f), spread(1, 1, 1 / 16.0f);
      }
      p.pixels[std::size_t(y) * kWidth + x] = std::uint8_t(q[0] << 5 | q[1] << 2 | q[2]);
    }
  return p;
}

namespace {

// A ramp through 256 colours: dark blue, red, yellow, white.
std::vector<std::uint8_t> ramp_palette() {
  std::vector<std::uint8_t> rgb(768);
  for (int k = 0; k < 256; ++k) {
    rgb[3 * k] = std::uint8_t(std::min(255, k * 2));
    rgb[3 * k + 1] = std::uint8_t(std::max(0, k * 2 - 200) + k / 4);
    rgb[3 * k + 2] = std::uint8_t(k < 128 ? 128 - k : (k - 128) * 2);
  }
  return rgb;
}

}  // namespace

Picture plasma() {
  Picture p{std::vector<std::uint8_t>(kWidth * kHeight), ramp_palette()};
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const double v = std::sin(x / 16.0) + std::sin(y / 11.0) + std::sin((x + y) / 23.0) +
                       std::sin(std::hypot(x - 160.0, y - 100.0) / 9.0);
      // Four sines add up to between -4 and 4, mapped onto 0 to 255; a sum of 0 gives colour 128.
      p.pixels[std::size_t(y) * kWidth + x] = std::uint8_t(std::lround((v + 4) * 255 / 8));
    }
  return p;
}

Picture horizontal_gradient() {
  Picture p{std::vector<std::uint8_t>(kWidth * kHeight), ramp_palette()};
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) p.pixels[std::size_t(y) * kWidth + x] = std::uint8_t(x * 256 / kWidth);
  return p;
}

std::vector<std::uint8_t> encode_pcx(const std::vector<std::uint8_t>& pixels, const std::vector<std::uint8_t>& palette) {
  std::vector<std::uint8_t> file(128, 0);
  auto put16 = [&](std::size_t at, unsigned v) {
    file[at] = std::uint8_t(v);
    file[at + 1] = std::uint8_t(v >> 8);
  };
  file[0] = 10;  // manufacturer
  file[1] = 5;   // version with a 256-colour palette
  file[2] = 1;   // run-length encoded
  file[3] = 8;   // bits per pixel
  // The header holds the last column and row, inclusive, hence the 1 taken off; the first ones
  // stay 0.
  put16(8, kWidth - 1);
  put16(10, kHeight - 1);
  put16(12, kWidth);
  put16(14, kHeight);
  file[65] = 1;  // one plane
  put16(66, kWidth);
  put16(68, 1);  // colour palette
  for (int y = 0; y < kHeight; ++y) {
    const std::uint8_t* line = &pixels[std::size_t(y) * kWidth];
    for (int x = 0; x < kWidth;) {
      // A run ends with its line and at 63 pixels, the most that a count byte's six low bits can
      // hold.
      int run = 1;
      while (x + run < kWidth && run < 63 && line[x + run] == line[x]) ++run;
      // A reader takes any byte from 0xC0 up as a count, so even a single such pixel needs one:
      // 0xC5 becomes C1 C5, while a single 7 is written as it is.
      if (run > 1 || line[x] >= 0xC0) file.push_back(std::uint8_t(0xC0 | run));
      file.push_back(line[x]);
      x += run;
    }
  }
  // This marker byte stands just before the 768 palette bytes that end the file.
  file.push_back(0x0C);
  file.insert(file.end(), palette.begin(), palette.end());
  return file;
}

std::vector<std::uint8_t> half_transparent_picture() {
  std::vector<std::uint8_t> p(kWidth * kHeight);
  Random random{777};
  bool clear = false;
  for (std::size_t i = 0; i < p.size();) {
    const std::size_t run = 1 + random.next() % 16;
    // The second condition cuts the last run at the end of the buffer; runs pass freely from one
    // line to the next.
    for (std::size_t k = 0; k < run && i < p.size(); ++k, ++i)
      p[i] = clear ? 0 : std::uint8_t(1 + random.next() % 255);
    clear = !clear;
  }
  return p;
}

void boot_machine() { pc::machine().boot(nullptr); }

std::filesystem::path temp_file(const std::string& name, const std::string& extension) {
  // The process number keeps two benchmark runs at the same time from writing to one file.
  return std::filesystem::temp_directory_path() /
         ("mapwalk-bench-" + name + "-" + std::to_string(::getpid()) + "." + extension);
}

void show_test_picture() {
  boot_machine();
  setvmode(0x13);
  const std::vector<std::uint8_t> picture = test_picture(), palette = test_palette();
  std::memcpy(pc::Memory::raw() + pc::kVideoBase, picture.data(), picture.size());
  // The DAC holds 6 bits a component, so the two low bits go: 255 becomes 63.
  for (int k = 0; k < 256; ++k)
    pc::machine().dac.set(std::uint8_t(k), std::uint8_t(palette[3 * k] >> 2), std::uint8_t(palette[3 * k + 1] >> 2),
                          std::uint8_t(palette[3 * k + 2] >> 2));
}

}  // namespace bench
