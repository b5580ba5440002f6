// The window's picture drawn on the processor: pixel for pixel what SDL's
// own stretch makes of the screen enlarged with nearest, and a change of the
// screen redrawn only where it reaches.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/host/frame_geometry.h"
#include "platform/host/window_scale.h"

namespace {

using pc::Area;
using pc::host::Rect;
using pc::host::Size;

constexpr int kW = 320, kH = 200;

std::vector<std::uint32_t> random_screen(unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint32_t> screen(kW * kH);
  for (std::uint32_t& p : screen) p = 0xFF000000u | (random() & 0xFFFFFFu);
  return screen;
}

// SDL's way: the screen enlarged by whole factors with nearest, then
// stretched with linear filtering to the picture's size.
std::vector<std::uint32_t> sdl_picture(const std::vector<std::uint32_t>& screen, Size upscale, Size picture) {
  const int kx = upscale.width / kW, ky = upscale.height / kH;
  std::vector<std::uint32_t> big(std::size_t(upscale.width) * upscale.height);
  for (int y = 0; y < upscale.height; ++y)
    for (int x = 0; x < upscale.width; ++x)
      big[std::size_t(y) * upscale.width + x] = screen[std::size_t(y / ky) * kW + x / kx];
  std::vector<std::uint32_t> out(std::size_t(picture.width) * picture.height);
  SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(big.data(), upscale.width, upscale.height, 32,
                                                         upscale.width * 4, SDL_PIXELFORMAT_ARGB8888);
  SDL_Surface* to = SDL_CreateRGBSurfaceWithFormatFrom(out.data(), picture.width, picture.height, 32,
                                                       picture.width * 4, SDL_PIXELFORMAT_ARGB8888);
  EXPECT_TRUE(from && to);
  if (from && to) {
    EXPECT_EQ(SDL_SoftStretchLinear(from, nullptr, to, nullptr), 0) << SDL_GetError();
  }
  SDL_FreeSurface(from);
  SDL_FreeSurface(to);
  return out;
}

// The largest difference of one channel between two pictures.
int largest_difference(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  int most = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    for (int shift = 0; shift < 32; shift += 8)
      most = std::max(most, std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF)));
  return most;
}

struct Geometry {
  Size upscale, picture;
};
// Window sizes of every kind: the 4:3 defaults, whole multiples, resized
// windows with a fraction on either axis or both, and a picture narrower
// than its upscale.
const Geometry kGeometries[] = {
    {{1280, 800}, {1280, 960}}, {{640, 400}, {640, 480}}, {{320, 200}, {320, 240}}, {{960, 600}, {960, 720}},
    {{640, 400}, {640, 400}},   {{960, 600}, {1000, 750}}, {{320, 200}, {333, 250}}, {{1600, 1000}, {1920, 1440}},
    {{640, 400}, {959, 719}},   {{960, 400}, {1000, 460}}, {{640, 600}, {600, 640}},
};

TEST(WindowScale, the_picture_is_sdls_linear_stretch_of_the_nearest_upscale) {
  const std::vector<std::uint32_t> screen = random_screen(1);
  for (const Geometry& g : kGeometries) {
    SCOPED_TRACE(std::to_string(g.upscale.width) + "x" + std::to_string(g.upscale.height) + " to " +
                 std::to_string(g.picture.width) + "x" + std::to_string(g.picture.height));
    pc::host::PictureScale scale;
    scale.set(g.upscale, g.picture);
    std::vector<std::uint32_t> ours(std::size_t(g.picture.width) * g.picture.height);
    scale.draw(screen.data(), {0, 0, g.picture.width, g.picture.height}, ours.data(), g.picture.width);
    const std::vector<std::uint32_t> sdl = sdl_picture(screen, g.upscale, g.picture);
    // SDL's SSE2 stretch rounds once; its plain C one after each axis.
    if (SDL_HasSSE2()) {
      EXPECT_TRUE(ours == sdl) << "largest difference " << largest_difference(ours, sdl);
    } else {
      EXPECT_LE(largest_difference(ours, sdl), 1);
    }
  }
}

// Drawn from one screen, then a part of it changed and only the reach of
// that part redrawn: the same as the new screen drawn whole.
TEST(WindowScale, a_change_redrawn_within_its_reach_gives_the_whole_new_picture) {
  const std::vector<std::uint32_t> before = random_screen(2), changes = random_screen(3);
  const Area areas[] = {
      {70, 50, 180, 100}, {0, 0, 1, 1},   {319, 199, 1, 1}, {0, 0, 320, 200}, {5, 0, 1, 200},
      {0, 123, 320, 1},   {159, 99, 2, 2}, {318, 0, 2, 1},  {31, 17, 3, 5},
  };
  for (const Geometry& g : kGeometries) {
    pc::host::PictureScale scale;
    scale.set(g.upscale, g.picture);
    const Rect whole{0, 0, g.picture.width, g.picture.height};
    for (const Area& a : areas) {
      SCOPED_TRACE(std::to_string(g.picture.width) + "x" + std::to_string(g.picture.height) + ", area at " +
                   std::to_string(a.x) + "," + std::to_string(a.y) + " " + std::to_string(a.width) + "x" +
                   std::to_string(a.height));
      std::vector<std::uint32_t> after = before;
      for (int y = a.y; y < a.y + a.height; ++y)
        for (int x = a.x; x < a.x + a.width; ++x) after[std::size_t(y) * kW + x] = changes[std::size_t(y) * kW + x];
      std::vector<std::uint32_t> partly(std::size_t(g.picture.width) * g.picture.height), whole_new = partly;
      scale.draw(before.data(), whole, partly.data(), g.picture.width);
      const Rect reach = scale.reach(a);
      ASSERT_FALSE(reach.width <= 0 || reach.height <= 0);
      EXPECT_GE(reach.x, 0);
      EXPECT_GE(reach.y, 0);
      EXPECT_LE(reach.x + reach.width, g.picture.width);
      EXPECT_LE(reach.y + reach.height, g.picture.height);
      scale.draw(after.data(), reach, partly.data(), g.picture.width);
      scale.draw(after.data(), whole, whole_new.data(), g.picture.width);
      EXPECT_TRUE(partly == whole_new);
      // And the reach is no more than the change's own rectangle in the
      // picture, two pixels more on each side.
      const double sx = double(g.picture.width) / kW, sy = double(g.picture.height) / kH;
      EXPECT_LE(reach.width, a.width * sx + 4);
      EXPECT_LE(reach.height, a.height * sy + 4);
    }
  }
  pc::host::PictureScale scale;
  scale.set({1280, 800}, {1280, 960});
  EXPECT_EQ(scale.reach({}), Rect{});
}

}  // namespace
