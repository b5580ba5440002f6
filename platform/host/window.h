// The window: the session's frontend on SDL2. The picture goes into a
// window (window_picture.h), the host keyboard and game controllers are the
// input (window_input.h), and the session gets the window's time and sleeps.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "platform/host/options.h"
#include "platform/host/session.h"
#include "platform/host/settings.h"
#include "platform/host/window_input.h"
#include "platform/host/window_picture.h"

namespace pc::host {

class Window : public Frontend {
 public:
  struct OpenFailure {
    bool no_display = false;  // no display to show a window on at all
    std::string message;
  };
  // Opens the window, as it was when it closed last (`remembered`) where
  // the options do not say otherwise; on failure returns null and says why.
  static std::unique_ptr<Window> open(const Options& options, const std::string& program_name, OpenFailure& failure,
                                      const WindowSettings& remembered = {});
  ~Window() override;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  Nanoseconds clock() const override { return steady_now(); }
  void gather(Session& session) override;
  void sleep_until(Session& session, Nanoseconds until) override;
  bool wants_frame() override { return picture_.wants_frame(steady_now()); }
  void show(std::span<const std::uint32_t, kScreenBytes> picture, Area changed) override;
  void show_status(const std::string& text) override;
  void toggle_fullscreen() override;
  std::string save_screenshot(const std::string& name, const Screen& screen) override;

  SDL_Window* window() const { return window_.get(); }
  bool fullscreen() const;
  // The window's size and place (the last ones outside full screen) and
  // whether it is full screen, to be remembered.
  WindowSettings settings() const;
  Rect picture_rect() const { return picture_.picture_rect(); }
  bool picture_on_surface() const { return picture_.on_surface(); }

 private:
  struct SdlDeleter {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
  };

  Window() = default;
  std::string create(const Options& options, const std::string& name, bool& no_display,
                     const WindowSettings& remembered);
  void handle(const SDL_Event& event, Session& session);
  void note_windowed();

  std::string name_;
  bool sdl_started_ = false;
  std::unique_ptr<SDL_Window, SdlDeleter> window_;
  WindowInput input_;
  WindowPicture picture_;
  WindowSettings windowed_;  // the size and place last seen outside full screen
};

}  // namespace pc::host
