// The window under SDL's dummy video driver, a session's frontend, fed
// through SDL's event queue: its hotkeys, live sessions recorded and
// replayed headless, game controllers through SDL's virtual joystick, and
// the signals that end it.
#include <png.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "fixture.h"
#include "graphics/graphics.h"
#include "keyboard/v256key.h"
#include "platform/dos.h"
#include "platform/host/capture.h"
#include "platform/host/key_names.h"
#include "platform/host/gif.h"
#include "platform/host/printable.h"
#include "platform/host/run.h"
#include "platform/host/speed_steps.h"
#include "platform/host/session.h"
#include "platform/host/stop_signals.h"
#include "platform/host/window.h"
#include "scene/maps.h"
#include "scene/mapwalk_program.h"

namespace {

using pc::host::Rect;

// The window under SDL's dummy video driver. The program below plays the
// user: it pushes events into SDL's queue, lets the machine run until the
// window host has taken them, and notes what the key-state flags say.
struct Step {
  const char* what;
  std::vector<SDL_Event> events;
  std::function<bool()> expect;  // runs inside the program, after the events
  std::function<void()> act{};   // runs before the events go into the queue
};

std::vector<Step>* steps;
std::vector<std::string>* failures;
pc::host::Window* the_window;
pc::host::Session* the_session;
bool program_finished;

SDL_Event key_event(Uint32 type, SDL_Scancode scancode, Uint8 repeat = 0) {
  SDL_Event e{};
  e.type = type;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat;
  e.key.keysym.scancode = scancode;
  e.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
  return e;
}
SDL_Event down(SDL_Scancode s, Uint8 repeat = 0) { return key_event(SDL_KEYDOWN, s, repeat); }
SDL_Event up(SDL_Scancode s) { return key_event(SDL_KEYUP, s); }
SDL_Event window_event(Uint8 what) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  return e;
}

// Runs the machine until the host has emptied SDL's queue, then 20 ms more
// for the keyboard's bytes to pass through the interrupt.
bool settle() {
  const pc::Nanoseconds give_up = pc::machine().clock.now() + 10'000'000'000;
  while (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    if (pc::machine().clock.now() > give_up) return false;
    (void)std::int16_t(ESC);  // a service point: time passes, the host looks at its events
  }
  pc::machine().idle_for(20'000'000);
  return true;
}

void key_program() {
  setvmode(0x13);
  fill_box(0, 0, 319, 199, 1);
  fill_box(10, 20, 100, 120, 2);
  dos::outportb(0x3C8, 1);
  for (std::uint8_t v : {10, 20, 30, 63, 0, 40}) dos::outportb(0x3C9, v);
  setkeyint();
  for (Step& step : *steps) {
    if (step.act) step.act();
    for (SDL_Event& e : step.events) SDL_PushEvent(&e);
    if (!settle()) failures->push_back(std::string(step.what) + ": the host never took the events");
    else if (!step.expect()) failures->push_back(step.what);
  }
  resetkeyint();
  setvmode(3);
  program_finished = true;
}

// Reads a PNG into 0xAARRGGBB pixels.
std::vector<std::uint32_t> read_png(const std::filesystem::path& path, int& width, int& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_BGRA;
  std::vector<std::uint32_t> pixels(image.width * image.height);
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  width = int(image.width);
  height = int(image.height);
  return pixels;
}

class WindowTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    dir_ = std::filesystem::temp_directory_path() / ("mapwalk-window-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    old_dir_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);  // where F12 puts its screenshots
  }
  void TearDown() override {
    std::filesystem::current_path(old_dir_);
    std::filesystem::remove_all(dir_);
    MachineTest::TearDown();
  }

  // Opens the window and runs key_program through `plan`; returns the status.
  int run(std::vector<Step> plan, pc::host::Options options = {}, pc::host::GifRecorder* recorder = nullptr) {
    options.speed_max = true;  // the steps wait on the host, not on the clock
    if (!open(options)) return -1;
    if (recorder) session_->record_frames(recorder);
    session_->record_keys(keys_into_);
    steps = &plan;
    failures = &failures_;
    program_finished = false;
    const int status = m.run(key_program, session_.get());
    for (const std::string& f : failures_) ADD_FAILURE() << f;
    return status;
  }

  // A new window and a live session in it, `demo` played first.
  bool open(const pc::host::Options& options, std::optional<pc::host::KeyScript> demo = {}, bool resume = false) {
    session_.reset();
    window_.reset();
    pc::host::Window::OpenFailure failure;
    window_ = pc::host::Window::open(options, "unit", failure);
    if (!window_) {
      ADD_FAILURE() << failure.message;
      return false;
    }
    session_ = std::make_unique<pc::host::Session>(pc::host::SessionSetup{
        .program = {.name = "unit", .program = MAPS::main, .pad = kMapwalkProgram.pad},  // the walk, its controller
        .frontend = window_.get(),
        .script = std::move(demo),
        .script_name = "demo.keys",
        .resume = resume,
        .speed = options.speed_max ? pc::host::kSpeedMax : options.speed,
        .write_shot = pc::host::write_shot_file});
    the_window = window_.get();
    the_session = session_.get();
    return true;
  }

  std::filesystem::path dir_, old_dir_;
  std::unique_ptr<pc::host::Window> window_;
  std::unique_ptr<pc::host::Session> session_;
  std::vector<std::string> failures_;
  pc::host::KeyRecorder* keys_into_ = nullptr;  // where the key events go
};

TEST_F(WindowTest, key_presses_through_sdl_reach_the_key_state_flags) {
  const std::vector<Step> plan = {
      {"grey Up sets UP", {down(SDL_SCANCODE_UP)}, [] { return UP == 1; }},
      {"its release clears UP", {up(SDL_SCANCODE_UP)}, [] { return UP == 0; }},
      {"a host repeat of a released key changes nothing", {down(SDL_SCANCODE_UP, 1)}, [] { return UP == 0; }},
      {"keypad 8 is Up's twin", {down(SDL_SCANCODE_KP_8)}, [] { return UP == 1; }},
      {"keypad 8 released", {up(SDL_SCANCODE_KP_8)}, [] { return UP == 0; }},
      {"right Ctrl is Ctrl", {down(SDL_SCANCODE_RCTRL)}, [] { return CTRL == 1; }},
      {"right Ctrl released", {up(SDL_SCANCODE_RCTRL)}, [] { return CTRL == 0; }},
      {"keypad Enter is Enter", {down(SDL_SCANCODE_KP_ENTER)}, [] { return RET == 1; }},
      {"keypad Enter released", {up(SDL_SCANCODE_KP_ENTER)}, [] { return RET == 0; }},
      {"two keys at once", {down(SDL_SCANCODE_LSHIFT), down(SDL_SCANCODE_HOME)},
       [] { return LSHIFT == 1 && HOME == 1; }},
      {"releasing one clears only its flag", {up(SDL_SCANCODE_LSHIFT)}, [] { return LSHIFT == 0 && HOME == 1; }},
      {"losing the focus releases what is held", {down(SDL_SCANCODE_LEFT), window_event(SDL_WINDOWEVENT_FOCUS_LOST)},
       [] { return LEFT == 0 && HOME == 0; }},
      {"the release that follows is harmless", {up(SDL_SCANCODE_LEFT), up(SDL_SCANCODE_HOME)},
       [] { return LEFT == 0 && HOME == 0; }},
  };
  EXPECT_EQ(run(plan), 0);
  EXPECT_TRUE(program_finished);
}

TEST_F(WindowTest, alt_enter_toggles_full_screen_and_the_program_never_sees_the_enter) {
  const std::vector<Step> plan = {
      {"Alt goes to the program", {down(SDL_SCANCODE_LALT)}, [] { return ALT == 1; }},
      {"Alt+Enter: full screen, no Enter", {down(SDL_SCANCODE_RETURN)},
       [] { return RET == 0 && the_window->fullscreen(); }},
      {"the Enter's release stays with the host", {up(SDL_SCANCODE_RETURN)}, [] { return RET == 0; }},
      {"Alt+Enter again: back to the window", {down(SDL_SCANCODE_RETURN), up(SDL_SCANCODE_RETURN)},
       [] { return RET == 0 && !the_window->fullscreen(); }},
      {"Alt released", {up(SDL_SCANCODE_LALT)}, [] { return ALT == 0; }},
      {"Enter alone is the program's", {down(SDL_SCANCODE_RETURN)}, [] { return RET == 1 && !the_window->fullscreen(); }},
      {"Enter released", {up(SDL_SCANCODE_RETURN)}, [] { return RET == 0; }},
  };
  EXPECT_EQ(run(plan), 0);
}

TEST_F(WindowTest, f12_writes_a_numbered_png_of_the_screen_each_time) {
  std::filesystem::path first = dir_ / "unit-0001.png", second = dir_ / "unit-0002.png", third = dir_ / "unit-0003.png";
  { std::FILE* taken = std::fopen(second.c_str(), "wb"); std::fclose(taken); }  // a name already used
  std::vector<std::uint32_t> expected(pc::kScreenBytes);
  const std::vector<Step> plan = {
      {"F12", {down(SDL_SCANCODE_F12), up(SDL_SCANCODE_F12)},
       [&] {
         pc::host::to_argb(pc::machine().screen(), std::span<std::uint32_t, pc::kScreenBytes>(expected.data(), pc::kScreenBytes));
         return std::filesystem::exists(first);
       }},
      {"F12 again", {down(SDL_SCANCODE_F12), up(SDL_SCANCODE_F12)}, [&] { return std::filesystem::exists(third); }},
  };
  testing::internal::CaptureStderr();
  EXPECT_EQ(run(plan), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "unit: screenshot unit-0001.png\nunit: screenshot unit-0003.png\n");
  EXPECT_EQ(std::filesystem::file_size(second), 0u);  // left alone
  int w = 0, h = 0;
  const std::vector<std::uint32_t> shot = read_png(first, w, h);
  ASSERT_EQ(w, 320);
  ASSERT_EQ(h, 200);
  EXPECT_EQ(shot, expected);
  EXPECT_EQ(shot[0], 0xFF285179u);              // register 1: (10, 20, 30)
  EXPECT_EQ(shot[320 * 20 + 10], 0xFFFF00A2u);  // register 2: (63, 0, 40)
}

TEST_F(WindowTest, alt_f12_writes_a_numbered_gif_of_the_last_seconds_and_the_program_sees_only_the_alt) {
  const std::filesystem::path taken = dir_ / "unit-clip-0001.gif", clip = dir_ / "unit-clip-0002.gif";
  { std::FILE* f = std::fopen(taken.c_str(), "wb"); std::fclose(f); }  // a name already used
  const std::vector<Step> plan = {
      {"Alt goes to the program", {down(SDL_SCANCODE_LALT)}, [] { return ALT == 1; }},
      {"Alt+F12: a clip", {down(SDL_SCANCODE_F12), up(SDL_SCANCODE_F12)}, [&] { return std::filesystem::exists(clip); }},
      {"Alt released", {up(SDL_SCANCODE_LALT)}, [] { return ALT == 0; }},
  };
  testing::internal::CaptureStderr();
  EXPECT_EQ(run(plan), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "unit: clip unit-clip-0002.gif\n");
  EXPECT_EQ(std::filesystem::file_size(taken), 0u);  // left alone
  std::ifstream in(clip, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(bytes.substr(0, 6), "GIF89a");
  EXPECT_EQ(bytes.back(), ';');  // the trailer: a whole GIF
}

TEST_F(WindowTest, closing_the_window_switches_the_machine_off_with_status_0_and_no_output) {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  const std::vector<Step> plan = {
      {"a key first", {down(SDL_SCANCODE_SPACE)}, [] { return SPACE == 1; }},
      {"the window closed", {quit}, [] { return false; }},
  };
  // What was recorded up to then is a whole GIF.
  pc::host::GifRecorder recorder;
  ASSERT_EQ(recorder.start(dir_ / "run.gif"), "");
  EXPECT_EQ(run(plan, {}, &recorder), 0);
  EXPECT_FALSE(program_finished);
  EXPECT_EQ(output, "");
  EXPECT_TRUE(failures_.empty());
  ASSERT_EQ(recorder.finish(m.clock.now()), "");
  EXPECT_GE(recorder.frames_written(), 2u);  // black, then the boxes
  std::ifstream gif(dir_ / "run.gif", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(gif)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.substr(0, 6), "GIF89a");
  EXPECT_EQ(bytes.back(), ';');  // the trailer: the file is complete
}

TEST_F(WindowTest, the_window_opens_at_a_whole_multiple_of_the_4_to_3_picture) {
  pc::host::Options options;
  options.scale = 2;
  const std::vector<Step> plan = {
      {"the size", {}, [] {
         int w = 0, h = 0;
         SDL_GetWindowSize(the_window->window(), &w, &h);
         const Rect r = the_window->picture_rect();
         return w == 640 && h == 480 && r == Rect{0, 0, 640, 480};
       }},
      {"resized wide, the picture keeps its shape", {}, [] {
         SDL_SetWindowSize(the_window->window(), 1000, 480);
         SDL_Event e = window_event(SDL_WINDOWEVENT_SIZE_CHANGED);
         SDL_PushEvent(&e);
         return settle() && the_window->picture_rect() == Rect{180, 0, 640, 480};
       }},
  };
  EXPECT_EQ(run(plan, options), 0);
  options.scale = 0;
  options.aspect = false;
  const std::vector<Step> square = {
      {"the dummy display's 1024 x 768 takes three times 320 x 200", {}, [] {
         int w = 0, h = 0;
         SDL_GetWindowSize(the_window->window(), &w, &h);
         return w == 960 && h == 600;
       }},
  };
  EXPECT_EQ(run(square, options), 0);
}

// The window's pixels as 0xAARRGGBB, through its renderer or from its
// surface, whichever it draws with; empty if they cannot be read.
std::vector<std::uint32_t> window_pixels(int& width, int& height) {
  SDL_Window* window = the_window->window();
  std::vector<std::uint32_t> pixels;
  if (SDL_Renderer* renderer = SDL_GetRenderer(window)) {
    if (SDL_GetRendererOutputSize(renderer, &width, &height) != 0) return {};
    pixels.resize(std::size_t(width) * std::size_t(height));
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), width * 4) != 0) return {};
    return pixels;
  }
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (!surface) return {};
  width = surface->w;
  height = surface->h;
  pixels.resize(std::size_t(width) * std::size_t(height));
  if (SDL_ConvertPixels(width, height, surface->format->format, surface->pixels, surface->pitch,
                        SDL_PIXELFORMAT_ARGB8888, pixels.data(), width * 4) != 0)
    return {};
  return pixels;
}

// The window as SDL's software renderer draws the screen into it: black,
// and in the letterbox the screen enlarged by whole factors with nearest,
// then stretched by SDL's linear filter to the letterbox's size.
std::vector<std::uint32_t> window_of(const std::vector<std::uint32_t>& screen, int width, int height) {
  const Rect box = the_window->picture_rect();
  const pc::host::Size up = pc::host::upscale_size({box.width, box.height}, {});
  const int kx = up.width / 320, ky = up.height / 200;
  std::vector<std::uint32_t> big(std::size_t(up.width) * std::size_t(up.height));
  for (int y = 0; y < up.height; ++y)
    for (int x = 0; x < up.width; ++x) big[std::size_t(y) * up.width + x] = screen[std::size_t(320 * (y / ky) + x / kx)];
  std::vector<std::uint32_t> window(std::size_t(width) * std::size_t(height), 0xFF000000u);
  SDL_Surface* from =
      SDL_CreateRGBSurfaceWithFormatFrom(big.data(), up.width, up.height, 32, up.width * 4, SDL_PIXELFORMAT_ARGB8888);
  SDL_Surface* to =
      SDL_CreateRGBSurfaceWithFormatFrom(window.data(), width, height, 32, width * 4, SDL_PIXELFORMAT_ARGB8888);
  SDL_Rect into{box.x, box.y, box.width, box.height};
  if (!from || !to || SDL_SoftStretchLinear(from, nullptr, to, &into) != 0) window.clear();
  SDL_FreeSurface(from);
  SDL_FreeSurface(to);
  return window;
}

// Whether the window shows the screen as the machine has it now (at twice
// the size with square pixels, each screen pixel a 2 x 2 block). Gives the
// window two seconds of host time, a frame at a time, to present.
bool window_shows_the_screen() {
  std::vector<std::uint32_t> screen(pc::kScreenBytes);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  do {
    pc::machine().idle_for(15'000'000);
    pc::host::to_argb(pc::machine().screen(),
                      std::span<std::uint32_t, pc::kScreenBytes>(screen.data(), pc::kScreenBytes));
    int width = 0, height = 0;
    const std::vector<std::uint32_t> shown = window_pixels(width, height);
    if (shown.empty()) return false;
    if (shown == window_of(screen, width, height)) return true;
  } while (std::chrono::steady_clock::now() < give_up);
  return false;
}

// The changes below, each shown in part, in windows of whole and broken
// factors, resized, through the renderer and on the window's surface.
TEST_F(WindowTest, the_window_shows_every_change_of_the_screen_it_converts_only_in_part) {
  struct Case {
    const char* what;
    int scale;
    bool aspect;
    const char* surface_hint;  // MAPWALK_WINDOW_SURFACE
    bool on_surface;
  };
  const Case cases[] = {
      {"twice the size, square pixels, renderer", 2, false, "0", false},
      {"twice the size, square pixels, surface", 2, false, nullptr, true},
      {"4:3 at 640 x 480, renderer", 2, true, "0", false},
      {"4:3 at 640 x 480, surface", 2, true, nullptr, true},
      {"4:3 at 960 x 720, surface", 3, true, "1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    session_.reset();
    window_.reset();  // SDL_Quit, which forgets the hints
    SDL_SetHint("MAPWALK_WINDOW_SURFACE", c.surface_hint);
    pc::host::Options options;
    options.scale = c.scale;
    options.aspect = c.aspect;
    const std::vector<Step> plan = {
        {"the way chosen", {}, [&] { return the_window->picture_on_surface() == c.on_surface; }},
        {"the first picture", {}, window_shows_the_screen},
        {"a small box", {}, [] {
           fill_box(200, 150, 210, 160, 3);
           return window_shows_the_screen();
         }},
        {"two boxes far apart", {}, [] {
           fill_box(5, 5, 6, 6, 4);
           fill_box(300, 190, 319, 199, 2);
           return window_shows_the_screen();
         }},
        {"one pixel at each corner", {}, [] {
           for (int x : {0, 319})
             for (int y : {0, 199}) fill_box(x, y, x, y, 2);
           return window_shows_the_screen();
         }},
        {"a colour changed", {}, [] {
           dos::outportb(0x3C8, 3);
           for (std::uint8_t v : {63, 63, 0}) dos::outportb(0x3C9, v);
           return window_shows_the_screen();
         }},
        {"the picture off", {}, [] {
           monitor_onoff(1);
           return window_shows_the_screen();
         }},
        {"drawn while off, then on", {}, [] {
           fill_box(100, 100, 140, 120, 3);
           monitor_onoff(0);
           return window_shows_the_screen();
         }},
        {"resized to a fraction and a bar, then a box", {}, [] {
           SDL_SetWindowSize(the_window->window(), 1000, 700);
           SDL_Event e = window_event(SDL_WINDOWEVENT_SIZE_CHANGED);
           SDL_PushEvent(&e);
           if (!settle()) return false;
           fill_box(150, 40, 171, 77, 4);
           return window_shows_the_screen();
         }},
    };
    EXPECT_EQ(run(plan, options), 0);
  }
}

TEST(WindowOpen, without_a_display_it_fails_and_says_there_is_none) {
  // SDL falls back to its offscreen driver where there is no display; that
  // counts only when SDL_VIDEODRIVER asks for it.
  unsetenv("SDL_VIDEODRIVER");
  const char* display = std::getenv("DISPLAY");
  const std::string saved = display ? display : "";
  unsetenv("DISPLAY");
  pc::host::Window::OpenFailure failure;
  auto host = pc::host::Window::open({}, "unit", failure);
  if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
  if (host) GTEST_SKIP() << "this machine has a display without X (Wayland or a console)";
  EXPECT_TRUE(failure.no_display);
  EXPECT_NE(failure.message.find("create_window: "), std::string::npos) << failure.message;
}

// Keys that the window can send, grey and plain, to see which are down.
constexpr pc::ScanKey kUp{0x48, true}, kDown{0x50, true}, kLeft{0x4B, true}, kRight{0x4D, true};
constexpr pc::ScanKey kLShift{0x2A, false}, kRShift{0x36, false}, kTab{0x0F, false}, kEsc{0x01, false};
constexpr pc::ScanKey kF11{0x57, false}, kF12{0x58, false};

// The keys of `candidates` that the emulated keyboard holds, in their order.
std::vector<pc::ScanKey> keys_down(std::initializer_list<pc::ScanKey> candidates) {
  std::vector<pc::ScanKey> down;
  for (pc::ScanKey k : candidates)
    if (pc::machine().keyboard.is_down(k)) down.push_back(k);
  return down;
}

TEST_F(WindowTest, ctrl_f11_and_ctrl_f12_halve_and_double_the_speed_and_the_title_says_so) {
  auto title_says = [](const std::string& speed) {
    return std::string(SDL_GetWindowTitle(the_window->window())) == "unit - speed " + speed;
  };
  auto no_function_keys = [] { return keys_down({kF11, kF12, {0x57, true}, {0x58, true}}).empty(); };
  const std::vector<Step> plan = {
      {"the title is the name", {}, [] { return std::string(SDL_GetWindowTitle(the_window->window())) == "unit"; }},
      {"Ctrl goes to the program", {down(SDL_SCANCODE_LCTRL)}, [] { return CTRL == 1; }},
      {"Ctrl+F11 from max: 16", {down(SDL_SCANCODE_F11), up(SDL_SCANCODE_F11)},
       [&] { return the_session->speed() == 16 && title_says("16") && no_function_keys(); }},
      {"Ctrl+F11 again: 8", {down(SDL_SCANCODE_F11), up(SDL_SCANCODE_F11)},
       [&] { return the_session->speed() == 8 && the_session->real_time_speed() == 8 && title_says("8"); }},
      {"Ctrl+F12: 16", {down(SDL_SCANCODE_F12), up(SDL_SCANCODE_F12)},
       [&] { return the_session->speed() == 16 && title_says("16") && no_function_keys(); }},
      {"Ctrl+F12: max", {down(SDL_SCANCODE_F12), up(SDL_SCANCODE_F12)},
       [&] { return the_session->speed() == 0 && the_session->real_time_speed() == 0 && title_says("max"); }},
      {"right Ctrl works as well", {down(SDL_SCANCODE_RCTRL), up(SDL_SCANCODE_LCTRL), down(SDL_SCANCODE_F11)},
       [&] { return the_session->speed() == 16 && no_function_keys(); }},
      {"Ctrl released; the F11 release stays with the host", {up(SDL_SCANCODE_F11), up(SDL_SCANCODE_RCTRL)},
       [] { return CTRL == 0; }},
      {"F11 alone is the program's", {down(SDL_SCANCODE_F11)},
       [] { return the_session->speed() == 16 && keys_down({kF11}).size() == 1; }},
      {"F11 released", {up(SDL_SCANCODE_F11)}, [] { return keys_down({kF11}).empty(); }},
  };
  testing::internal::CaptureStderr();
  EXPECT_EQ(run(plan), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // no screenshot from Ctrl+F12
  EXPECT_FALSE(std::filesystem::exists(dir_ / "unit-0001.png"));
}

// A virtual game controller, plugged in and out as the steps say. SDL sends
// what changes on its next look at the joysticks; the steps look at once.
struct VirtualPad {
  int index = -1;
  SDL_Joystick* joystick = nullptr;

  void plug_in() {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    index = SDL_JoystickAttachVirtualEx(&desc);
    joystick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
    SDL_PumpEvents();
  }
  void unplug() {
    SDL_JoystickClose(joystick);
    SDL_JoystickDetachVirtual(index);
    joystick = nullptr;
    SDL_PumpEvents();
  }
  void button(SDL_GameControllerButton b, bool down) {
    SDL_JoystickSetVirtualButton(joystick, b, down);
    SDL_PumpEvents();
  }
  void stick(Sint16 x, Sint16 y) {
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, x);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, y);
    SDL_PumpEvents();
  }
};

TEST_F(WindowTest, a_game_controller_sends_the_scan_codes_of_the_keys_and_lets_go_when_unplugged) {
  // Under the dummy driver the window never has the focus; controllers talk
  // to a window without it only when SDL is told so.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  VirtualPad pad;
  using B = SDL_GameControllerButton;
  struct PadStep {
    const char* what;
    std::function<void()> act;
    std::vector<pc::ScanKey> held;
  };
  const PadStep table[] = {
      {"plugged in", [&] { pad.plug_in(); }, {}},
      {"d-pad up", [&] { pad.button(SDL_CONTROLLER_BUTTON_DPAD_UP, true); }, {kUp}},
      {"d-pad up and left: two keys", [&] { pad.button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true); }, {kUp, kLeft}},
      {"d-pad up released", [&] { pad.button(SDL_CONTROLLER_BUTTON_DPAD_UP, false); }, {kLeft}},
      {"d-pad released", [&] { pad.button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false); }, {}},
      {"stick a little right: within the dead zone", [&] { pad.stick(6000, 0); }, {}},
      {"stick right", [&] { pad.stick(16000, 0); }, {kRight}},
      {"stick down-right", [&] { pad.stick(16000, 16000); }, {kDown, kRight}},
      {"stick right, a little down", [&] { pad.stick(30000, 9000); }, {kRight}},
      {"stick fully up (its axes come one after the other: first down alone)", [&] { pad.stick(0, -32768); }, {kUp}},
      {"stick back in the middle", [&] { pad.stick(-500, 300); }, {}},
      {"left shoulder: left Shift", [&] { pad.button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true); }, {kLShift}},
      {"right shoulder: right Shift", [&] { pad.button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true); }, {kLShift, kRShift}},
      {"shoulders released", [&] {
         pad.button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, false);
         pad.button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, false);
       }, {}},
      {"west: Tab", [&] { pad.button(SDL_CONTROLLER_BUTTON_X, true); }, {kTab}},
      {"west released", [&] { pad.button(SDL_CONTROLLER_BUTTON_X, false); }, {}},
      {"south, east, north, start: nothing", [&] {
         for (B b : {SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_Y, SDL_CONTROLLER_BUTTON_START})
           pad.button(b, true);
       }, {}},
      {"back: Esc", [&] { pad.button(SDL_CONTROLLER_BUTTON_BACK, true); }, {kEsc}},
      {"back released", [&] { pad.button(SDL_CONTROLLER_BUTTON_BACK, false); }, {}},
      {"stick left and d-pad left: one key", [&] {
         pad.stick(-32768, 0);
         pad.button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
       }, {kLeft}},
      {"d-pad left released, the stick still holds it", [&] { pad.button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false); }, {kLeft}},
      {"unplugged with left held: let go", [&] { pad.unplug(); }, {}},
      {"plugged in again", [&] { pad.plug_in(); }, {}},
      {"d-pad down", [&] { pad.button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true); }, {kDown}},
      {"unplugged with down held", [&] { pad.unplug(); }, {}},
  };
  std::vector<Step> plan;
  for (const PadStep& p : table)
    plan.push_back({p.what, {},
                    [held = p.held] {
                      return keys_down({kUp, kDown, kLeft, kRight, kLShift, kRShift, kTab, kEsc}) == held &&
                             keys_down({{0x48, false}, {0x50, false}, {0x4B, false}, {0x4D, false}}).empty();
                    },
                    p.act});
  // What the keyboard was handed, as --record-keys sees it.
  pc::host::KeyRecorder keys;
  ASSERT_EQ(keys.start(dir_ / "pad.keys", "#"), "");
  keys_into_ = &keys;
  EXPECT_EQ(run(plan), 0);
  std::string recorded;
  for (const pc::host::KeyEvent& e : keys.events())
    recorded += std::string(e.down ? "+" : "-") + pc::host::key_name(e.key) + " ";
  EXPECT_EQ(recorded,
            "+Up +Left -Up -Left +Right +Down -Down -Right +Down -Down +Up -Up +LShift +RShift -LShift -RShift +Tab -Tab "
            "+Esc -Esc +Left -Left +Down -Down ");
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, nullptr);
}

// A live session of the walk itself, the program run in the window: at each
// planned emulated time the plan's events go into SDL's queue, where the
// window host finds them when it next looks, at a time of its own between
// two milliseconds.
struct Planned {
  double at_ms;
  std::vector<SDL_Event> events;
  std::function<void()> then{};  // after the events are in the queue
};

class SessionDriver : public pc::Host {
 public:
  SessionDriver(pc::host::Session& window, std::vector<Planned> plan) : window_(window), plan_(std::move(plan)) {}

  void present(const pc::Screen& screen, std::uint64_t frame) override { window_.present(screen, frame); }
  pc::Nanoseconds service(pc::Machine& machine, pc::Nanoseconds now) override {
    calls.push_back({now, window_.host_clock()});
    for (; next_ < plan_.size() && at(next_) <= now; ++next_) {
      for (SDL_Event& e : plan_[next_].events) SDL_PushEvent(&e);
      if (plan_[next_].then) plan_[next_].then();
    }
    const pc::Nanoseconds due = window_.service(machine, now);
    return next_ < plan_.size() ? std::min(due, at(next_)) : due;
  }
  double real_time_speed() const override { return window_.real_time_speed(); }
  pc::Nanoseconds host_clock() const override { return window_.host_clock(); }
  void wait(pc::Nanoseconds duration) override { window_.wait(duration); }

  struct Call {
    pc::Nanoseconds emulated, host;
  };
  std::vector<Call> calls;  // every service, on both clocks

 private:
  pc::Nanoseconds at(std::size_t i) const { return pc::Nanoseconds(plan_[i].at_ms * 1e6); }
  pc::host::Session& window_;
  std::vector<Planned> plan_;
  std::size_t next_ = 0;
};

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A walk with every kind of key: down, right, the brightness keys, a
// diagonal, Esc. The keys go down and up between milliseconds.
std::vector<Planned> walk_plan() {
  return {
      {700.25, {down(SDL_SCANCODE_DOWN)}},
      {1300.5, {up(SDL_SCANCODE_DOWN), down(SDL_SCANCODE_RIGHT)}},
      {1750.75, {up(SDL_SCANCODE_RIGHT)}},
      {1900.125, {down(SDL_SCANCODE_LSHIFT)}},
      {1950.5, {up(SDL_SCANCODE_LSHIFT)}},
      {2200.3, {down(SDL_SCANCODE_RSHIFT)}},
      {2260.7, {up(SDL_SCANCODE_RSHIFT)}},
      {2500.1, {down(SDL_SCANCODE_TAB)}},
      {2530.9, {up(SDL_SCANCODE_TAB)}},
      {2900.45, {down(SDL_SCANCODE_KP_3)}},
      {3400.55, {up(SDL_SCANCODE_KP_3)}},
      {3800.65, {down(SDL_SCANCODE_ESCAPE)}},
      // The program ends about 100 ms after Esc goes down; the window looks at
      // its events once a millisecond of its own time, which a machine racing
      // to catch up with the host clock (a loaded computer) can take many
      // emulated milliseconds to reach.
      {3815.35, {up(SDL_SCANCODE_ESCAPE)}},
  };
}

class WindowSession : public WindowTest {
 protected:
  struct Run {
    int status = -1;
    std::string output, gif;
    pc::Nanoseconds end = 0;
  };

  // The walk in the window at `speed`, recorded with --record and
  // --record-keys into live.gif and live.keys.
  Run live(std::vector<Planned> plan, std::optional<pc::host::KeyScript> demo = {}, double speed = 8,
           bool resume = false) {
    pc::host::Options options;
    options.speed = speed;
    if (!open(options, std::move(demo), resume)) return {};
    pc::host::GifRecorder gif;
    EXPECT_EQ(gif.start(dir_ / "live.gif"), "");
    pc::host::KeyRecorder keys;
    EXPECT_EQ(keys.start(dir_ / "live.keys", "# unit"), "");
    session_->record_frames(&gif);
    session_->record_keys(&keys);
    plan.push_back({20'000, {quit_event()}});  // a session that went wrong ends all the same
    driver_ = std::make_unique<SessionDriver>(*session_, std::move(plan));
    const pc::host::StopSignals signals;
    Run r;
    r.status = run_program(driver_.get());
    r.end = m.clock.now();
    EXPECT_EQ(gif.finish(r.end), "");
    EXPECT_EQ(keys.finish(r.end, m.switched_off()), "");
    r.output = output;
    r.gif = file_bytes(dir_ / "live.gif");
    events_ = keys.events();
    return r;
  }

  // The recorded script run headless, recorded into replay.gif.
  Run replay() {
    std::ifstream in(dir_ / "live.keys");
    auto parsed = pc::host::parse_key_script(in);
    EXPECT_EQ(parsed.error, "");
    pc::host::Session host(std::move(parsed.script), "unit");
    pc::host::GifRecorder gif;
    EXPECT_EQ(gif.start(dir_ / "replay.gif"), "");
    host.on_frame = [&](const pc::Screen& screen, std::uint64_t frame) { gif.add(screen, pc::frame_start(frame)); };
    Run r;
    r.status = run_program(&host);
    r.end = m.clock.now();
    EXPECT_EQ(gif.finish(r.end), "");
    r.output = output;
    r.gif = file_bytes(dir_ / "replay.gif");
    return r;
  }

  int run_program(pc::Host* host) {
    output.clear();
    m.files.set_current_directory(std::filesystem::path(MAPWALK_BINARY_DIR) / "data");
    return m.run(MAPS::main, host);
  }

  static SDL_Event quit_event() {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    return quit;
  }

  // The two runs showed the same frames at the same emulated times, and the
  // live one ended with `output`.
  static void expect_same(const Run& live, const Run& replay,
                          const std::string& output = "Programmed by : Mirel Wunako (Trelk)") {
    EXPECT_EQ(live.status, 0);
    EXPECT_EQ(live.output, output);
    EXPECT_EQ(replay.status, live.status);
    EXPECT_EQ(replay.output, live.output);
    EXPECT_EQ(replay.end, live.end);
    EXPECT_GT(live.gif.size(), 10000u);
    EXPECT_EQ(live.gif.size(), replay.gif.size());
    EXPECT_TRUE(live.gif == replay.gif) << "the GIFs differ";
  }

  std::unique_ptr<SessionDriver> driver_;
  std::vector<pc::host::KeyEvent> events_;
};

TEST_F(WindowSession, a_live_session_replays_headless_to_the_same_gif_byte_for_byte) {
  const Run l = live(walk_plan());
  const Run r = replay();
  expect_same(l, r);
  // Every key went down and up, each between two milliseconds.
  EXPECT_EQ(events_.size(), 14u);
  int between = 0;
  for (const pc::host::KeyEvent& e : events_) between += e.at % 1'000'000 != 0;
  EXPECT_GE(between, 12);
  std::istringstream script(file_bytes(dir_ / "live.keys"));
  int fractions = 0;
  for (std::string line; std::getline(script, line);) fractions += line.rfind("wait ", 0) == 0 && line.find('.') != std::string::npos;
  EXPECT_GE(fractions, 12) << file_bytes(dir_ / "live.keys");
}

// Alt+Pause, and Alt+Pause again 300 ms later from SDL's timer thread, where
// the window's title is read meanwhile.
std::string title_while_paused;
Uint32 unpause(Uint32, void*) {
  title_while_paused = SDL_GetWindowTitle(the_window->window());
  for (SDL_Event e : {down(SDL_SCANCODE_LALT), down(SDL_SCANCODE_PAUSE), up(SDL_SCANCODE_PAUSE), up(SDL_SCANCODE_LALT)})
    SDL_PushEvent(&e);
  return 0;
}

TEST_F(WindowSession, pause_stops_the_clock_and_leaves_no_gap_in_the_recording) {
  std::vector<Planned> plan = walk_plan();
  plan.insert(plan.begin() + 2, {1500.2,
                                 {down(SDL_SCANCODE_LALT), down(SDL_SCANCODE_PAUSE), up(SDL_SCANCODE_PAUSE),
                                  up(SDL_SCANCODE_LALT)},
                                 [] { SDL_AddTimer(300, unpause, nullptr); }});
  title_while_paused.clear();
  const Run l = live(plan);
  EXPECT_EQ(title_while_paused.rfind("unit - paused - frame ", 0), 0u) << title_while_paused;
  EXPECT_EQ(SDL_GetWindowTitle(the_window->window()), std::string("unit"));
  // The longest stretch between two looks of the host, on the host's clock,
  // passed with the emulated clock standing still.
  SessionDriver::Call before{}, after{};
  for (std::size_t i = 1; i < driver_->calls.size(); ++i)
    if (driver_->calls[i].host - driver_->calls[i - 1].host > after.host - before.host) {
      before = driver_->calls[i - 1];
      after = driver_->calls[i];
    }
  EXPECT_GE(after.host - before.host, 250'000'000u);  // SDL's timer counts whole milliseconds
  EXPECT_LT(after.emulated - before.emulated, 20'000'000u) << "the clock went on while paused";
  EXPECT_GT(before.emulated, 1'500'000'000u);
  // The replay, which has no pause, shows the same frames at the same times.
  expect_same(l, replay());
  for (const pc::host::KeyEvent& e : events_) EXPECT_NE(e.key, (pc::ScanKey{0x45, false})) << "Pause reached the program";
}

// Paused, Ctrl+F10 twice from SDL's timer thread, each once the title
// shows the frame before it, then Alt+Pause: each advance is one frame, and
// the session replays as if there had been no pause.
std::vector<std::string> titles_while_advancing;
Uint32 advance_step(Uint32, void*) {
  const std::string title = SDL_GetWindowTitle(the_window->window());
  if (title.rfind("unit - paused - frame ", 0) != 0) return 5;                 // not paused yet
  if (!titles_while_advancing.empty() && title == titles_while_advancing.back()) return 5;  // not advanced yet
  titles_while_advancing.push_back(title);
  if (titles_while_advancing.size() == 3) {
    for (SDL_Event e : {down(SDL_SCANCODE_LALT), down(SDL_SCANCODE_PAUSE), up(SDL_SCANCODE_PAUSE), up(SDL_SCANCODE_LALT)})
      SDL_PushEvent(&e);
    return 0;
  }
  for (SDL_Event e : {down(SDL_SCANCODE_LCTRL), down(SDL_SCANCODE_F10), up(SDL_SCANCODE_F10), up(SDL_SCANCODE_LCTRL)})
    SDL_PushEvent(&e);
  return 5;
}

TEST_F(WindowSession, ctrl_f10_while_paused_advances_one_frame_and_the_title_counts_it) {
  std::vector<Planned> plan = walk_plan();
  plan.insert(plan.begin() + 1, {1000.3,  // while Down is held
                                 {down(SDL_SCANCODE_LALT), down(SDL_SCANCODE_PAUSE), up(SDL_SCANCODE_PAUSE),
                                  up(SDL_SCANCODE_LALT)},
                                 [] { SDL_AddTimer(40, advance_step, nullptr); }});
  titles_while_advancing.clear();
  const Run l = live(plan);
  ASSERT_EQ(titles_while_advancing.size(), 3u);
  std::vector<long> frames;
  for (const std::string& title : titles_while_advancing) {
    ASSERT_EQ(title.rfind("unit - paused - frame ", 0), 0u) << title;
    frames.push_back(std::stol(title.substr(22)));
  }
  EXPECT_GE(frames[0], long(pc::frame_at(1'000'300'000)));  // paused at the window's next look
  EXPECT_EQ(frames[1], frames[0] + 1);
  EXPECT_EQ(frames[2], frames[0] + 2);
  // Ctrl went down and up twice for the advances; nothing else of them reached the PC.
  for (const pc::host::KeyEvent& e : events_) EXPECT_NE(e.key, (pc::ScanKey{0x44, false})) << "F10 reached the program";
  expect_same(l, replay());
}

TEST_F(WindowSession, a_demo_plays_then_the_keyboard_takes_over_and_the_session_replays) {
  std::istringstream demo_text("wait 600\npress Down 500.5\nwait 100\ndown Right\nwait 400\n");
  auto demo = pc::host::parse_key_script(demo_text);
  ASSERT_EQ(demo.error, "");
  const std::vector<Planned> plan = {
      {300, {down(SDL_SCANCODE_LEFT)}},  // during the demo: not the program's
      {900, {up(SDL_SCANCODE_LEFT)}},
      {1800.5, {down(SDL_SCANCODE_UP)}},
      {2300.25, {up(SDL_SCANCODE_UP)}},
      {2400.5, {down(SDL_SCANCODE_RIGHT)}},  // Right, which the demo left down, pressed and let go
      {2450.5, {up(SDL_SCANCODE_RIGHT)}},
      {2600.75, {down(SDL_SCANCODE_ESCAPE), up(SDL_SCANCODE_ESCAPE)}},  // a tap within one look
  };
  const Run l = live(plan, std::move(demo.script));
  // The demo's keys at the demo's times (at the first service point at or
  // after each), then the live keys: Right, held since the demo, goes up
  // when it is let go.
  ASSERT_EQ(events_.size(), 8u);
  const std::pair<bool, pc::ScanKey> expected[] = {{true, kDown}, {false, kDown}, {true, kRight}, {true, kUp},
                                                   {false, kUp},  {false, kRight}, {true, kEsc},  {false, kEsc}};
  for (std::size_t i = 0; i < events_.size(); ++i) {
    EXPECT_EQ(events_[i].down, expected[i].first) << i;
    EXPECT_EQ(events_[i].key, expected[i].second) << i;
  }
  EXPECT_GE(events_[0].at, 600'000'000u);
  EXPECT_LT(events_[0].at, 601'000'000u);
  EXPECT_GE(events_[1].at, 1'100'500'000u);
  EXPECT_GE(events_[2].at, 1'200'500'000u);
  EXPECT_GE(events_[5].at, 2'450'500'000u);
  EXPECT_GT(events_[7].at, events_[6].at) << "the tap is a press of its own";
  expect_same(l, replay());
}

// A session closed in the window, resumed with --resume (run in virtual
// time to where it was switched off), walked on and recorded: the new
// recording replays from power-on to the same GIF as the live run showed.
TEST_F(WindowSession, a_resumed_session_walked_on_replays_from_power_on_to_the_same_gif) {
  std::vector<Planned> first;
  for (const Planned& p : walk_plan())
    if (p.at_ms < 1800) first.push_back(p);  // Down, then Right
  first.push_back({1850.5, {quit_event()}});
  live(first, {}, 2);  // slow enough that Right's release is seen before the close
  std::ifstream saved(dir_ / "live.keys");
  auto parsed = pc::host::parse_key_script(saved);
  ASSERT_EQ(parsed.error, "");
  ASSERT_EQ(parsed.script.events.back().kind, pc::host::ScriptEvent::Kind::off);
  const pc::Nanoseconds closed_at = parsed.script.end;

  std::vector<Planned> more;
  for (const Planned& p : walk_plan())
    if (p.at_ms >= 1800) more.push_back(p);  // the brightness keys, a diagonal, Esc
  const Run l = live(more, std::move(parsed.script), 8, true);
  // The resumed part's key events, then the new ones, all in the new recording.
  const auto resumed = std::count_if(events_.begin(), events_.end(), [&](const auto& e) { return e.at < closed_at; });
  EXPECT_EQ(resumed, 4) << "Down and Right, each down and up";
  EXPECT_GT(events_.size(), 4u);
  expect_same(l, replay());
}

// A resumed session closed before it went live, and a demo that a SIGTERM
// ended while it played, with --record-keys into the very script they play:
// nothing was added to it, and it stays as it was, with one line.
TEST_F(WindowSession, closed_while_a_resume_or_a_demo_plays_the_script_recorded_into_stays_as_it_was) {
  const std::string saved = "# unit 0.1.0, --data data: no files\nwait 600\ndown Down\nwait 400\nup Down\nwait 4000\n"
                            "check 00000000\nwait 5000\noff\n";
  for (const bool resume : {true, false}) {
    SCOPED_TRACE(resume ? "resume, closed" : "demo, SIGTERM");
    const std::filesystem::path file = dir_ / "saved.keys";
    std::ofstream(file, std::ios::binary) << saved;
    std::istringstream text(saved);
    auto parsed = pc::host::parse_key_script(text);
    ASSERT_EQ(parsed.error, "");
    pc::host::Options options;
    options.speed_max = true;
    ASSERT_TRUE(open(options, std::move(parsed.script), resume));
    pc::host::KeyRecorder keys;
    ASSERT_EQ(keys.start(file, "# unit"), "");
    session_->record_keys(&keys);
    session_->call_at(1'500'000'000, [&, resume] {
      if (resume) session_->close();
      else std::raise(SIGTERM);
    });
    const pc::host::StopSignals signals;
    m.files.set_current_directory(std::filesystem::path(MAPWALK_BINARY_DIR) / "data");
    testing::internal::CaptureStderr();
    const int status = session_->run();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0);
    EXPECT_LT(m.clock.now(), 2'000'000'000u) << "the run was not ended where it was asked to";
    EXPECT_EQ(file_bytes(file), saved);
    EXPECT_EQ(said, "unit: record-keys: the run ended before the session went live; " + pc::host::printable(file.string()) +
                        " is left as it was\n");
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
      EXPECT_NE(entry.path().filename().string().rfind(".part-", 0), 0u) << "a temporary was left";
  }
}

// Ctrl+F9 held for a moment, from SDL's timer thread: the title says so
// while it is held.
std::string title_while_rewinding;
Uint32 let_go_of_rewind(Uint32, void*) {
  title_while_rewinding = SDL_GetWindowTitle(the_window->window());
  for (SDL_Event e : {up(SDL_SCANCODE_F9), up(SDL_SCANCODE_LCTRL)}) SDL_PushEvent(&e);
  return 0;
}

// Two rewinds and two frame advances in a live walk: the key script
// recorded is the way finally taken, and its headless replay is the GIF
// that the window recorded, byte for byte.
TEST_F(WindowSession, rewinds_and_frame_advances_record_the_way_taken_and_replay_to_the_gif_shown) {
  pc::host::Options options;
  options.speed = 8;
  ASSERT_TRUE(open(options));
  pc::host::GifRecorder gif;
  pc::host::KeyRecorder keys;
  ASSERT_EQ(gif.start(dir_ / "live.gif"), "");
  ASSERT_EQ(keys.start(dir_ / "live.keys", "# unit"), "");
  session_->record_frames(&gif);
  session_->record_keys(&keys);
  auto at = [&](double ms, std::initializer_list<SDL_Event> events, std::function<void()> then = {}) {
    session_->call_at(pc::Nanoseconds(ms * 1e6), [events = std::vector<SDL_Event>(events), then] {
      for (SDL_Event e : events) SDL_PushEvent(&e);
      if (then) then();
    });
  };
  auto rewind = [] { SDL_AddTimer(150, let_go_of_rewind, nullptr); };
  at(700.25, {down(SDL_SCANCODE_DOWN)});
  at(1300.5, {up(SDL_SCANCODE_DOWN), down(SDL_SCANCODE_RIGHT)});
  at(1750.75, {up(SDL_SCANCODE_RIGHT)});
  at(1900.5, {down(SDL_SCANCODE_LCTRL), down(SDL_SCANCODE_F9)}, rewind);
  at(2300.5, {down(SDL_SCANCODE_LALT), down(SDL_SCANCODE_PAUSE), up(SDL_SCANCODE_PAUSE), up(SDL_SCANCODE_LALT)},
     [] { SDL_AddTimer(40, advance_step, nullptr); });
  at(2500.5, {down(SDL_SCANCODE_END)});
  at(2900.5, {down(SDL_SCANCODE_LCTRL), down(SDL_SCANCODE_F9)}, rewind);  // End still held
  at(3300.5, {up(SDL_SCANCODE_END)});
  at(3600.5, {down(SDL_SCANCODE_ESCAPE)});
  at(3650.5, {up(SDL_SCANCODE_ESCAPE)});
  at(20'000, {quit_event()});  // a session that went wrong ends all the same
  titles_while_advancing.clear();
  title_while_rewinding.clear();
  output.clear();
  m.files.set_current_directory(std::filesystem::path(MAPWALK_BINARY_DIR) / "data");
  Run l;
  {
    const pc::host::StopSignals signals;
    l.status = session_->run();
  }
  l.end = m.clock.now();
  l.output = output;
  l.gif = file_bytes(dir_ / "live.gif");
  EXPECT_EQ(title_while_rewinding, "unit - rewinding");
  EXPECT_EQ(titles_while_advancing.size(), 3u);
  // The way taken, in the order of the clock: Right, held where the first
  // rewind went back to and not on the host, let go there (a step goes back
  // a quarter of a second); End, held on the host all through the second,
  // held on after it until let go; then Esc.
  const std::vector<pc::host::KeyEvent>& taken = keys.events();
  for (std::size_t i = 1; i < taken.size(); ++i) EXPECT_GE(taken[i].at, taken[i - 1].at) << i;
  std::string names;
  for (const pc::host::KeyEvent& e : taken) {
    names += std::string(e.down ? "+" : "-") + pc::host::key_name(e.key) + " ";
    if (!e.down && e.key == kRight) {
      EXPECT_LE(e.at, 1'650'750'000u) << "Right let go where it was before the rewind";
    }
    if (!e.down && e.key == pc::ScanKey{0x4F, true}) {
      EXPECT_GE(e.at, 3'300'500'000u) << "End let go before the host let go of it";
    }
  }
  EXPECT_EQ(names.rfind("+Down -Down +Right -Right ", 0), 0u) << names;
  EXPECT_EQ(names.substr(names.size() - 10), "+Esc -Esc ") << names;
  expect_same(l, replay());
}

// Sessions that the host ended: the window closed while a key was held, a
// SIGTERM from another thread at a moment of its own, a demo's off. The
// script ends with off, and its replay ends at the same point: the same
// frames, the same end, status 0 and nothing printed.
TEST_F(WindowSession, a_session_that_the_host_switched_off_replays_to_the_same_gif_and_status) {
  std::vector<Planned> closed, signalled;
  for (const Planned& p : walk_plan()) {
    if (p.at_ms < 1000) closed.push_back(p);  // Down held
    if (p.at_ms < 2600) signalled.push_back(p);
  }
  closed.push_back({1000.4, {quit_event()}});
  signalled.push_back({2600.5, {}, [] {
                         SDL_AddTimer(37, [](Uint32, void*) -> Uint32 { ::kill(::getpid(), SIGTERM); return 0; },
                                      nullptr);
                       }});
  std::istringstream demo_text("wait 600\npress Down 500.5\ndown Right\nwait 300.25\noff\n");
  auto demo = pc::host::parse_key_script(demo_text);
  ASSERT_EQ(demo.error, "");
  struct Case {
    const char* what;
    std::vector<Planned> plan;
    std::optional<pc::host::KeyScript> demo;
  };
  const Case cases[] = {
      {"the window closed", closed, {}},
      {"SIGTERM", signalled, {}},
      {"the demo's off", {}, demo.script},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Run l = live(c.plan, c.demo);
    const std::string script = file_bytes(dir_ / "live.keys");
    ASSERT_GE(script.size(), 5u);
    EXPECT_EQ(script.substr(script.size() - 5), "\noff\n") << script;
    EXPECT_LT(l.end, 19'000'000'000u) << "not ended by the host's safety close";
    expect_same(l, replay(), "");
  }
  // The demo's off came at its time, at the first service point from then on.
  EXPECT_GE(m.clock.now(), 1'400'750'000u);
  EXPECT_LT(m.clock.now(), 1'401'750'000u);
}

TEST_F(WindowSession, a_virtual_controller_walks_the_figure_and_the_walk_replays_from_its_keys) {
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");  // the dummy window has no focus
  VirtualPad pad;
  std::vector<std::uint8_t> before, after;
  auto screen = [](std::vector<std::uint8_t>& into) {
    const auto pixels = pc::machine().screen().pixels;
    into.assign(pixels.begin(), pixels.end());
  };
  const std::vector<Planned> plan = {
      {200, {}, [&] { pad.plug_in(); }},
      {650, {}, [&] { screen(before); }},
      {700.5, {}, [&] { pad.button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true); }},
      {1200.5, {}, [&] { pad.button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false); }},
      {1300.25, {}, [&] { pad.stick(32767, 0); }},
      {1800.75, {}, [&] { pad.stick(0, 0); }},
      {2000, {}, [&] { screen(after); }},
      {2100.5, {}, [&] { pad.button(SDL_CONTROLLER_BUTTON_BACK, true); }},
      {2160.5, {}, [&] { pad.unplug(); }},
  };
  const Run l = live(plan);
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, nullptr);
  ASSERT_EQ(before.size(), pc::kScreenBytes);
  ASSERT_EQ(after.size(), pc::kScreenBytes);
  EXPECT_NE(before, after) << "the view did not move";
  std::string recorded;
  for (const pc::host::KeyEvent& e : events_) recorded += std::string(e.down ? "+" : "-") + pc::host::key_name(e.key) + " ";
  EXPECT_EQ(recorded.rfind("+Down -Down +Right -Right +Esc ", 0), 0u) << recorded;  // then Esc's release, if in time
  expect_same(l, replay());
}

// The program that a signal stops: the screen up, then waiting for Esc.
void wait_for_esc() {
  setvmode(0x13);
  fill_box(0, 0, 319, 199, 4);
  setkeyint();
  while (!ESC) {
  }
  resetkeyint();
  setvmode(3);
  dos::printf("left with Esc");
}

TEST_F(WindowTest, sigterm_and_ctrl_c_end_a_run_as_closing_the_window_does_with_both_recordings_finished) {
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    std::filesystem::remove(dir_ / "run.gif");
    std::filesystem::remove(dir_ / "run.keys");
    pc::host::Options options;
    options.speed = 4;
    options.record = (dir_ / "run.gif").string();
    options.record_keys = (dir_ / "run.keys").string();
    // The signal comes to the process (from SDL's timer thread, which blocks
    // signals itself) while the machine runs.
    SDL_Init(SDL_INIT_TIMER);
    static int which;
    which = signal;
    SDL_AddTimer(400, [](Uint32, void*) -> Uint32 { ::kill(::getpid(), which); return 0; }, nullptr);
    output.clear();
    m.files.set_current_directory(dir_);
    const int status = pc::host::run_session(options, {.name = "unit", .program = wait_for_esc});
    SDL_Quit();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(output, "");  // the program did not get to its end
    EXPECT_GT(m.clock.now(), 0u);
    const std::string gif = file_bytes(dir_ / "run.gif");
    ASSERT_GT(gif.size(), 6u);
    EXPECT_EQ(gif.substr(0, 6), "GIF89a");
    EXPECT_EQ(gif.back(), ';');
    const std::string keys = file_bytes(dir_ / "run.keys");
    EXPECT_EQ(keys.rfind("# unit ", 0), 0u) << keys;
    EXPECT_NE(keys.find("\nwait "), std::string::npos) << keys;  // up to the end of the run
    EXPECT_EQ(keys.substr(keys.size() - 5), "\noff\n") << keys;  // where the replay switches off
    // The handlers are the process's own again.
    struct sigaction now {};
    sigaction(signal, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
  }
}

// A signal seen first at a present switches the machine off there with that
// frame in the recording: the point where a replay's off at the same time
// switches it off, after the frame of its service point. The window and the
// headless runner alike.
TEST_F(WindowTest, a_signal_seen_at_a_present_leaves_that_frame_in_the_recording) {
  std::vector<std::uint8_t> pixels(pc::kScreenBytes, 0);
  pc::DacTable dac{};
  dac[1] = {63, 63, 63};
  const pc::Screen screen{std::span<const std::uint8_t, pc::kScreenBytes>(pixels.data(), pc::kScreenBytes), dac, true};
  ASSERT_TRUE(open({}));
  pc::host::Session headless({}, "unit");
  for (pc::host::Session* host : {session_.get(), &headless}) {
    SCOPED_TRACE(host == &headless ? "headless" : "window");
    pc::host::GifRecorder gif;
    ASSERT_EQ(gif.start(dir_ / "run.gif"), "");
    host->record_frames(&gif);
    std::fill(pixels.begin(), pixels.end(), 0);
    host->present(screen, 0);
    pixels[100] = 1;
    const pc::host::StopSignals signals;
    std::raise(SIGTERM);
    int status = -1;
    try {
      host->present(screen, 10);
    } catch (const pc::PowerOff& off) {
      status = off.status;
    }
    EXPECT_EQ(status, host == &headless ? 128 + SIGTERM : 0);
    ASSERT_EQ(gif.finish(pc::frame_start(20)), "");
    EXPECT_EQ(gif.frames_written(), 2u) << "the frame of the present that saw the signal is not in the recording";
  }
}

// A signal that comes while the host sleeps, or while it is paused, ends the
// sleep: a wait of ten minutes returns with the machine switched off.
TEST_F(WindowTest, a_signal_ends_the_hosts_waits_and_its_pause) {
  ASSERT_TRUE(open({}));
  pc::host::Session* host = session_.get();
  for (bool paused : {false, true}) {
    SCOPED_TRACE(paused ? "paused" : "waiting");
    const pc::host::StopSignals signals;
    if (paused)
      for (SDL_Event e : {down(SDL_SCANCODE_RALT), down(SDL_SCANCODE_PAUSE)}) SDL_PushEvent(&e);
    SDL_AddTimer(100, [](Uint32, void*) -> Uint32 { ::kill(::getpid(), SIGTERM); return 0; }, nullptr);
    int status = -1;
    try {
      host->wait(600'000'000'000);
    } catch (const pc::PowerOff& off) {
      status = off.status;
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(host->paused(), paused);
    EXPECT_EQ(pc::host::StopSignals::received(), SIGTERM);
  }
}



// One timeline of host events, fed at set moments of the PC's clock to the
// window (through SDL's queue) and to a headless session (straight into
// its input): keys, a tap within one look, a controller, the focus lost,
// Alt+Pause with its release coming later in host time, a speed change.
// Both give the same key events at the same times and the same GIF.
struct Moment {
  double at_ms;
  enum Kind { down, up, tap, alt_pause, pad_down, pad_up, focus_lost, speed_up } kind;
  SDL_Scancode key = SDL_SCANCODE_UNKNOWN;
};

std::vector<Moment> timeline() {
  return {
      {650.25, Moment::down, SDL_SCANCODE_DOWN},  {1100.5, Moment::up, SDL_SCANCODE_DOWN},
      {1200.75, Moment::tap, SDL_SCANCODE_TAB},   {1400.5, Moment::alt_pause},
      {1500.25, Moment::pad_down},                {1900.5, Moment::pad_up},
      {2000.5, Moment::down, SDL_SCANCODE_RIGHT}, {2300.25, Moment::focus_lost},
      {2400.5, Moment::speed_up},                 {2600.5, Moment::down, SDL_SCANCODE_ESCAPE},
      {2650.5, Moment::up, SDL_SCANCODE_ESCAPE},
  };
}

class Timeline : public WindowSession {
 protected:
  struct Result {
    std::vector<pc::host::KeyEvent> events;
    std::string gif, keys;
    int status = -1;
  };

  // Runs the walk in `session`, `feed` handing it each moment when it comes.
  Result run_walk(pc::host::Session& session, const std::function<void(const Moment&)>& feed) {
    for (const Moment& moment : timeline())
      session.call_at(pc::Nanoseconds(moment.at_ms * 1e6), [&feed, moment] { feed(moment); });
    pc::host::GifRecorder gif;
    pc::host::KeyRecorder keys;
    EXPECT_EQ(gif.start(dir_ / "timeline.gif"), "");
    EXPECT_EQ(keys.start(dir_ / "timeline.keys", "#"), "");
    session.record_frames(&gif);
    session.record_keys(&keys);
    output.clear();
    m.files.set_current_directory(std::filesystem::path(MAPWALK_BINARY_DIR) / "data");
    Result r;
    r.status = session.run();  // the recordings finished with it
    r.events = keys.events();
    r.gif = file_bytes(dir_ / "timeline.gif");
    r.keys = file_bytes(dir_ / "timeline.keys");
    return r;
  }
};

TEST_F(Timeline, the_window_and_the_headless_session_turn_one_timeline_into_the_same_keys_and_gif) {
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");  // the dummy window has no focus
  VirtualPad stick;
  pc::host::Options options;
  options.speed_max = true;
  ASSERT_TRUE(open(options));
  stick.plug_in();
  const Result window = run_walk(*session_, [&](const Moment& moment) {
    auto push = [](std::initializer_list<SDL_Event> events) {
      for (SDL_Event e : events) SDL_PushEvent(&e);
    };
    switch (moment.kind) {
      case Moment::down: push({down(moment.key)}); break;
      case Moment::up: push({up(moment.key)}); break;
      case Moment::tap: push({down(moment.key), up(moment.key)}); break;
      case Moment::alt_pause:
        push({down(SDL_SCANCODE_LALT), down(SDL_SCANCODE_PAUSE), up(SDL_SCANCODE_PAUSE), up(SDL_SCANCODE_LALT)});
        SDL_AddTimer(50, unpause, nullptr);  // in the host's time, while the PC stands still
        break;
      case Moment::pad_down: stick.button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true); break;
      case Moment::pad_up: stick.button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false); break;
      case Moment::focus_lost: push({window_event(SDL_WINDOWEVENT_FOCUS_LOST)}); break;
      case Moment::speed_up:
        push({down(SDL_SCANCODE_LCTRL), down(SDL_SCANCODE_F11), up(SDL_SCANCODE_F11), up(SDL_SCANCODE_LCTRL)});
        break;
    }
  });
  stick.unplug();
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, nullptr);

  pc::host::Session headless({.program = {.name = "unit", .program = MAPS::main, .pad = kMapwalkProgram.pad}});
  const Result direct = run_walk(headless, [&](const Moment& moment) {
    constexpr pc::host::Modifiers none{}, alt{.alt = true}, ctrl{.ctrl = true};
    pc::host::PadState pad;
    switch (moment.kind) {
      case Moment::down: headless.key(moment.key, true, false, none); break;
      case Moment::up: headless.key(moment.key, false, false, none); break;
      case Moment::tap:
        headless.key(moment.key, true, false, none);
        headless.key(moment.key, false, false, none);
        break;
      case Moment::alt_pause:
        for (int twice = 0; twice < 2; ++twice) {  // paused, and on again
          headless.key(SDL_SCANCODE_LALT, true, false, none);
          headless.key(SDL_SCANCODE_PAUSE, true, false, alt);
          headless.key(SDL_SCANCODE_PAUSE, false, false, alt);
          headless.key(SDL_SCANCODE_LALT, false, false, none);
        }
        break;
      case Moment::pad_down:
      case Moment::pad_up:
        pad.buttons[int(pc::host::PadButton::dpad_left)] = moment.kind == Moment::pad_down;
        headless.pad(0, pad);
        break;
      case Moment::focus_lost: headless.focus_lost(); break;
      case Moment::speed_up:
        headless.key(SDL_SCANCODE_LCTRL, true, false, none);
        headless.key(SDL_SCANCODE_F11, true, false, ctrl);
        headless.key(SDL_SCANCODE_F11, false, false, ctrl);
        headless.key(SDL_SCANCODE_LCTRL, false, false, none);
        break;
    }
  });

  EXPECT_EQ(window.status, 0);
  EXPECT_EQ(output, "Programmed by : Mirel Wunako (Trelk)");
  EXPECT_EQ(direct.status, window.status);
  std::string keys;
  for (const pc::host::KeyEvent& e : window.events) keys += std::string(e.down ? "+" : "-") + pc::host::key_name(e.key) + " ";
  // The tap is a press of its own; Pause and F11 never reach the PC; Right
  // goes up with the focus.
  EXPECT_EQ(keys, "+Down -Down +Tab -Tab +Alt -Alt +Alt -Alt +Left -Left +Right -Right +Ctrl -Ctrl +Esc -Esc ");
  EXPECT_TRUE(window.events == direct.events);
  for (std::size_t i = 0; i < std::min(window.events.size(), direct.events.size()); ++i)
    EXPECT_EQ(window.events[i].at, direct.events[i].at) << i;
  EXPECT_GT(window.gif.size(), 10000u);
  EXPECT_TRUE(window.gif == direct.gif) << "the GIFs differ";
  EXPECT_TRUE(window.keys == direct.keys) << window.keys << "\n" << direct.keys;
  // The page's test feeds the same timeline to the page and compares with these.
  if (const char* out = std::getenv("MAPWALK_TIMELINE_OUT")) {
    std::ofstream(std::filesystem::path(out) / "timeline.keys", std::ios::binary) << window.keys;
    std::ofstream(std::filesystem::path(out) / "timeline.gif", std::ios::binary) << window.gif;
  }
}

}  // namespace
