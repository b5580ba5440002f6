// The window's picture drawn on the processor, for the window's surface: the
// 320 x 200 picture enlarged by whole factors with nearest-neighbour, then
// to the picture's exact size with linear filtering, in one pass and pixel
// for pixel as SDL's software renderer draws it (its SSE2 linear stretch:
// 7-bit weights, rounded down once at the end). Only the part of the
// picture that a change of the screen reaches is drawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/host/frame_geometry.h"
#include "platform/screen_changes.h"

namespace pc::host {

class PictureScale {
 public:
  // The screen enlarged to `upscale` (whole multiples of 320 x 200) with
  // nearest, then drawn at `picture`'s size with linear filtering.
  void set(Size upscale, Size picture);
  Size picture() const { return picture_; }

  // The part of the picture (in its own pixels) whose pixels depend on the
  // screen's `changed`; empty when nothing does.
  Rect reach(Area changed) const;

  // Draws the part `part` of the picture from `screen` (320 x 200 pixels,
  // 0xAARRGGBB) into `out`, the picture's top left pixel, rows `pitch`
  // pixels apart.
  void draw(const std::uint32_t* screen, Rect part, std::uint32_t* out, std::ptrdiff_t pitch) const;

 private:
  // One output pixel along an axis: the two screen pixels it lies between
  // and the second one's weight out of 128 (0 when they are the same).
  struct Tap {
    std::uint16_t first = 0, second = 0;
    std::uint8_t weight = 0;
    friend constexpr bool operator==(Tap, Tap) = default;
  };
  static std::vector<Tap> taps(int screen_length, int factor, int picture_length);

  Size picture_{};
  std::vector<Tap> columns_, rows_;
};

}  // namespace pc::host
