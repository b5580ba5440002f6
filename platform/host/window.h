// The window host: the machine in real time, its picture in an SDL window,
// the host keyboard and game controllers as its keyboard.
//
// Hotkeys that the program never sees: Alt+Enter toggles full screen, F12
// writes a PNG screenshot into the current folder, Alt+Pause stops the
// machine and lets it go on, Ctrl+F11 and Ctrl+F12 halve and double its
// speed. Closing the window, Ctrl+C in the terminal and SIGTERM switch the
// machine off.
//
// Key events reach the emulated keyboard at the host's service points, at
// the emulated time of the service point: the time that --record-keys writes
// down and that a headless replay hands them over at again. A key script
// given with --keys plays first, as a demo; the keyboard takes over when it
// has run out.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/host/frame_geometry.h"
#include "platform/host/gif.h"
#include "platform/host/key_recorder.h"
#include "platform/host/options.h"
#include "platform/host/pad_keys.h"
#include "platform/host/run.h"
#include "platform/host/script_player.h"

namespace pc::host {

class WindowHost : public Host {
 public:
  // Emulated time between two looks at the host's events.
  static constexpr Nanoseconds kServiceInterval = 1'000'000;
  // The longest the host sleeps at a time without looking for a signal.
  static constexpr int kWaitSliceMs = 10;
  // How long the title shows a new speed.
  static constexpr Nanoseconds kNoteTime = 2'000'000'000;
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
  // Every key event also goes to `recorder` (null: none).
  void record_keys_into(KeyRecorder* recorder) { key_recorder_ = recorder; }
  // Plays `script` before the keyboard takes over.
  void play_first(KeyScript script);

  bool paused() const { return paused_; }
  double speed() const { return speed_; }  // 0: max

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
  void pad_added(int device_index);
  void pad_removed(SDL_JoystickID id);
  void pad_event(SDL_JoystickID id, const SDL_Event& event);
  void let_go_of_everything();
  void update_keys();
  void hold_while_paused();
  void change_speed(double speed);
  void show_title();
  void check_signals() const;
  void toggle_fullscreen();
  void screenshot();
  void upload_frame(Area area);
  void render();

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
  std::set<SDL_Scancode> keys_down_;  // host keys held, hotkeys apart
  std::set<SDL_Scancode> swallowed_;  // hotkeys down: their release is not the program's either
  struct Pad {
    SDL_GameController* controller;
    PadState state;
  };
  std::map<SDL_JoystickID, Pad> pads_;
  bool pads_started_ = false;
  // The PC keys that the host keys and controllers hold down, and the
  // changes not yet handed to the keyboard.
  std::vector<ScanKey> held_;
  std::vector<KeyChange> pending_;
  std::optional<ScriptPlayer> demo_;  // while it plays, the keyboard is not the program's
  KeyRecorder* key_recorder_ = nullptr;

  bool paused_ = false;
  std::string note_;           // shown in the title for a moment
  Nanoseconds note_until_ = 0;  // host clock
  int next_screenshot_ = 1;
  GifRecorder* recorder_ = nullptr;
};

// Runs the program in a window, with `demo` played first (if any) and the
// key events into `keys` (null: none); returns the process status.
int run_window(const Options& options, const ProgramInfo& info, std::optional<KeyScript> demo, KeyRecorder* keys);

}  // namespace pc::host
