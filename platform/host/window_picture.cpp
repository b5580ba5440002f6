#include "platform/host/window_picture.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <vector>

namespace pc::host {
namespace {

std::string sdl_failure(const char* function, const char* call) {
  return std::string(function) + ": " + call + " failed: " + SDL_GetError();
}

// Black, for the picture before the first frame.
const std::vector<std::uint32_t> kBlack(kScreenBytes, 0xFF000000u);

// The hint that chooses the way (tests, benchmarks): "0" always through the
// renderer, "1" on the surface wherever there is one; unset, on the surface
// where the renderer draws on the processor.
constexpr const char* kSurfaceHint = "MAPWALK_WINDOW_SURFACE";

// Whether `renderer` draws on the processor: SDL's software renderer, or
// OpenGL (or OpenGL ES) on a software rasterizer.
bool draws_on_processor(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name) return false;
  const std::string name = info.name;
  if (name == "software") return true;
  if (name.rfind("opengl", 0) != 0 || !SDL_GL_GetCurrentContext()) return false;
  using GetString = const unsigned char* (*)(unsigned);
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* chars = get_string ? get_string(0x1F01) : nullptr;  // GL_RENDERER
  if (!chars) return false;
  std::string gl(reinterpret_cast<const char*>(chars));
  for (char& c : gl) c = char(std::tolower(static_cast<unsigned char>(c)));
  for (const char* rasterizer : {"llvmpipe", "softpipe", "swrast", "software"})
    if (gl.find(rasterizer) != std::string::npos) return true;
  return false;
}

}  // namespace

Nanoseconds steady_now() {
  return Nanoseconds(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

std::string WindowPicture::create(SDL_Window* window, bool aspect) {
  window_ = window;
  aspect_ = aspect;
  on_surface_ = false;
  // On X11 the window's surface is then the server's own shared-memory
  // image, of which SDL puts on the screen only the rectangles it is asked
  // to, not a texture that another renderer presents whole. (The variable
  // SDL_FRAMEBUFFER_ACCELERATION still decides.)
  if (const char* driver = SDL_GetCurrentVideoDriver(); driver && std::string(driver) == "x11")
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);

  SDL_DisplayMode mode{};
  const int display = std::max(SDL_GetWindowDisplayIndex(window), 0);
  const int refresh = SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate : 60;
  refresh_period_ = 1'000'000'000 / Nanoseconds(refresh);

  renderer_.reset(SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE));
  if (!renderer_) renderer_.reset(SDL_CreateRenderer(window, -1, 0));
  const char* choice = SDL_GetHint(kSurfaceHint);
  if (choice ? std::string(choice) == "1" : !renderer_ || draws_on_processor(renderer_.get())) {
    renderer_.reset();  // before the surface: a window has one or the other
    if (SDL_GetWindowSurface(window)) {
      on_surface_ = true;
      output_ = {};
      draw_on_surface({}, true);  // black until the first frame
      return {};
    }
    // No surface for this window: the renderer after all.
    renderer_.reset(SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE));
    if (!renderer_) renderer_.reset(SDL_CreateRenderer(window, -1, 0));
  }
  if (!renderer_) return sdl_failure("create_renderer", "SDL_CreateRenderer");
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer_.get(), &info) == 0) max_texture_ = {info.max_texture_width, info.max_texture_height};
  render_targets_ = SDL_RenderTargetSupported(renderer_.get());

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
  if (on_surface_) {
    draw_on_surface(changed, false);
  } else {
    upload(changed);
    render();
  }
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

void WindowPicture::redraw() {
  if (on_surface_) draw_on_surface({}, true);
  else render();
}

void WindowPicture::targets_lost() {
  if (on_surface_) {
    draw_on_surface({}, true);
    return;
  }
  stale_ = kWholeScreen;
  render();
}

std::string WindowPicture::device_lost() {
  if (on_surface_) {
    draw_on_surface({}, true);
    return {};
  }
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

void WindowPicture::draw_on_surface(Area changed, bool whole) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);  // a new one after the window's size changed
  if (!surface) return;
  if (Size{surface->w, surface->h} != output_) {
    output_ = {surface->w, surface->h};
    picture_ = letterbox(output_, aspect_);
    upscale_ = upscale_size({picture_.width, picture_.height}, {});
    scale_.set(upscale_, {picture_.width, picture_.height});
    whole = true;
  }
  // Steps 2 to 4: what the change reaches, or the whole window.
  const Rect part = whole ? Rect{0, 0, picture_.width, picture_.height} : scale_.reach(changed);
  if (part.width <= 0 || part.height <= 0) return;
  const std::uint32_t* pixels = picture_pixels_ ? picture_pixels_ : kBlack.data();
  if (whole) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  const Uint32 format = surface->format->format;
  if (format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888) {
    // Pixels as the picture has them (an alpha the surface may ignore).
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    const std::ptrdiff_t pitch = surface->pitch / 4;
    scale_.draw(pixels, part, static_cast<std::uint32_t*>(surface->pixels) + pitch * picture_.y + picture_.x, pitch);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  } else {
    // Another layout: drawn apart, then converted by SDL's blit.
    staging_.resize(std::size_t(picture_.width) * std::size_t(picture_.height));
    scale_.draw(pixels, part, staging_.data(), picture_.width);
    SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(staging_.data(), picture_.width, picture_.height, 32,
                                                           picture_.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (from) {
      SDL_SetSurfaceBlendMode(from, SDL_BLENDMODE_NONE);
      SDL_Rect src{part.x, part.y, part.width, part.height};
      SDL_Rect dst{picture_.x + part.x, picture_.y + part.y, part.width, part.height};
      SDL_BlitSurface(from, &src, surface, &dst);
      SDL_FreeSurface(from);
    }
  }
  // Step 5: that rectangle alone.
  if (whole) {
    SDL_UpdateWindowSurface(window_);
  } else {
    const SDL_Rect shown{picture_.x + part.x, picture_.y + part.y, part.width, part.height};
    SDL_UpdateWindowSurfaceRects(window_, &shown, 1);
  }
  last_present_ = steady_now();
}

}  // namespace pc::host
