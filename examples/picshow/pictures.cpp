#include "examples/picshow/pictures.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace pictures {
namespace {

using art::IndexedImage;

constexpr double kPi = 3.14159265358979323846;

struct Rgb {
  double r, g, b;  // 6-bit DAC values, 0 to 63
};

IndexedImage blank(int width, int height) {
  IndexedImage im;
  im.width = width;
  im.height = height;
  im.pixels.assign(std::size_t(width) * std::size_t(height), 0);
  return im;
}

// Colour k as a 6-bit value widened to the file's 8 bits, so that the
// reader's shift by two gives the 6-bit value back exactly.
void colour(IndexedImage& im, int k, Rgb c) {
  const auto widen = [](double v) {
    const int six = std::clamp(int(std::lround(v)), 0, 63);
    return std::uint8_t(six << 2 | six >> 4);
  };
  im.palette[3 * k + 0] = widen(c.r);
  im.palette[3 * k + 1] = widen(c.g);
  im.palette[3 * k + 2] = widen(c.b);
}

Rgb mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// Colours first to last, running from `from` to `to`.
void ramp(IndexedImage& im, int first, int last, Rgb from, Rgb to) {
  for (int k = first; k <= last; ++k)
    colour(im, k, mix(from, to, last == first ? 0 : double(k - first) / (last - first)));
}

void put(IndexedImage& im, int x, int y, int c) {
  if (x >= 0 && y >= 0 && x < im.width && y < im.height) im.pixels[std::size_t(y) * im.width + x] = std::uint8_t(c);
}

// A small pseudo-random sequence, so that the pictures come out the same on every build.
struct Dice {
  std::uint32_t state;
  int roll(int n) {
    state = state * 1664525u + 1013904223u;
    return int((state >> 16) % unsigned(n));
  }
};

// The capitals and the space of a 5 x 7 font, one string of 7 rows each.
struct Glyph {
  char c;
  const char* rows[7];
};
constexpr Glyph kFont[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'N', {"#...#", "##..#", "#.#.#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", ".#.#.", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
};

const Glyph* glyph(char c) {
  for (const Glyph& g : kFont)
    if (g.c == c) return &g;
  return nullptr;  // the space, and anything the font lacks, draws nothing
}

// Width in pixels of `text` at `scale`: 6 columns a letter, the last one's gap left off.
int text_width(std::string_view text, int scale) { return (int(text.size()) * 6 - 1) * scale; }

// Draws `text` with its top-left at (x, y); row r of a letter (0 to 7 x scale - 1) takes colour_of(r).
template <class ColourOf>
void text(IndexedImage& im, int x, int y, std::string_view text, int scale, ColourOf colour_of) {
  for (char c : text) {
    if (const Glyph* g = glyph(c))
      for (int gy = 0; gy < 7 * scale; ++gy)
        for (int gx = 0; gx < 5 * scale; ++gx)
          if (g->rows[gy / scale][gx / scale] == '#') put(im, x + gx, y + gy, colour_of(gy));
    x += 6 * scale;
  }
}

}  // namespace

// The title card. Colours: 1-32 the panel's blues, 33 the letters' shadow,
// 40-41 the frame, 42 the line of keys, 64-77 the gold of the title.
IndexedImage title() {
  IndexedImage im = blank(200, 64);
  ramp(im, 1, 32, {3, 4, 16}, {1, 2, 7});
  colour(im, 33, {0, 0, 3});
  colour(im, 40, {63, 50, 20});
  colour(im, 41, {36, 24, 6});
  colour(im, 42, {40, 44, 56});
  ramp(im, 64, 77, {63, 60, 36}, {58, 30, 4});

  // The panel, darker downwards, with rounded corners left in colour 0.
  constexpr int kCorner = 7;
  for (int y = 0; y < im.height; ++y)
    for (int x = 0; x < im.width; ++x) {
      const int cx = std::clamp(x, kCorner, im.width - 1 - kCorner),
                cy = std::clamp(y, kCorner, im.height - 1 - kCorner);
      const double d = std::hypot(x - cx, y - cy);
      if (d <= kCorner) put(im, x, y, 1 + y * 32 / im.height);
      if (d > kCorner - 3.5 && d <= kCorner - 1.5) put(im, x, y, 40);  // the gold frame, 2 pixels in
      if (d > kCorner - 1.5 && d <= kCorner - 0.5 && y > im.height / 2) put(im, x, y, 41);
    }

  constexpr std::string_view kName = "PICTURE SHOW", kKeys = "SPACE NEXT   ESC LEAVE";
  const int name_x = (im.width - text_width(kName, 2)) / 2, keys_x = (im.width - text_width(kKeys, 1)) / 2;
  text(im, name_x + 2, 14 + 2, kName, 2, [](int) { return 33; });
  text(im, name_x, 14, kName, 2, [](int row) { return 64 + row; });
  text(im, keys_x, 42, kKeys, 1, [](int) { return 42; });
  return im;
}

// The harbour's colours, shared with the boat that sails on it:
//   16-79 the sky, indigo at the top to orange at the horizon
//   80-85 the sun, white-hot core to red rim      90-91 the hills, 92 the pier
//   93-97 the boat's sails, 98 its hull and mast, 99 its shadow on the water
//   100-123 the sea, lit at the horizon to dark  124-127 the wave crests
//   132-139 the sun's path on the water           250 the stars
namespace {

constexpr int kHorizon = 130;

IndexedImage with_harbour_palette(int width, int height) {
  IndexedImage im = blank(width, height);
  ramp(im, 16, 43, {3, 2, 13}, {26, 8, 28});
  ramp(im, 44, 79, {28, 9, 27}, {63, 38, 12});
  ramp(im, 80, 85, {63, 63, 48}, {63, 30, 8});
  colour(im, 90, {14, 6, 18});
  colour(im, 91, {9, 4, 13});
  colour(im, 92, {5, 2, 8});
  ramp(im, 93, 97, {58, 40, 30}, {30, 16, 22});
  colour(im, 98, {4, 2, 6});
  colour(im, 99, {3, 2, 8});
  ramp(im, 100, 123, {34, 14, 24}, {2, 3, 12});
  ramp(im, 124, 127, {44, 22, 30}, {12, 10, 24});
  ramp(im, 132, 139, {63, 56, 28}, {44, 18, 8});
  colour(im, 250, {52, 52, 60});
  return im;
}

}  // namespace

IndexedImage harbour() {
  IndexedImage im = with_harbour_palette(320, 200);
  constexpr int sun_x = 232, sun_y = 118, sun_r = 20;

  // The sky, with an ordered dither between neighbouring colours.
  constexpr int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  for (int y = 0; y < kHorizon; ++y)
    for (int x = 0; x < im.width; ++x) {
      const double t = double(y) / (kHorizon - 1) * 63;
      const int step = int(t) + ((t - int(t)) * 16 > bayer[y % 4][x % 4] ? 1 : 0);
      put(im, x, y, 16 + std::min(step, 63));
    }
  Dice dice{1994};
  for (int k = 0; k < 48; ++k) put(im, dice.roll(320), dice.roll(56), 250);

  for (int y = sun_y - sun_r; y < kHorizon; ++y)
    for (int x = sun_x - sun_r; x <= sun_x + sun_r; ++x)
      if (const double d = std::hypot(x - sun_x, y - sun_y); d <= sun_r) put(im, x, y, 80 + int(d / sun_r * 5.99));

  // Two ranges of hills on the left, the nearer one darker; open sea to the right.
  for (int x = 0; x < im.width; ++x) {
    const double fall = std::max(0.0, 1 - x / 210.0);
    const int far_top = kHorizon - int(fall * (20 + 6 * std::sin(x * 0.045) + 3 * std::sin(x * 0.13 + 1)));
    const int near_top = kHorizon - int(fall * fall * (12 + 4 * std::sin(x * 0.08 + 2)));
    for (int y = far_top; y < kHorizon; ++y) put(im, x, y, y < near_top ? 90 : 91);
  }

  for (int y = kHorizon; y < im.height; ++y) {
    const int depth = y - kHorizon;
    const int base = 100 + depth * 24 / (im.height - kHorizon);
    // The sun's path: one streak a row, wider with the depth, of a width that
    // flickers from row to row, and now and then a row of plain water.
    const double streak =
        (4 + depth * 0.5) * (0.3 + 0.7 * std::abs(std::sin(depth * 0.9 + std::sin(depth * 0.31) * 2)));
    const double shift = 3 * std::sin(depth * 0.53);
    const bool gap = std::sin(depth * 2.3) > 0.75;
    for (int x = 0; x < im.width; ++x) {
      int c = base;
      const double wave = std::sin(x * 0.11 + depth * depth * 0.05 + 2 * std::sin(x * 0.023 + depth * 0.3));
      if (wave > 0.93 - depth * 0.002) c = 124 + std::min(3, depth / 18);
      const double off = std::abs(x - sun_x - shift);
      if (!gap && off < streak) c = 132 + std::min(7, depth / 12 + int(off / streak * 3));
      put(im, x, y, c);
    }
  }

  // The pier: a deck on posts, from the left edge out over the water.
  for (int x = 0; x < 92; ++x) {
    for (int y = 146; y < 150; ++y) put(im, x, y, 92);
    if (x % 14 == 6)
      for (int y = 150; y < 166; ++y) put(im, x, y, 92), put(im, x + 1, y, 92);
  }
  return im;
}

IndexedImage boat() {
  IndexedImage im = with_harbour_palette(64, 48);
  constexpr int mast = 30;
  for (int y = 2; y < 37; ++y) put(im, mast, y, 98);
  for (int y = 4; y < 35; ++y) {
    const int main_edge = mast + 1 + (y - 4) * 23 / 30;  // the mainsail, lit by the sun on the right
    for (int x = mast + 1; x <= main_edge; ++x)
      put(im, x, y, 93 + std::min(4, (main_edge - x) * 5 / 24 + (y - 4) / 16));
    const int jib_edge = mast - 1 - (y - 8) * 18 / 26;  // the jib, in the mainsail's shade
    if (y >= 8)
      for (int x = jib_edge; x < mast; ++x) put(im, x, y, 96 + (x < mast - 6));
  }
  for (int y = 36; y < 44; ++y) {
    const int in = (y - 36) * 6 / 8;
    for (int x = 5 + in; x < 59 - in / 2; ++x) put(im, x, y, 98);
  }
  for (int y = 44; y < 48; ++y)  // the shadow on the water, broken by the waves
    for (int x = 10 + 2 * (y - 44); x < 56 - 3 * (y - 44); ++x)
      if ((x + y) % 3 != 0) put(im, x, y, 99);
  return im;
}

// Four waves through one another, the sum taken round a cycle of 255 hues.
IndexedImage plasma() {
  IndexedImage im = blank(320, 200);
  for (int k = 1; k < 256; ++k) {
    const double a = 2 * kPi * (k - 1) / 255;
    colour(im, k, {32 + 31 * std::sin(a), 32 + 31 * std::sin(a + 2 * kPi / 3), 32 + 31 * std::sin(a + 4 * kPi / 3)});
  }
  for (int y = 0; y < im.height; ++y)
    for (int x = 0; x < im.width; ++x) {
      const double v = std::sin(x / 19.0) + std::sin(y / 13.0) + std::sin((x + y) / 27.0) +
                       std::sin(std::hypot(x - 190, y - 80) / 11.0);
      put(im, x, y, 1 + int((v + 4) / 8 * 254.99));
    }
  return im;
}

// Rings rippled by eight petals, on colour 0 outside the rim. Colours 1-120
// run through teal, gold and rose twice; 121 is the rim.
IndexedImage rings() {
  IndexedImage im = blank(160, 160);
  const Rgb stops[] = {{4, 30, 34}, {60, 48, 14}, {52, 12, 30}, {4, 30, 34}};
  for (int k = 0; k < 120; ++k) {
    const double t = (k % 60) / 60.0 * 3;
    colour(im, 1 + k, mix(stops[int(t)], stops[int(t) + 1], t - int(t)));
  }
  colour(im, 121, {60, 60, 60});
  for (int y = 0; y < im.height; ++y)
    for (int x = 0; x < im.width; ++x) {
      const double dx = x - 79.5, dy = y - 79.5, d = std::hypot(dx, dy), a = std::atan2(dy, dx);
      if (d > 78.5) continue;
      if (d > 76.5) {
        put(im, x, y, 121);
        continue;
      }
      const double ripple = d * 1.5 + 9 * std::sin(8 * a + d * 0.07) * (d / 76);
      put(im, x, y, 1 + int(std::fmod(ripple + 240, 120)));
    }
  return im;
}

}  // namespace pictures
