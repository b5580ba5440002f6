// Where the 320 x 200 picture goes in the window: its shape, the window's
// starting size, the letterbox inside any window, and the whole-number
// upscale that keeps the pixels crisp.
#pragma once

namespace pc::host {

struct Size {
  int width = 0;
  int height = 0;
  friend constexpr bool operator==(Size, Size) = default;
};

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  friend constexpr bool operator==(Rect, Rect) = default;
};

inline constexpr Size kScreenSize{320, 200};

// The picture as a monitor shows it: mode 13h's pixels are taller than wide,
// so the 320 x 200 picture fills a 4:3 screen (320 x 240). Without the aspect
// correction the pixels are square.
constexpr Size picture_shape(bool aspect) { return aspect ? Size{320, 240} : kScreenSize; }

// The largest whole multiple of the picture, at most 4, that fits the
// display's usable area; at least 1 however small the display.
int default_scale(Size display, bool aspect);

// The window's starting size for a whole multiple of the picture.
Size window_size(int scale, bool aspect);

// The largest rectangle of the picture's shape that fits `output`, centred;
// the rest of the window stays black.
Rect letterbox(Size output, bool aspect);

// The size of the nearest-neighbour upscale of the 320 x 200 screen for a
// picture drawn at `target`: each axis the largest whole multiple of the
// screen that does not exceed the target (at least 1), and no larger than
// `max_texture` allows. Linear filtering then takes it the rest of the way,
// so every screen pixel stays the same size and only its edges are smoothed.
Size upscale_size(Size target, Size max_texture);

}  // namespace pc::host
