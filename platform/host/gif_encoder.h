// The bytes of an animated GIF: a 320 x 200 screen that loops, and frames,
// each a rectangle with its delay and its own 256 colours. The recorder
// (gif.h) decides what goes into each frame; an encoder writes it. Natively
// giflib does (gif_giflib.cpp); the page, which has no giflib, has the
// encoder of gif_lzw.cpp, which writes the same bytes, as a test shows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

namespace pc::host {

class GifEncoder {
 public:
  virtual ~GifEncoder() = default;
  // Writes the header, the screen and the loop extension to `out`.
  virtual bool open(std::FILE* out) = 0;
  // A frame: `delay` hundredths of a second, the rectangle at (left, top),
  // its colours (768 bytes of red, green, blue) and its rows, `stride` bytes
  // apart in `pixels`.
  virtual bool frame(int delay, int left, int top, int width, int height, std::span<const std::uint8_t, 768> colours,
                     const std::uint8_t* pixels, int stride) = 0;
  // The trailer. The encoder writes nothing more.
  virtual bool close() = 0;
  // What went wrong, when a call returned false (errno's reason aside).
  virtual std::string error() const = 0;
};

// The host's encoder: giflib natively, the LZW encoder in the page.
std::unique_ptr<GifEncoder> host_gif_encoder();
// The encoder without giflib.
std::unique_ptr<GifEncoder> lzw_gif_encoder();

}  // namespace pc::host
