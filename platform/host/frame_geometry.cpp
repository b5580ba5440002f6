/*
 * Integer arithmetic on sizes: window and letterbox start from picture_shape, so their proportions
 * agree, while upscale_size multiplies the raw 320 x 200 screen, each axis by its own factor.
 */
#include "platform/host/frame_geometry.h"

#include <algorithm>

namespace pc::host {

int default_scale(Size display, bool aspect) {
  const Size shape = picture_shape(aspect);
  // On 1280 x 800 with aspect, 4 needs 960 lines, so 3 (960 x 720) is chosen.
  int scale = 4;
  while (scale > 1 && (shape.width * scale > display.width || shape.height * scale > display.height)) --scale;
  return scale;
}

Size window_size(int scale, bool aspect) {
  const Size shape = picture_shape(aspect);
  return {shape.width * scale, shape.height * scale};
}

Rect letterbox(Size output, bool aspect) {
  const Size shape = picture_shape(aspect);
  if (output.width <= 0 || output.height <= 0) return {};
  Rect r;
  // Compare output.width / output.height with the shape's ratio in integers.
  if (long{output.width} * shape.height <= long{output.height} * shape.width) {
    r.width = output.width;  // as wide as the window: bars above and below
    r.height = int((long{output.width} * shape.height + shape.width / 2) / shape.width);
  } else {
    r.height = output.height;  // as high as the window: bars at the sides
    // Half the divisor is added to round to nearest: 1000 x 600 with aspect gives width 800, and x
    // becomes 100.
    r.width = int((long{output.height} * shape.width + shape.height / 2) / shape.height);
  }
  r.width = std::max(r.width, 1);
  r.height = std::max(r.height, 1);
  r.x = (output.width - r.width) / 2;
  r.y = (output.height - r.height) / 2;
  return r;
}

Size upscale_size(Size target, Size max_texture) {
  auto factor = [](int target_length, int screen_length, int max_length) {
    int k = std::max(target_length / screen_length, 1);
    // A limit of 0 or less means none; target 1000 gives 3, but a limit of 800 lowers it to 2.
    if (max_length > 0) k = std::max(std::min(k, max_length / screen_length), 1);
    return k;
  };
  return {kScreenSize.width * factor(target.width, kScreenSize.width, max_texture.width),
          kScreenSize.height * factor(target.height, kScreenSize.height, max_texture.height)};
}

}  // namespace pc::host
