// The window host: the machine in real time, its picture in an SDL window,
// the host keyboard as its keyboard.
//
// Hotkeys that the program never sees: Alt+Enter toggles full screen, F12
// writes a PNG screenshot into the current folder. Closing the window
// switches the machine off.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/host/frame_geometry.h"
#include "platform/host/gif.h"
#include "platform/host/options.h"

namespace pc::host {

class WindowHost : public Host {
 public:
  // Emulated time between two looks at the host's events.
  static constexpr Nanoseconds kServiceInterval = 1'000'000;
  // The status when a recording could not be written.
  static constexpr int kOutputFailed = 1;

  struct OpenFailure {
    bool no_display = false;  // no display to show a window on at all
    std::string message;
  };
  // Opens the window; on failure returns null and says why.
  static std::unique_ptr<WindowHost> open(const Options& options, const std::string& program_name,
                                          OpenFailure& failure);
  ~WindowHost() override;
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  void present(const Screen& screen, std::uint64_t frame) override;
  Nanoseconds service(Machine& machine, Nanoseconds now) override;
  double real_time_speed() const override { return speed_; }
  Nanoseconds host_clock() const override;
  void wait(Nanoseconds duration) override;

  // Every frame presented also goes to `recorder` (null: none).
  void record_into(GifRecorder* recorder) { recorder_ = recorder; }

  SDL_Window* window() const { return window_.get(); }
  bool fullscreen() const;
  // Where the picture lies in the window's drawable area now.
  Rect picture_rect() const { return picture_; }

 private:
  struct SdlDeleter {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
    void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
    void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
  };

  WindowHost() = default;
  std::string create(const Options& options, bool& no_display);
  std::string create_textures();
  void handle(const SDL_Event& event);
  void key_down(SDL_Scancode scancode, std::uint16_t mod);
  void key_up(SDL_Scancode scancode);
  void toggle_fullscreen();
  void screenshot();
  void upload_frame(Area area);
  void render();
  Nanoseconds machine_now() const;

  std::string name_;
  double speed_ = 1;
  bool aspect_ = true;
  bool sdl_started_ = false;
  std::unique_ptr<SDL_Window, SdlDeleter> window_;
  std::unique_ptr<SDL_Renderer, SdlDeleter> renderer_;
  std::unique_ptr<SDL_Texture, SdlDeleter> screen_texture_;   // 320 x 200, nearest
  std::unique_ptr<SDL_Texture, SdlDeleter> upscale_texture_;  // whole multiple, linear
  bool render_targets_ = false;
  Size max_texture_{};
  Size output_{};
  Size upscale_{};
  Rect picture_{};

  // The frame last shown and what changed on the screen since.
  bool have_frame_ = false;
  ScreenChanges changes_;
  std::vector<std::uint32_t> frame_argb_ = std::vector<std::uint32_t>(kScreenBytes);
  Nanoseconds refresh_period_ = 0;
  Nanoseconds last_present_ = 0;  // host clock when the last present returned
  Nanoseconds next_present_ = 0;  // host clock before which no frame is presented
  Area stale_ = kWholeScreen;  // the part of the screen texture not yet in the upscale

  Machine* machine_ = nullptr;
  Nanoseconds last_poll_ = 0;  // host clock
  std::array<bool, 2> alt_down_{};
  std::set<SDL_Scancode> swallowed_;  // hotkeys down: their release is not the program's either
  int next_screenshot_ = 1;
  GifRecorder* recorder_ = nullptr;
};

}  // namespace pc::host
