#include "platform/host/window.h"

#include <algorithm>
#include <cstdio>

namespace pc::host {
namespace {

std::string sdl_failure(const char* function, const char* call) {
  return std::string(function) + ": " + call + " failed: " + SDL_GetError();
}

// SDL falls back to its offscreen driver where there is no display, and
// the window would then run where nobody sees it. SDL's drivers without a
// display count only when SDL_VIDEODRIVER asks for them (the tests do).
std::string check_display() {
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  const std::string name = driver ? driver : "";
  if ((name == "offscreen" || name == "dummy") && !(asked && std::string(asked).find(name) != std::string::npos))
    return "create_window: no display: SDL found only its " + name + " video driver";
  return {};
}

}  // namespace

std::unique_ptr<Window> Window::open(const Options& options, const std::string& program_name, OpenFailure& failure,
                                     const WindowSettings& remembered) {
  std::unique_ptr<Window> window(new Window());
  failure = {};
  failure.message = window->create(options, program_name, failure.no_display, remembered);
  if (!failure.message.empty()) window.reset();
  return window;
}

std::string Window::create(const Options& options, const std::string& name, bool& no_display,
                           const WindowSettings& remembered) {
  name_ = name;
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
  // Without a Wayland session the Wayland library would only print its own
  // complaint on standard error: leave it out of the drivers tried. (An
  // SDL_VIDEODRIVER in the environment still decides.)
  if (!SDL_getenv("WAYLAND_DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,kmsdrm");
  // Ctrl+C and SIGTERM are the host's (stop_signals.h), not SDL's.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The face buttons by their place, not their labels: west is west on
  // every controller.
  SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
  no_display = true;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return sdl_failure("create_window", "SDL_Init");
  sdl_started_ = true;
  if (std::string e = check_display(); !e.empty()) return e;
  no_display = false;
  input_.start_controllers();

  SDL_Rect usable{0, 0, 640, 480};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
  const int scale = options.scale ? options.scale : default_scale({usable.w, usable.h}, options.aspect);
  Size size = window_size(scale, options.aspect);
  // The size remembered, unless --scale gives one (within the screen it may
  // no longer fit); the place remembered where it still lies on a display,
  // at least in part.
  if (remembered.size && !options.scale)
    size = {std::min(remembered.size->x, usable.w), std::min(remembered.size->y, usable.h)};
  int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
  if (remembered.position) {
    const SDL_Rect place{remembered.position->x, remembered.position->y, size.width, size.height};
    for (int d = 0; d < SDL_GetNumVideoDisplays(); ++d)
      if (SDL_Rect bounds; SDL_GetDisplayBounds(d, &bounds) == 0 && SDL_HasIntersection(&place, &bounds)) {
        x = place.x;
        y = place.y;
        windowed_.position = remembered.position;
        break;
      }
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullscreen || remembered.fullscreen.value_or(false)) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_.reset(SDL_CreateWindow(name.c_str(), x, y, size.width, size.height, flags));
  if (!window_) return sdl_failure("create_window", "SDL_CreateWindow");
  windowed_.size = {size.width, size.height};
  note_windowed();
  const Size shape = picture_shape(options.aspect);
  SDL_SetWindowMinimumSize(window_.get(), shape.width, shape.height);
  return picture_.create(window_.get(), options.aspect);
}

Window::~Window() {
  picture_.close();
  input_.close();
  window_.reset();
  if (sdl_started_) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
  }
}

void Window::gather(Session& session) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) handle(event, session);
}

void Window::sleep_until(Session& session, Nanoseconds until) {
  const Nanoseconds now = steady_now();
  const int ms = now >= until ? 0 : int((until - now + 999'999) / 1'000'000);
  SDL_Event event;
  if (SDL_WaitEventTimeout(&event, ms)) handle(event, session);
}

void Window::handle(const SDL_Event& event, Session& session) {
  if (input_.handle(event, session)) return;
  switch (event.type) {
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
          note_windowed();
          picture_.redraw();
          break;
        case SDL_WINDOWEVENT_MOVED: note_windowed(); break;
        default: break;
      }
      break;
    case SDL_RENDER_TARGETS_RESET: picture_.targets_lost(); break;
    case SDL_RENDER_DEVICE_RESET:
      if (const std::string error = picture_.device_lost(); !error.empty()) session.fail(error);
      break;
    default: break;
  }
}

void Window::show(std::span<const std::uint32_t, kScreenBytes> picture, Area changed) {
  picture_.show(picture, changed, steady_now());
}

void Window::show_status(const std::string& text) { SDL_SetWindowTitle(window_.get(), text.c_str()); }

bool Window::fullscreen() const {
  return (SDL_GetWindowFlags(window_.get()) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
}

// The window's size and place, unless it is full screen: the ones to
// come back to.
void Window::note_windowed() {
  if (fullscreen()) return;
  WindowSettings::Pair size, position;
  SDL_GetWindowSize(window_.get(), &size.x, &size.y);
  SDL_GetWindowPosition(window_.get(), &position.x, &position.y);
  windowed_.size = size;
  windowed_.position = position;
}

WindowSettings Window::settings() const {
  WindowSettings now = windowed_;
  now.fullscreen = fullscreen();
  return now;
}

void Window::toggle_fullscreen() {
  note_windowed();
  const Uint32 to = fullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (SDL_SetWindowFullscreen(window_.get(), to) != 0)
    std::fprintf(stderr, "%s: %s\n", name_.c_str(), sdl_failure("toggle_fullscreen", "SDL_SetWindowFullscreen").c_str());
  picture_.redraw();
}

std::string Window::save_screenshot(const std::string& name, const Screen& screen) { return write_png(name, screen); }

}  // namespace pc::host
