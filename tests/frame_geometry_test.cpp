// Where the picture goes in the window: the starting scale, the letterbox
// and the whole-number upscale.
#include <gtest/gtest.h>

#include "platform/host/frame_geometry.h"

namespace {

using pc::host::Rect;
using pc::host::Size;

TEST(FrameGeometry, the_starting_scale_is_the_largest_whole_multiple_that_fits_at_most_four) {
  struct Case {
    Size display;
    bool aspect;
    int scale;
  };
  const Case cases[] = {
      {{1920, 1080}, true, 4},  {{1280, 1024}, true, 4},  {{1280, 959}, true, 3}, {{1024, 768}, true, 3},
      {{800, 600}, true, 2},    {{640, 480}, true, 2},    {{639, 480}, true, 1},  {{200, 100}, true, 1},
      {{3840, 2160}, true, 4},  {{1280, 800}, false, 4},  {{1280, 799}, false, 3}, {{960, 600}, false, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pc::host::default_scale(c.display, c.aspect), c.scale)
        << c.display.width << "x" << c.display.height << (c.aspect ? " 4:3" : " square");
  EXPECT_EQ(pc::host::window_size(4, true), (Size{1280, 960}));
  EXPECT_EQ(pc::host::window_size(3, false), (Size{960, 600}));
}

TEST(FrameGeometry, the_letterbox_keeps_the_shape_and_centres_the_picture) {
  struct Case {
    Size output;
    bool aspect;
    Rect picture;
  };
  const Case cases[] = {
      {{1280, 960}, true, {0, 0, 1280, 960}},     // exactly 4:3
      {{1920, 1080}, true, {240, 0, 1440, 1080}},  // wide: bars at the sides
      {{1280, 1024}, true, {0, 32, 1280, 960}},    // tall: bars above and below
      {{1000, 1000}, true, {0, 125, 1000, 750}},
      {{1920, 1080}, false, {96, 0, 1728, 1080}},  // square pixels: 16:10
      {{960, 600}, false, {0, 0, 960, 600}},
      {{321, 240}, true, {0, 0, 320, 240}},        // an odd pixel left over goes to the bar
  };
  for (const Case& c : cases) {
    const Rect r = pc::host::letterbox(c.output, c.aspect);
    EXPECT_EQ(r, c.picture) << c.output.width << "x" << c.output.height << " got " << r.x << "," << r.y << " "
                            << r.width << "x" << r.height;
  }
  EXPECT_EQ(pc::host::letterbox({0, 0}, true), (Rect{}));  // minimised
}

TEST(FrameGeometry, the_nearest_upscale_is_a_whole_multiple_that_the_linear_step_only_enlarges) {
  struct Case {
    Size target, max_texture, upscale;
  };
  const Case cases[] = {
      {{1280, 960}, {8192, 8192}, {1280, 800}},   // 4:3 at scale 4: rows x4, then linear to 960
      {{960, 600}, {8192, 8192}, {960, 600}},     // square pixels at scale 3: linear does nothing
      {{1440, 1080}, {8192, 8192}, {1280, 1000}},
      {{320, 240}, {8192, 8192}, {320, 200}},
      {{200, 150}, {8192, 8192}, {320, 200}},     // never below the screen itself
      {{5120, 3840}, {2048, 2048}, {1920, 2000}},  // held within the renderer's textures
      {{1280, 960}, {0, 0}, {1280, 800}},         // no limit known
  };
  for (const Case& c : cases) {
    const Size s = pc::host::upscale_size(c.target, c.max_texture);
    EXPECT_EQ(s, c.upscale) << c.target.width << "x" << c.target.height << " got " << s.width << "x" << s.height;
    EXPECT_EQ(s.width % 320, 0);
    EXPECT_EQ(s.height % 200, 0);
  }
}

}  // namespace
