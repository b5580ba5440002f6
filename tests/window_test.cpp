// The window host: its picture arithmetic, the host keys as PC scan codes, and
// the window itself under SDL's dummy video driver, fed through SDL's event queue.
#include <png.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "fixture.h"
#include "graphics/graphics.h"
#include "keyboard/v256key.h"
#include "platform/dos.h"
#include "platform/host/capture.h"
#include "platform/host/frame_geometry.h"
#include "platform/host/sdl_keys.h"
#include "platform/host/window.h"

namespace {

using pc::host::Rect;
using pc::host::Size;

TEST(DacColour, six_bit_components_widen_to_the_full_eight_bit_range) {
  struct Case {
    std::uint8_t dac, rgb;
  };
  const Case cases[] = {{0, 0}, {1, 4}, {16, 65}, {31, 125}, {32, 130}, {62, 251}, {63, 255}};
  for (const Case& c : cases) EXPECT_EQ(pc::host::widen6(c.dac), c.rgb) << int(c.dac);
  // The bits above the sixth are not part of the component.
  EXPECT_EQ(pc::host::widen6(0x40 | 21), pc::host::widen6(21));
  for (int v = 1; v < 64; ++v) EXPECT_GT(pc::host::widen6(std::uint8_t(v)), pc::host::widen6(std::uint8_t(v - 1)));
}

TEST(DacColour, the_frame_shows_each_pixel_through_its_register_and_black_while_dark) {
  std::vector<std::uint8_t> pixels(pc::kScreenBytes, 0);
  pixels[0] = 7;
  pixels[320 * 199 + 319] = 255;
  pc::DacTable dac{};
  dac[7] = {63, 0, 32};
  dac[255] = {1, 2, 3};
  const std::span<const std::uint8_t, pc::kScreenBytes> span(pixels.data(), pc::kScreenBytes);
  std::vector<std::uint32_t> argb(pc::kScreenBytes);
  const std::span<std::uint32_t, pc::kScreenBytes> out(argb.data(), pc::kScreenBytes);

  pc::host::to_argb({span, dac, true}, out);
  EXPECT_EQ(argb[0], 0xFFFF0082u);
  EXPECT_EQ(argb[1], 0xFF000000u);  // register 0 is black
  EXPECT_EQ(argb[320 * 199 + 319], 0xFF04080Cu);

  pc::host::to_argb({span, dac, false}, out);
  for (std::uint32_t v : argb) ASSERT_EQ(v, 0xFF000000u);
}

TEST(DacColour, every_pixel_of_a_busy_frame_is_its_register_widened) {
  // The conversion works eight pixels at a time; each must still be its own lookup.
  std::vector<std::uint8_t> pixels(pc::kScreenBytes);
  for (std::uint32_t i = 0; i < pc::kScreenBytes; ++i) pixels[i] = std::uint8_t(i * 7 + i / 320);
  pc::DacTable dac{};
  for (int k = 0; k < 256; ++k) dac[k] = {std::uint8_t(k & 63), std::uint8_t((k >> 2) & 63), std::uint8_t(63 - (k & 63))};
  std::vector<std::uint32_t> argb(pc::kScreenBytes);
  pc::host::to_argb({std::span<const std::uint8_t, pc::kScreenBytes>(pixels.data(), pc::kScreenBytes), dac, true},
                    std::span<std::uint32_t, pc::kScreenBytes>(argb.data(), pc::kScreenBytes));
  for (std::uint32_t i = 0; i < pc::kScreenBytes; ++i) {
    const auto& c = dac[pixels[i]];
    const std::uint32_t expected = 0xFF000000u | std::uint32_t{pc::host::widen6(c[0])} << 16 |
                                   std::uint32_t{pc::host::widen6(c[1])} << 8 | pc::host::widen6(c[2]);
    ASSERT_EQ(argb[i], expected) << "pixel " << i;
  }
}

TEST(FrameGeometry, the_starting_scale_is_the_largest_whole_multiple_that_fits_at_most_four) {
  struct Case {
    Size display;
    bool aspect;
    int scale;
  };
  const Case cases[] = {
      {{1920, 1080}, true, 4},  {{1280, 1024}, true, 4},  {{1280, 959}, true, 3}, {{1024, 768}, true, 3},
      {{800, 600}, true, 2},    {{640, 480}, true, 2},    {{639, 480}, true, 1},  {{200, 100}, true, 1},
      {{3840, 2160}, true, 4},  {{1280, 800}, false, 4},  {{1280, 799}, false, 3}, {{960, 600}, false, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pc::host::default_scale(c.display, c.aspect), c.scale)
        << c.display.width << "x" << c.display.height << (c.aspect ? " 4:3" : " square");
  EXPECT_EQ(pc::host::window_size(4, true), (Size{1280, 960}));
  EXPECT_EQ(pc::host::window_size(3, false), (Size{960, 600}));
}

TEST(FrameGeometry, the_letterbox_keeps_the_shape_and_centres_the_picture) {
  struct Case {
    Size output;
    bool aspect;
    Rect picture;
  };
  const Case cases[] = {
      {{1280, 960}, true, {0, 0, 1280, 960}},     // exactly 4:3
      {{1920, 1080}, true, {240, 0, 1440, 1080}},  // wide: bars at the sides
      {{1280, 1024}, true, {0, 32, 1280, 960}},    // tall: bars above and below
      {{1000, 1000}, true, {0, 125, 1000, 750}},
      {{1920, 1080}, false, {96, 0, 1728, 1080}},  // square pixels: 16:10
      {{960, 600}, false, {0, 0, 960, 600}},
      {{321, 240}, true, {0, 0, 320, 240}},        // an odd pixel left over goes to the bar
  };
  for (const Case& c : cases) {
    const Rect r = pc::host::letterbox(c.output, c.aspect);
    EXPECT_EQ(r, c.picture) << c.output.width << "x" << c.output.height << " got " << r.x << "," << r.y << " "
                            << r.width << "x" << r.height;
  }
  EXPECT_EQ(pc::host::letterbox({0, 0}, true), (Rect{}));  // minimised
}

TEST(FrameGeometry, the_nearest_upscale_is_a_whole_multiple_that_the_linear_step_only_enlarges) {
  struct Case {
    Size target, max_texture, upscale;
  };
  const Case cases[] = {
      {{1280, 960}, {8192, 8192}, {1280, 800}},   // 4:3 at scale 4: rows x4, then linear to 960
      {{960, 600}, {8192, 8192}, {960, 600}},     // square pixels at scale 3: linear does nothing
      {{1440, 1080}, {8192, 8192}, {1280, 1000}},
      {{320, 240}, {8192, 8192}, {320, 200}},
      {{200, 150}, {8192, 8192}, {320, 200}},     // never below the screen itself
      {{5120, 3840}, {2048, 2048}, {1920, 2000}},  // held within the renderer's textures
      {{1280, 960}, {0, 0}, {1280, 800}},         // no limit known
  };
  for (const Case& c : cases) {
    const Size s = pc::host::upscale_size(c.target, c.max_texture);
    EXPECT_EQ(s, c.upscale) << c.target.width << "x" << c.target.height << " got " << s.width << "x" << s.height;
    EXPECT_EQ(s.width % 320, 0);
    EXPECT_EQ(s.height % 200, 0);
  }
}

TEST(SdlKeys, host_keys_become_set_1_codes_with_e0_for_the_grey_keys) {
  struct Case {
    SDL_Scancode scancode;
    pc::ScanKey key;
  };
  const Case cases[] = {
      {SDL_SCANCODE_ESCAPE, {0x01, false}},   {SDL_SCANCODE_TAB, {0x0F, false}},
      {SDL_SCANCODE_RETURN, {0x1C, false}},   {SDL_SCANCODE_KP_ENTER, {0x1C, true}},
      {SDL_SCANCODE_LCTRL, {0x1D, false}},    {SDL_SCANCODE_RCTRL, {0x1D, true}},
      {SDL_SCANCODE_LALT, {0x38, false}},     {SDL_SCANCODE_RALT, {0x38, true}},
      {SDL_SCANCODE_LSHIFT, {0x2A, false}},   {SDL_SCANCODE_RSHIFT, {0x36, false}},
      {SDL_SCANCODE_SPACE, {0x39, false}},    {SDL_SCANCODE_CAPSLOCK, {0x3A, false}},
      {SDL_SCANCODE_NUMLOCKCLEAR, {0x45, false}}, {SDL_SCANCODE_SCROLLLOCK, {0x46, false}},
      {SDL_SCANCODE_HOME, {0x47, true}},      {SDL_SCANCODE_KP_7, {0x47, false}},
      {SDL_SCANCODE_UP, {0x48, true}},        {SDL_SCANCODE_KP_8, {0x48, false}},
      {SDL_SCANCODE_PAGEUP, {0x49, true}},    {SDL_SCANCODE_KP_9, {0x49, false}},
      {SDL_SCANCODE_LEFT, {0x4B, true}},      {SDL_SCANCODE_KP_4, {0x4B, false}},
      {SDL_SCANCODE_KP_5, {0x4C, false}},
      {SDL_SCANCODE_RIGHT, {0x4D, true}},     {SDL_SCANCODE_KP_6, {0x4D, false}},
      {SDL_SCANCODE_END, {0x4F, true}},       {SDL_SCANCODE_KP_1, {0x4F, false}},
      {SDL_SCANCODE_DOWN, {0x50, true}},      {SDL_SCANCODE_KP_2, {0x50, false}},
      {SDL_SCANCODE_PAGEDOWN, {0x51, true}},  {SDL_SCANCODE_KP_3, {0x51, false}},
      {SDL_SCANCODE_INSERT, {0x52, true}},    {SDL_SCANCODE_KP_0, {0x52, false}},
      {SDL_SCANCODE_DELETE, {0x53, true}},    {SDL_SCANCODE_KP_PERIOD, {0x53, false}},
      {SDL_SCANCODE_KP_DIVIDE, {0x35, true}}, {SDL_SCANCODE_SLASH, {0x35, false}},
      {SDL_SCANCODE_A, {0x1E, false}},        {SDL_SCANCODE_Z, {0x2C, false}},
      {SDL_SCANCODE_1, {0x02, false}},        {SDL_SCANCODE_0, {0x0B, false}},
      {SDL_SCANCODE_F1, {0x3B, false}},       {SDL_SCANCODE_F10, {0x44, false}},
      {SDL_SCANCODE_F11, {0x57, false}},
      {SDL_SCANCODE_PRINTSCREEN, pc::kPrintScreen}, {SDL_SCANCODE_PAUSE, pc::kPause},
  };
  for (const Case& c : cases) {
    const auto key = pc::host::scan_key_for(c.scancode);
    ASSERT_TRUE(key) << SDL_GetScancodeName(c.scancode);
    EXPECT_EQ(*key, c.key) << SDL_GetScancodeName(c.scancode) << ": " << std::hex << int(key->make)
                           << (key->extended ? " E0" : "");
  }
  for (SDL_Scancode none : {SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_VOLUMEUP, SDL_SCANCODE_F13})
    EXPECT_FALSE(pc::host::scan_key_for(none)) << SDL_GetScancodeName(none);
}

TEST(SdlKeys, no_two_host_keys_send_the_same_code_except_the_iso_hash_key) {
  std::vector<std::pair<pc::ScanKey, SDL_Scancode>> seen;
  for (int s = 0; s < SDL_NUM_SCANCODES; ++s) {
    const auto key = pc::host::scan_key_for(SDL_Scancode(s));
    if (!key) continue;
    EXPECT_LT(key->make, 0x80) << SDL_GetScancodeName(SDL_Scancode(s));
    for (const auto& [other, scancode] : seen)
      if (other == *key && !(scancode == SDL_SCANCODE_BACKSLASH && s == SDL_SCANCODE_NONUSHASH))
        ADD_FAILURE() << SDL_GetScancodeName(scancode) << " and " << SDL_GetScancodeName(SDL_Scancode(s));
    seen.emplace_back(*key, SDL_Scancode(s));
  }
  EXPECT_GE(seen.size(), 100u);
}

// The window under SDL's dummy video driver. The program below plays the
// user: it pushes events into SDL's queue, lets the machine run until the
// window host has taken them, and notes what the key-state flags say.
struct Step {
  const char* what;
  std::vector<SDL_Event> events;
  std::function<bool()> expect;  // runs inside the program, after the events
};

std::vector<Step>* steps;
std::vector<std::string>* failures;
pc::host::WindowHost* window_host;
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
    host_.reset();
    pc::host::WindowHost::OpenFailure failure;
    host_ = pc::host::WindowHost::open(options, "unit", failure);
    if (!host_) {
      ADD_FAILURE() << failure.message;
      return -1;
    }
    window_host = host_.get();
    if (recorder) host_->record_into(recorder);
    steps = &plan;
    failures = &failures_;
    program_finished = false;
    const int status = m.run(key_program, host_.get());
    for (const std::string& f : failures_) ADD_FAILURE() << f;
    return status;
  }

  std::filesystem::path dir_, old_dir_;
  std::unique_ptr<pc::host::WindowHost> host_;
  std::vector<std::string> failures_;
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
       [] { return RET == 0 && window_host->fullscreen(); }},
      {"the Enter's release stays with the host", {up(SDL_SCANCODE_RETURN)}, [] { return RET == 0; }},
      {"Alt+Enter again: back to the window", {down(SDL_SCANCODE_RETURN), up(SDL_SCANCODE_RETURN)},
       [] { return RET == 0 && !window_host->fullscreen(); }},
      {"Alt released", {up(SDL_SCANCODE_LALT)}, [] { return ALT == 0; }},
      {"Enter alone is the program's", {down(SDL_SCANCODE_RETURN)}, [] { return RET == 1 && !window_host->fullscreen(); }},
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
         SDL_GetWindowSize(window_host->window(), &w, &h);
         const Rect r = window_host->picture_rect();
         return w == 640 && h == 480 && r == Rect{0, 0, 640, 480};
       }},
      {"resized wide, the picture keeps its shape", {}, [] {
         SDL_SetWindowSize(window_host->window(), 1000, 480);
         SDL_Event e = window_event(SDL_WINDOWEVENT_SIZE_CHANGED);
         SDL_PushEvent(&e);
         return settle() && window_host->picture_rect() == Rect{180, 0, 640, 480};
       }},
  };
  EXPECT_EQ(run(plan, options), 0);
  options.scale = 0;
  options.aspect = false;
  const std::vector<Step> square = {
      {"the dummy display's 1024 x 768 takes three times 320 x 200", {}, [] {
         int w = 0, h = 0;
         SDL_GetWindowSize(window_host->window(), &w, &h);
         return w == 960 && h == 600;
       }},
  };
  EXPECT_EQ(run(square, options), 0);
}

// Whether the window shows the screen as the machine has it now, each screen
// pixel as a 2 x 2 block (the window at twice the size, square pixels).
// Gives the window two seconds of host time, a frame at a time, to present.
bool window_shows_the_screen() {
  SDL_Renderer* renderer = SDL_GetRenderer(window_host->window());
  std::vector<std::uint32_t> shown(640 * 400), screen(pc::kScreenBytes);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  do {
    pc::machine().idle_for(15'000'000);
    pc::host::to_argb(pc::machine().screen(),
                      std::span<std::uint32_t, pc::kScreenBytes>(screen.data(), pc::kScreenBytes));
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, shown.data(), 640 * 4) != 0) return false;
    bool same = true;
    for (int y = 0; y < 400 && same; ++y)
      for (int x = 0; x < 640 && same; ++x)
        same = shown[std::size_t(640 * y + x)] == screen[std::size_t(320 * (y / 2) + x / 2)];
    if (same) return true;
  } while (std::chrono::steady_clock::now() < give_up);
  return false;
}

TEST_F(WindowTest, the_window_shows_every_change_of_the_screen_it_converts_only_in_part) {
  pc::host::Options options;
  options.scale = 2;
  options.aspect = false;
  const std::vector<Step> plan = {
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
  };
  EXPECT_EQ(run(plan, options), 0);
}

TEST(WindowOpen, without_a_display_it_fails_and_says_there_is_none) {
  // SDL falls back to its offscreen driver where there is no display; that
  // counts only when SDL_VIDEODRIVER asks for it.
  unsetenv("SDL_VIDEODRIVER");
  const char* display = std::getenv("DISPLAY");
  const std::string saved = display ? display : "";
  unsetenv("DISPLAY");
  pc::host::WindowHost::OpenFailure failure;
  auto host = pc::host::WindowHost::open({}, "unit", failure);
  if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
  if (host) GTEST_SKIP() << "this machine has a display without X (Wayland or a console)";
  EXPECT_TRUE(failure.no_display);
  EXPECT_NE(failure.message.find("create_window: "), std::string::npos) << failure.message;
}

}  // namespace
