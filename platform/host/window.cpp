// The window host.
//
// The picture's way from the emulated screen to the window:
//   1. at a retrace, what changed on the paletted screen (video memory seen
//      through the DAC) since the frame last shown becomes part of a 32-bit
//      frame: the columns written in each row, everything if the DAC or
//      picture on/off changed, nothing (and no step after this) if nothing did;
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
#include "platform/host/window.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "platform/host/capture.h"
#include "platform/host/run.h"
#include "platform/host/sdl_keys.h"
#include "platform/host/speed_steps.h"
#include "platform/host/stop_signals.h"
#include "platform/machine.h"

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

// SDL's controller buttons as the standard layout's.
std::optional<PadButton> pad_button(Uint8 button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A: return PadButton::south;
    case SDL_CONTROLLER_BUTTON_B: return PadButton::east;
    case SDL_CONTROLLER_BUTTON_X: return PadButton::west;
    case SDL_CONTROLLER_BUTTON_Y: return PadButton::north;
    case SDL_CONTROLLER_BUTTON_BACK: return PadButton::back;
    case SDL_CONTROLLER_BUTTON_GUIDE: return PadButton::guide;
    case SDL_CONTROLLER_BUTTON_START: return PadButton::start;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return PadButton::left_stick;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return PadButton::right_stick;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return PadButton::left_shoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return PadButton::right_shoulder;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return PadButton::dpad_up;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return PadButton::dpad_down;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return PadButton::dpad_left;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return PadButton::dpad_right;
    default: return std::nullopt;
  }
}

}  // namespace

std::unique_ptr<WindowHost> WindowHost::open(const Options& options, const std::string& program_name,
                                             OpenFailure& failure) {
  std::unique_ptr<WindowHost> host(new WindowHost());
  host->name_ = program_name;
  failure = {};
  failure.message = host->create(options, failure.no_display);
  if (!failure.message.empty()) host.reset();
  return host;
}

std::string WindowHost::create(const Options& options, bool& no_display) {
  speed_ = options.speed_max ? 0 : options.speed;
  aspect_ = options.aspect;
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
  // Without controller support the keyboard still works.
  pads_started_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;

  SDL_Rect usable{0, 0, 640, 480};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
  const int scale = options.scale ? options.scale : default_scale({usable.w, usable.h}, aspect_);
  const Size size = window_size(scale, aspect_);
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_.reset(SDL_CreateWindow(name_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width,
                                 size.height, flags));
  if (!window_) return sdl_failure("create_window", "SDL_CreateWindow");
  const Size shape = picture_shape(aspect_);
  SDL_SetWindowMinimumSize(window_.get(), shape.width, shape.height);

  renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE));
  if (!renderer_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, 0));
  if (!renderer_) return sdl_failure("create_renderer", "SDL_CreateRenderer");
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer_.get(), &info) == 0) max_texture_ = {info.max_texture_width, info.max_texture_height};
  render_targets_ = SDL_RenderTargetSupported(renderer_.get());

  SDL_DisplayMode mode{};
  const int display = std::max(SDL_GetWindowDisplayIndex(window_.get()), 0);
  const int refresh = SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate : 60;
  refresh_period_ = 1'000'000'000 / Nanoseconds(refresh);

  if (std::string e = create_textures(); !e.empty()) return e;
  render();  // black until the first frame
  return {};
}

WindowHost::~WindowHost() {
  for (auto& [id, pad] : pads_) SDL_GameControllerClose(pad.controller);
  if (pads_started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  upscale_texture_.reset();
  screen_texture_.reset();
  renderer_.reset();
  window_.reset();
  if (sdl_started_) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
  }
}

std::string WindowHost::create_textures() {
  upscale_texture_.reset();
  screen_texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                          kScreenSize.width, kScreenSize.height));
  if (!screen_texture_) return sdl_failure("create_textures", "SDL_CreateTexture");
  SDL_SetTextureScaleMode(screen_texture_.get(), SDL_ScaleModeNearest);
  upscale_ = {};
  upload_frame(kWholeScreen);
  return {};
}

bool WindowHost::fullscreen() const {
  return (SDL_GetWindowFlags(window_.get()) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
}

Nanoseconds WindowHost::host_clock() const {
  return Nanoseconds(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

void WindowHost::play_first(KeyScript script) {
  demo_.emplace(std::move(script), name_);
}

void WindowHost::present(const Screen& screen, std::uint64_t frame) {
  check_signals();
  if (recorder_) {
    if (const std::string error = recorder_->add(screen, frame_start(frame)); !error.empty()) {
      std::fprintf(stderr, "%s: record: %s\n", name_.c_str(), error.c_str());
      throw PowerOff{kOutputFailed};
    }
  }
  // Step 1: only a frame that brings something new, and only as many as the
  // display can show: no more than one per refresh on average (a frame may
  // come up to half a refresh early, to follow the display's own beat), and
  // none right after a present that waited for the vertical blank, which
  // would only wait for the next one. A frame passed over is not lost: its
  // changes wait in the record for the next one shown, and only what the
  // record names is converted.
  if (screen.changes) changes_.add(*screen.changes);
  else changes_.note_everything();
  const Nanoseconds now = host_clock();
  if (have_frame_ && (now < last_present_ + refresh_period_ / 10 || now < next_present_)) return;
  if (have_frame_ && changes_.none()) return;
  const Area area =
      update_frame(screen, changes_, std::span<std::uint32_t, kScreenBytes>(frame_argb_.data(), kScreenBytes));
  changes_.clear();
  have_frame_ = true;
  if (area.empty()) return;
  upload_frame(area);
  render();
  next_present_ = std::max(next_present_ + refresh_period_, now - refresh_period_ / 2);
}

// Step 2: the part of the frame that changed.
void WindowHost::upload_frame(Area area) {
  if (!have_frame_) std::fill(frame_argb_.begin(), frame_argb_.end(), 0xFF000000u);
  const SDL_Rect rect{area.x, area.y, area.width, area.height};
  SDL_UpdateTexture(screen_texture_.get(), &rect, frame_argb_.data() + kScreenSize.width * area.y + area.x,
                    kScreenSize.width * 4);
  stale_ = enclosing(stale_, area);
}

void WindowHost::render() {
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
  last_present_ = host_clock();
}

Nanoseconds WindowHost::service(Machine& machine, Nanoseconds now) {
  machine_ = &machine;
  check_signals();
  // At --speed max a millisecond of the machine passes in microseconds: the
  // host's events are looked at once a millisecond of the host's time.
  const Nanoseconds host_now = host_clock();
  if (host_now - last_poll_ >= 1'000'000 || now == 0) {
    last_poll_ = host_now;
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle(event);
    if (!note_.empty() && host_now >= note_until_) show_title();
  }
  hold_while_paused();
  Nanoseconds next = now + kServiceInterval;
  if (demo_ && demo_->finished() && now >= machine.power_on() + demo_->end()) {
    // The demo has run out: the keyboard takes over, with what is held now.
    // A key that the demo left down stays down until it is pressed and
    // released (a script's last "down Esc" still ends the program).
    demo_.reset();
    update_keys();
  } else if (demo_) {
    const Nanoseconds due = demo_->play(machine, now, key_recorder_);
    if (due > now) next = std::min(next, due);
  }
  // One change of a key per service point: a key that went down and up
  // between two looks still reaches the program as a press of a millisecond.
  std::vector<ScanKey> changed;
  auto c = pending_.begin();
  for (; c != pending_.end() && std::find(changed.begin(), changed.end(), c->key) == changed.end(); ++c) {
    send_key(machine.keyboard, c->down, c->key, now, key_recorder_);
    changed.push_back(c->key);
  }
  pending_.erase(pending_.begin(), c);
  return next;
}

// Sleeps on the host's events, so that a key pressed meanwhile reaches the
// keyboard at the next service point, and a signal is seen within a slice.
// A new speed ends the wait: the machine paces itself afresh.
void WindowHost::wait(Nanoseconds duration) {
  const double speed = speed_;
  const Nanoseconds deadline = host_clock() + duration;
  for (Nanoseconds now = host_clock(); now < deadline && speed_ == speed; now = host_clock()) {
    check_signals();
    const int ms = int(std::min<Nanoseconds>((deadline - now + 999'999) / 1'000'000, kWaitSliceMs));
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, ms)) handle(event);
    hold_while_paused();
    if (!note_.empty() && host_clock() >= note_until_) show_title();
  }
  last_poll_ = host_clock();
}

// While paused the machine's clock stands still: the host stays here, with
// the last frame in the window, answering its hotkeys and the window.
void WindowHost::hold_while_paused() {
  if (!paused_) return;
  show_title();
  while (paused_) {
    check_signals();
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, kWaitSliceMs)) handle(event);
    if (!note_.empty() && host_clock() >= note_until_) show_title();
  }
  show_title();
}

void WindowHost::check_signals() const {
  if (StopSignals::received()) throw PowerOff{0};
}

void WindowHost::change_speed(double speed) {
  speed_ = speed;
  note_ = "speed " + speed_text(speed);
  note_until_ = host_clock() + kNoteTime;
  show_title();
}

// The program's name, "paused" while paused, and a new speed for a moment.
void WindowHost::show_title() {
  if (!note_.empty() && host_clock() >= note_until_) note_.clear();
  std::string title = name_;
  if (paused_) title += " - paused";
  if (!note_.empty()) title += " - " + note_;
  SDL_SetWindowTitle(window_.get(), title.c_str());
}

void WindowHost::handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT: throw PowerOff{0};
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: throw PowerOff{0};
        case SDL_WINDOWEVENT_FOCUS_LOST:
          // The keys held go up with the focus: the program would never see them released.
          let_go_of_everything();
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED: render(); break;
        default: break;
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
      stale_ = kWholeScreen;
      render();
      break;
    case SDL_RENDER_DEVICE_RESET:
      if (const std::string error = create_textures(); !error.empty()) {
        std::fprintf(stderr, "%s: %s\n", name_.c_str(), error.c_str());
        throw PowerOff{kOutputFailed};
      }
      render();
      break;
    case SDL_KEYDOWN:
      if (event.key.repeat == 0) key_down(event.key.keysym.scancode, event.key.keysym.mod);
      break;
    case SDL_KEYUP: key_up(event.key.keysym.scancode); break;
    case SDL_CONTROLLERDEVICEADDED: pad_added(event.cdevice.which); break;
    case SDL_CONTROLLERDEVICEREMOVED: pad_removed(event.cdevice.which); break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: pad_event(event.cbutton.which, event); break;
    case SDL_CONTROLLERAXISMOTION: pad_event(event.caxis.which, event); break;
    default: break;
  }
}

void WindowHost::key_down(SDL_Scancode scancode, std::uint16_t mod) {
  const bool alt = keys_down_.count(SDL_SCANCODE_LALT) || keys_down_.count(SDL_SCANCODE_RALT) || (mod & KMOD_ALT);
  const bool ctrl = keys_down_.count(SDL_SCANCODE_LCTRL) || keys_down_.count(SDL_SCANCODE_RCTRL) || (mod & KMOD_CTRL);
  auto hotkey = [&](bool is) {
    if (is) swallowed_.insert(scancode);
    return is;
  };
  if (hotkey(alt && (scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER))) {
    toggle_fullscreen();
  } else if (hotkey(alt && scancode == SDL_SCANCODE_PAUSE)) {
    paused_ = !paused_;
    show_title();
  } else if (hotkey(ctrl && scancode == SDL_SCANCODE_F11)) {
    change_speed(slower(speed_));
  } else if (hotkey(ctrl && scancode == SDL_SCANCODE_F12)) {
    change_speed(faster(speed_));
  } else if (hotkey(scancode == SDL_SCANCODE_F12)) {
    screenshot();
  } else {
    keys_down_.insert(scancode);
    update_keys();
  }
}

void WindowHost::key_up(SDL_Scancode scancode) {
  if (swallowed_.erase(scancode)) return;
  keys_down_.erase(scancode);
  update_keys();
}

void WindowHost::pad_added(int device_index) {
  SDL_GameController* controller = SDL_GameControllerOpen(device_index);
  if (!controller) return;
  const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
  if (!pads_.emplace(id, Pad{controller, {}}).second) SDL_GameControllerClose(controller);  // known already
}

// A controller unplugged lets go of what it held.
void WindowHost::pad_removed(SDL_JoystickID id) {
  const auto it = pads_.find(id);
  if (it == pads_.end()) return;
  SDL_GameControllerClose(it->second.controller);
  pads_.erase(it);
  update_keys();
}

void WindowHost::pad_event(SDL_JoystickID id, const SDL_Event& event) {
  const auto it = pads_.find(id);
  if (it == pads_.end()) return;
  PadState& state = it->second.state;
  if (event.type == SDL_CONTROLLERAXISMOTION) {
    const double value = std::max(event.caxis.value / 32767.0, -1.0);
    if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) state.stick_x = value;
    else if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) state.stick_y = value;
    else return;
  } else if (const auto button = pad_button(event.cbutton.button)) {
    state.buttons[int(*button)] = event.type == SDL_CONTROLLERBUTTONDOWN;
  } else {
    return;
  }
  update_keys();
}

// Losing the focus: the keys held and the controllers' controls go up (no
// event would say when they did).
void WindowHost::let_go_of_everything() {
  keys_down_.clear();
  swallowed_.clear();
  for (auto& [id, pad] : pads_) pad.state = {};
  update_keys();
}

// The PC keys that the host keys and controls hold now, against those
// already held: the difference waits for the next service point. While a
// demo plays, the keyboard is not the program's.
void WindowHost::update_keys() {
  if (demo_) return;
  std::vector<ScanKey> wanted;
  for (SDL_Scancode scancode : keys_down_)
    if (const auto key = scan_key_for(scancode)) wanted.push_back(*key);
  for (const auto& [id, pad] : pads_)
    for (ScanKey key : pad_keys(pad.state)) wanted.push_back(key);
  for (KeyChange change : key_changes(held_, wanted)) pending_.push_back(change);
}

void WindowHost::toggle_fullscreen() {
  const Uint32 to = fullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (SDL_SetWindowFullscreen(window_.get(), to) != 0)
    std::fprintf(stderr, "%s: %s\n", name_.c_str(), sdl_failure("toggle_fullscreen", "SDL_SetWindowFullscreen").c_str());
  render();
}

// The screen as shown now, into the current folder under the first free
// name of the form NAME-0001.png.
void WindowHost::screenshot() {
  if (!machine_) return;
  std::filesystem::path path;
  std::error_code ec;
  for (;; ++next_screenshot_) {
    char name[32];
    std::snprintf(name, sizeof name, "-%04d.png", next_screenshot_);
    path = name_ + name;
    if (!std::filesystem::exists(path, ec)) break;
  }
  ++next_screenshot_;
  if (const std::string error = write_png(path, machine_->screen()); !error.empty())
    std::fprintf(stderr, "%s: screenshot: %s\n", name_.c_str(), error.c_str());
  else
    std::fprintf(stderr, "%s: screenshot %s\n", name_.c_str(), path.c_str());
}

int run_window(const Options& options, const ProgramInfo& info, std::optional<KeyScript> demo, KeyRecorder* keys) {
  GifRecorder recorder;
  if (options.record) {
    if (const std::string error = recorder.start(*options.record); !error.empty()) {
      std::fprintf(stderr, "%s: record: %s\n", info.name.c_str(), error.c_str());
      return WindowHost::kOutputFailed;
    }
  }
  WindowHost::OpenFailure failure;
  const std::unique_ptr<WindowHost> host = WindowHost::open(options, info.name, failure);
  if (!host) {
    const char* name = info.name.c_str();
    if (failure.no_display)
      std::fprintf(stderr, "%s: no display to open a window on (%s); run headless instead, e.g. printf 'wait 500\\ndown Esc\\n' | %s --headless --keys -\n",
                   name, failure.message.c_str(), info.command.c_str());
    else
      std::fprintf(stderr, "%s: cannot open a window: %s\n", name, failure.message.c_str());
    return WindowHost::kOutputFailed;
  }
  if (options.record) host->record_into(&recorder);
  host->record_keys_into(keys);
  if (demo) host->play_first(std::move(*demo));
  int status = machine().run(info.program, host.get());
  if (const std::string e = recorder.finish(machine().clock.now()); !e.empty()) {
    std::fprintf(stderr, "%s: record: %s\n", info.name.c_str(), e.c_str());
    status = WindowHost::kOutputFailed;
  }
  return status;
}

}  // namespace pc::host
