#include "platform/host/window_picture.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace pc::host {
namespace {

std::string sdl_failure(const char* function, const char* call) {
  return std::string(function) + ": " + call + " failed: " + SDL_GetError();
}

// Black, for the texture before the first frame.
const std::vector<std::uint32_t> kBlack(kScreenBytes, 0xFF000000u);

}  // namespace

Nanoseconds steady_now() {
  return Nanoseconds(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

std::string WindowPicture::create(SDL_Window* window, bool aspect) {
  window_ = window;
  aspect_ = aspect;
  renderer_.reset(SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE));
  if (!renderer_) renderer_.reset(SDL_CreateRenderer(window, -1, 0));
  if (!renderer_) return sdl_failure("create_renderer", "SDL_CreateRenderer");
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer_.get(), &info) == 0) max_texture_ = {info.max_texture_width, info.max_texture_height};
  render_targets_ = SDL_RenderTargetSupported(renderer_.get());

  SDL_DisplayMode mode{};
  const int display = std::max(SDL_GetWindowDisplayIndex(window), 0);
  const int refresh = SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate : 60;
  refresh_period_ = 1'000'000'000 / Nanoseconds(refresh);

  if (std::string e = create_textures(); !e.empty()) return e;
  render();  // black until the first frame
  return {};
}

void WindowPicture::close() {
  upscale_texture_.reset();
  screen_texture_.reset();
  renderer_.reset();
}

std::string WindowPicture::create_textures() {
  upscale_texture_.reset();
  screen_texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                          kScreenSize.width, kScreenSize.height));
  if (!screen_texture_) return sdl_failure("create_textures", "SDL_CreateTexture");
  SDL_SetTextureScaleMode(screen_texture_.get(), SDL_ScaleModeNearest);
  upscale_ = {};
  upload(kWholeScreen);
  return {};
}

// No more than one frame per refresh on average (a frame may come up to
// half a refresh early, to follow the display's own beat), and none right
// after a present that waited for the vertical blank, which would only wait
// for the next one.
bool WindowPicture::wants_frame(Nanoseconds now) const {
  return !picture_pixels_ || (now >= last_present_ + refresh_period_ / 10 && now >= next_present_);
}

void WindowPicture::show(std::span<const std::uint32_t, kScreenBytes> picture, Area changed, Nanoseconds now) {
  picture_pixels_ = picture.data();
  upload(changed);
  render();
  next_present_ = std::max(next_present_ + refresh_period_, now - refresh_period_ / 2);
}

// Step 2: the part of the picture that changed.
void WindowPicture::upload(Area area) {
  const std::uint32_t* pixels = picture_pixels_ ? picture_pixels_ : kBlack.data();
  const SDL_Rect rect{area.x, area.y, area.width, area.height};
  SDL_UpdateTexture(screen_texture_.get(), &rect, pixels + kScreenSize.width * area.y + area.x,
                    kScreenSize.width * 4);
  stale_ = enclosing(stale_, area);
}

void WindowPicture::redraw() { render(); }

void WindowPicture::targets_lost() {
  stale_ = kWholeScreen;
  render();
}

std::string WindowPicture::device_lost() {
  if (std::string error = create_textures(); !error.empty()) return error;
  render();
  return {};
}

void WindowPicture::render() {
  SDL_Renderer* r = renderer_.get();
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(r, &w, &h);
  if (Size{w, h} != output_) {
    output_ = {w, h};
    picture_ = letterbox(output_, aspect_);
  }
  SDL_Texture* picture = screen_texture_.get();
  if (render_targets_) {
    // Step 3, redone when the frame or the size changed.
    const Size upscale = upscale_size({picture_.width, picture_.height}, max_texture_);
    if (upscale != upscale_ || !upscale_texture_) {
      upscale_texture_.reset(SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                               upscale.width, upscale.height));
      if (upscale_texture_) SDL_SetTextureScaleMode(upscale_texture_.get(), SDL_ScaleModeLinear);
      upscale_ = upscale;
      stale_ = kWholeScreen;
    }
    if (upscale_texture_) {
      if (!stale_.empty()) {
        // Only the part of the screen that changed, each pixel a whole block.
        const int kx = upscale_.width / kScreenSize.width, ky = upscale_.height / kScreenSize.height;
        const SDL_Rect from{stale_.x, stale_.y, stale_.width, stale_.height};
        const SDL_Rect to{stale_.x * kx, stale_.y * ky, stale_.width * kx, stale_.height * ky};
        SDL_SetRenderTarget(r, upscale_texture_.get());
        SDL_RenderCopy(r, screen_texture_.get(), &from, &to);
        SDL_SetRenderTarget(r, nullptr);
        stale_ = {};
      }
      picture = upscale_texture_.get();
    }
  }
  // Step 4.
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  SDL_RenderClear(r);
  const SDL_Rect to{picture_.x, picture_.y, picture_.width, picture_.height};
  SDL_RenderCopy(r, picture, nullptr, &to);
  // Step 5.
  SDL_RenderPresent(r);
  last_present_ = steady_now();
}

}  // namespace pc::host
