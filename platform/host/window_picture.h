// The window's picture: the screen as the session hands it over, scaled into
// an SDL window.
//
// The picture's way from the emulated screen to the window:
//   1. at a retrace, the session converts what changed on the paletted
//      screen (video memory seen through the DAC) into its 32-bit picture,
//      when the picture wants a frame (see 5) and something changed;
//   2. the rectangle that holds the changes goes into a 320 x 200 streaming
//      texture;
//   3. that part of the texture is scaled by whole factors with
//      nearest-neighbour into a target texture, so every screen pixel becomes
//      an equal block;
//   4. the target texture is drawn into the window's letterbox (4:3, or the
//      screen's own shape) with linear filtering, which takes it the last
//      fraction of the way without making pixels unequal;
//   5. the window is presented, about once per refresh of the display at
//      most, so that the VGA's 70 Hz never queue up behind a 60 Hz display.
// Where the renderer would draw on the processor anyway (SDL's software
// renderer, or OpenGL on a software rasterizer such as Mesa's llvmpipe under
// a virtual X server), the whole window would be drawn and presented at each
// frame however little changed. There the window's own surface takes the
// picture instead, and steps 2 to 5 become:
//   2-4. the part of the letterbox that the changed rectangle reaches (a
//      little larger than its place there, for the linear filter's
//      neighbours) is drawn straight into the surface, both scalings in one
//      pass, pixel for pixel as SDL's software renderer draws steps 3 and 4
//      (window_scale.h);
//   5. only that rectangle of the window is presented, at the same pace.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/host/frame_geometry.h"
#include "platform/host/window_scale.h"
#include "platform/memory.h"
#include "platform/screen_changes.h"

namespace pc::host {

class WindowPicture {
 public:
  // Makes the renderer and the textures of `window`, black until the first
  // frame; returns an empty string or what went wrong.
  std::string create(SDL_Window* window, bool aspect);
  ~WindowPicture() { close(); }
  // Lets go of the renderer and its textures (before SDL quits).
  void close();

  // Step 5's rule: whether a frame presented at host time `now` would be shown.
  bool wants_frame(Nanoseconds now) const;
  // Steps 2 to 5 for the part `changed` of `picture`.
  void show(std::span<const std::uint32_t, kScreenBytes> picture, Area changed, Nanoseconds now);
  // Steps 4 and 5 again: the window was resized or uncovered.
  void redraw();
  // The renderer lost its target textures, or the whole device.
  void targets_lost();
  std::string device_lost();

  // Where the picture lies in the window's drawable area now.
  Rect picture_rect() const { return picture_; }
  // Whether the picture goes into the window's surface rather than through
  // a renderer (see the top of this file).
  bool on_surface() const { return on_surface_; }

 private:
  struct SdlDeleter {
    void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
    void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
  };

  std::string create_textures();
  void upload(Area area);
  void render();
  // The surface's steps: the part of the picture that `changed` reaches
  // drawn and presented; everything when the window's size changed or
  // `whole`.
  void draw_on_surface(Area changed, bool whole);

  bool on_surface_ = false;
  PictureScale scale_;                 // the surface's scalings, for its letterbox
  std::vector<std::uint32_t> staging_;  // the picture, where the surface's pixels are not 0x?RGB

  SDL_Window* window_ = nullptr;
  bool aspect_ = true;
  std::unique_ptr<SDL_Renderer, SdlDeleter> renderer_;
  std::unique_ptr<SDL_Texture, SdlDeleter> screen_texture_;   // 320 x 200, nearest
  std::unique_ptr<SDL_Texture, SdlDeleter> upscale_texture_;  // whole multiple, linear
  bool render_targets_ = false;
  Size max_texture_{};
  Size output_{};
  Size upscale_{};
  Rect picture_{};

  const std::uint32_t* picture_pixels_ = nullptr;  // the session's picture, once there is one
  Nanoseconds refresh_period_ = 0;
  Nanoseconds last_present_ = 0;  // host clock when the last present returned
  Nanoseconds next_present_ = 0;  // host clock before which no frame is presented
  Area stale_ = kWholeScreen;     // the part of the screen texture not yet in the upscale
};

// The host clock of the window: the steady clock, in nanoseconds.
Nanoseconds steady_now();

}  // namespace pc::host
