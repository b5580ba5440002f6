// The benchmarks' test data: made here, the same in every run.
#include <cstring>

#include "bench/bench.h"
#include "platform/machine.h"

namespace bench {
namespace {

// A small linear congruential generator, so the data never depend on the host's library.
struct Random {
  std::uint32_t state;
  std::uint32_t next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
};

}  // namespace

std::vector<std::uint8_t> test_picture() {
  std::vector<std::uint8_t> p(kWidth * kHeight);
  Random random{12345};
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t& pixel = p[std::size_t(y) * kWidth + x];
      if (y < 60) {
        const int tile = (y / 20) * 16 + x / 20, tx = x % 20, ty = y % 20;
        switch (tile % 4) {
          case 0: pixel = std::uint8_t(16 + tile); break;
          case 1: pixel = std::uint8_t((tx / 4) % 2 ? 32 + tile : 200 + tile % 50); break;
          case 2: pixel = std::uint8_t(random.next() % 3 == 0 ? 64 + tile : 120 + tile); break;
          default: pixel = std::uint8_t(tx == 0 || ty == 0 || tx == 19 || ty == 19 ? 255 : 100 + tile); break;
        }
      } else if (y >= kFigureRow && y < kFigureRow + 16) {
        const int figure = x / 16, fx = x % 16, fy = y - kFigureRow;
        const int dx = 2 * fx - 15, dy = 2 * fy - 15;
        const bool body = dx * dx + dy * dy < 4 * 49 && !(fy > 11 && (fx + figure) % 5 == 0);
        pixel = body ? std::uint8_t(150 + figure + ((fx + fy) & 3)) : 0;
      } else if (y >= 100 && x >= 200 && x < 260) {
        pixel = std::uint8_t(random.next());
      } else {
        pixel = std::uint8_t(180 + y / 5 + (x / 64));
      }
    }
  }
  return p;
}

std::vector<std::uint8_t> test_palette() {
  std::vector<std::uint8_t> rgb(768);
  for (int k = 0; k < 256; ++k) {
    rgb[3 * k] = std::uint8_t(k * 7);
    rgb[3 * k + 1] = std::uint8_t(255 - k);
    rgb[3 * k + 2] = std::uint8_t(k * 13 + 5);
  }
  return rgb;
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
      int run = 1;
      while (x + run < kWidth && run < 63 && line[x + run] == line[x]) ++run;
      if (run > 1 || line[x] >= 0xC0) file.push_back(std::uint8_t(0xC0 | run));
      file.push_back(line[x]);
      x += run;
    }
  }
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
    for (std::size_t k = 0; k < run && i < p.size(); ++k, ++i)
      p[i] = clear ? 0 : std::uint8_t(1 + random.next() % 255);
    clear = !clear;
  }
  return p;
}

void boot_machine() { pc::machine().boot(nullptr); }

}  // namespace bench
