// The GIF recorder: timing in hundredths carried over, only changes stored,
// each frame with its own colours; and a headless run with --record whose
// frames, decoded with giflib, are the .raw shots taken at the same moments.
#include <gif_lib.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fixture.h"
#include "graphics/graphics.h"
#include "platform/dos.h"
#include "platform/host/capture.h"
#include "platform/host/gif.h"
#include "platform/host/run.h"
#include "platform/host/session.h"
#include "scene/maps.h"

namespace {

namespace fs = std::filesystem;
using pc::Nanoseconds;
using pc::host::GifRecorder;

constexpr std::uint32_t kBlack = 0xFF000000u;

// One picture of the recording as a player shows it once the frame is drawn.
struct ShownFrame {
  long start_cs = 0;
  int delay_cs = 0;
  std::vector<std::uint32_t> picture;  // 0xAARRGGBB
};

// Decodes a GIF with giflib and lays its frames one over the other.
std::vector<ShownFrame> decode_gif(const fs::path& path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) {
    ADD_FAILURE() << path << ": " << GifErrorString(error);
    return {};
  }
  std::vector<ShownFrame> frames;
  if (DGifSlurp(gif) != GIF_OK) {
    ADD_FAILURE() << path << ": " << GifErrorString(gif->Error);
  } else {
    EXPECT_EQ(gif->SWidth, 320);
    EXPECT_EQ(gif->SHeight, 200);
    std::vector<std::uint32_t> canvas(pc::kScreenBytes, kBlack);
    long start = 0;
    for (int i = 0; i < gif->ImageCount; ++i) {
      const SavedImage& image = gif->SavedImages[i];
      GraphicsControlBlock gcb{};
      EXPECT_EQ(DGifSavedExtensionToGCB(gif, i, &gcb), GIF_OK);
      EXPECT_EQ(gcb.DisposalMode, DISPOSE_DO_NOT);
      EXPECT_EQ(gcb.TransparentColor, NO_TRANSPARENT_COLOR);
      const ColorMapObject* map = image.ImageDesc.ColorMap;
      if (!map) {
        ADD_FAILURE() << "frame " << i << " has no colour table of its own";
        break;
      }
      const GifImageDesc& d = image.ImageDesc;
      for (int y = 0; y < d.Height; ++y)
        for (int x = 0; x < d.Width; ++x) {
          const GifColorType c = map->Colors[image.RasterBits[y * d.Width + x]];
          canvas[std::size_t(320 * (d.Top + y) + d.Left + x)] =
              kBlack | std::uint32_t{c.Red} << 16 | std::uint32_t{c.Green} << 8 | c.Blue;
        }
      frames.push_back({start, gcb.DelayTime, canvas});
      start += gcb.DelayTime;
    }
  }
  DGifCloseFile(gif, &error);
  return frames;
}

long total_cs(const std::vector<ShownFrame>& frames) {
  return frames.empty() ? 0 : frames.back().start_cs + frames.back().delay_cs;
}

// The frame that a player shows at time t.
const ShownFrame* frame_at(const std::vector<ShownFrame>& frames, Nanoseconds t) {
  const double cs = double(t) / 1e7;
  for (std::size_t i = 0; i < frames.size(); ++i)
    if (cs >= double(frames[i].start_cs) && cs < double(frames[i].start_cs + frames[i].delay_cs)) return &frames[i];
  return nullptr;
}

// A screen made up by the test.
struct TestScreen {
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(pc::kScreenBytes, 0);
  pc::DacTable dac{};
  bool shown = true;
  pc::Screen screen() const { return {std::span<const std::uint8_t, pc::kScreenBytes>(pixels.data(), pc::kScreenBytes), dac, shown}; }
  std::vector<std::uint32_t> argb() const {
    std::vector<std::uint32_t> out(pc::kScreenBytes);
    pc::host::to_argb(screen(), std::span<std::uint32_t, pc::kScreenBytes>(out.data(), pc::kScreenBytes));
    return out;
  }
};

class GifTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    dir_ = fs::temp_directory_path() / ("mapwalk-gif-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    fs::remove_all(dir_);
    MachineTest::TearDown();
  }
  fs::path dir_;
};

constexpr Nanoseconds frame_ns(std::uint64_t k) { return pc::frame_start(k); }

TEST_F(GifTest, delays_are_rounded_on_the_running_total_so_the_length_stays_true) {
  // A change every third retrace is 4.28 hundredths: rounded one by one
  // they would make a GIF that runs 7 % fast.
  GifRecorder rec;
  ASSERT_EQ(rec.start(dir_ / "t.gif"), "");
  TestScreen s;
  s.dac[1] = {63, 63, 63};
  constexpr int kChanges = 200;
  for (std::uint64_t k = 0; k <= 3 * kChanges; ++k) {
    if (k % 3 == 0) s.pixels[k / 3] = 1;
    ASSERT_EQ(rec.add(s.screen(), frame_ns(k)), "");
  }
  const Nanoseconds end = frame_ns(3 * kChanges + 3);
  ASSERT_EQ(rec.finish(end), "");
  const auto frames = decode_gif(dir_ / "t.gif");
  ASSERT_EQ(frames.size(), std::size_t(kChanges + 1));
  EXPECT_EQ(rec.frames_written(), frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // Frame i shows from the retrace of frame 3i on, to the nearest hundredth.
    EXPECT_EQ(frames[i].start_cs, std::lround(double(frame_ns(3 * i)) / 1e7)) << i;
    EXPECT_TRUE(frames[i].delay_cs == 4 || frames[i].delay_cs == 5) << i << ": " << frames[i].delay_cs;
  }
  EXPECT_EQ(total_cs(frames), std::lround(double(end) / 1e7));
  EXPECT_EQ(frames[5].picture[5], 0xFFFFFFFFu);
  EXPECT_EQ(frames[5].picture[6], kBlack);
}

TEST_F(GifTest, changes_at_every_retrace_keep_every_delay_at_two_hundredths_or_more) {
  GifRecorder rec;
  ASSERT_EQ(rec.start(dir_ / "t.gif"), "");
  TestScreen s;
  s.dac[1] = {63, 0, 0};
  constexpr int kFrames = 700;  // ten seconds at 70 Hz
  for (std::uint64_t k = 0; k < kFrames; ++k) {
    s.pixels[k] = 1;
    ASSERT_EQ(rec.add(s.screen(), frame_ns(k)), "");
  }
  ASSERT_EQ(rec.finish(frame_ns(kFrames)), "");
  const auto frames = decode_gif(dir_ / "t.gif");
  ASSERT_GT(frames.size(), 300u);
  ASSERT_LT(frames.size(), std::size_t(kFrames));
  for (const ShownFrame& f : frames) EXPECT_GE(f.delay_cs, GifRecorder::kMinDelay) << f.start_cs;
  EXPECT_EQ(total_cs(frames), std::lround(double(frame_ns(kFrames)) / 1e7));
  // Whatever was left out, the recording ends on the last picture.
  EXPECT_EQ(frames.back().picture, s.argb());
  // And each frame shows a picture of its own moment, never one from the future.
  for (const ShownFrame& f : frames) {
    int lit = 0;
    while (lit < kFrames && f.picture[std::size_t(lit)] != kBlack) ++lit;
    const double shown_from = double(frame_ns(std::uint64_t(lit - 1))) / 1e7;
    EXPECT_LE(shown_from, double(f.start_cs) + GifRecorder::kMinDelay) << f.start_cs;
  }
}

TEST_F(GifTest, only_changes_that_can_be_seen_are_stored_each_with_its_own_colours) {
  GifRecorder rec;
  ASSERT_EQ(rec.start(dir_ / "t.gif"), "");
  TestScreen s;
  s.pixels.assign(pc::kScreenBytes, 3);
  s.dac[3] = {0, 0, 63};
  std::uint64_t k = 0;
  auto hold = [&](int frames) {
    for (int i = 0; i < frames; ++i, ++k) ASSERT_EQ(rec.add(s.screen(), frame_ns(k)), "");
  };
  hold(10);
  s.dac[200] = {63, 63, 63};  // a register no pixel uses: nothing to see
  hold(10);
  s.dac[3] = {63, 0, 0};  // the whole screen turns red, not one pixel changed
  hold(10);
  s.shown = false;  // picture off
  hold(10);
  s.pixels[12345] = 200;  // drawn while dark
  hold(10);
  s.shown = true;
  hold(10);
  ASSERT_EQ(rec.finish(frame_ns(k)), "");
  const auto frames = decode_gif(dir_ / "t.gif");
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[0].picture[0], 0xFF0000FFu);
  EXPECT_EQ(frames[0].start_cs, 0);
  EXPECT_EQ(frames[1].picture[0], 0xFFFF0000u);
  EXPECT_EQ(frames[1].start_cs, std::lround(double(frame_ns(20)) / 1e7));
  EXPECT_EQ(frames[2].picture, std::vector<std::uint32_t>(pc::kScreenBytes, kBlack));
  EXPECT_EQ(frames[3].picture, s.argb());
  EXPECT_EQ(frames[3].picture[12345], 0xFFFFFFFFu);
}

TEST_F(GifTest, a_still_picture_longer_than_one_delay_can_hold_keeps_its_whole_time) {
  GifRecorder rec;
  ASSERT_EQ(rec.start(dir_ / "t.gif"), "");
  TestScreen s;
  s.dac[0] = {10, 20, 30};
  ASSERT_EQ(rec.add(s.screen(), 0), "");
  s.pixels[0] = 1;
  const Nanoseconds later = 1'500'000'000'000;  // 25 minutes
  ASSERT_EQ(rec.add(s.screen(), later), "");
  ASSERT_EQ(rec.finish(later + 1'000'000'000), "");
  const auto frames = decode_gif(dir_ / "t.gif");
  ASSERT_EQ(frames.size(), 4u);  // 150 000 hundredths as 65535 + 65535 + 18930, then the change
  EXPECT_EQ(frames[0].delay_cs, 65535);
  EXPECT_EQ(frames[3].start_cs, 150'000);
  EXPECT_EQ(frames[2].picture, frames[0].picture);
  EXPECT_EQ(total_cs(frames), 150'100);
}

TEST_F(GifTest, a_recording_that_fails_or_is_abandoned_leaves_no_file) {
  {
    GifRecorder rec;
    const std::string error = rec.start(dir_ / "missing" / "t.gif");
    EXPECT_NE(error.find((dir_ / "missing" / "t.gif").string() + ": cannot write: No such file or directory"),
              std::string::npos)
        << error;
    EXPECT_FALSE(rec.recording());
  }
  {
    GifRecorder rec;
    ASSERT_EQ(rec.start(dir_ / "t.gif"), "");
    TestScreen s;
    ASSERT_EQ(rec.add(s.screen(), 0), "");
  }  // destroyed unfinished
  EXPECT_TRUE(fs::is_empty(dir_));
}

// A program whose screen changes every third retrace: a box and a growing
// bar, then colour 15 alone, then the picture off and on, then nothing.
constexpr int kMoves = 60, kPaletteSteps = 10, kDarkSteps = 5, kStillSteps = 50;
constexpr int kLastStep = kMoves + kPaletteSteps + kDarkSteps + kStillSteps;
// Step s is drawn right after the retrace that begins frame step_frame(s),
// well after the mode set is done.
constexpr std::uint64_t kFirstStepFrame = 30;
constexpr std::uint64_t step_frame(int s) { return kFirstStepFrame + 3 * std::uint64_t(s - 1); }
bool recorded_program_ran;

void recorded_program() {
  recorded_program_ran = true;
  setvmode(0x13);
  for (int r = 1; r < 16; ++r) {
    dos::outportb(0x3C8, std::uint8_t(r));
    for (int v : {4 * r, 63 - 4 * r, 2 * r}) dos::outportb(0x3C9, std::uint8_t(v));
  }
  for (;;) {
    vertical_retrace();
    const std::uint64_t k = pc::frame_at(pc::machine().clock.now());
    if (k < kFirstStepFrame || (k - kFirstStepFrame) % 3 != 0) continue;
    const int s = int(k - kFirstStepFrame) / 3 + 1;
    if (s <= kMoves) {
      const auto x = std::uint16_t(s * 37 % 300), y = std::uint16_t(s * 23 % 180);
      fill_box(x, y, std::uint16_t(x + 19), std::uint16_t(y + 19), std::uint8_t(s % 14 + 1));
      fill_box(0, 199, std::uint16_t(s), 199, 15);
    } else if (s <= kMoves + kPaletteSteps) {
      dos::outportb(0x3C8, 15);
      for (int v : {63, 5 * (s - kMoves), 0}) dos::outportb(0x3C9, std::uint8_t(v));
    } else if (s == kMoves + kPaletteSteps + 1) {
      monitor_onoff(1);
    } else if (s == kMoves + kPaletteSteps + kDarkSteps + 1) {
      monitor_onoff(0);
    } else if (s == kMoves + kPaletteSteps + kDarkSteps + 3) {
      dos::outportb(0x3C8, 200);  // no pixel has colour 200
      for (int v : {63, 63, 63}) dos::outportb(0x3C9, std::uint8_t(v));
    } else if (s == kLastStep) {
      return;
    }
  }
}

std::vector<std::uint32_t> raw_as_shown(const fs::path& raw, bool shown) {
  std::ifstream in(raw, std::ios::binary);
  std::vector<std::uint8_t> pixels(pc::kScreenBytes);
  pc::DacTable dac{};
  in.read(reinterpret_cast<char*>(pixels.data()), std::streamsize(pixels.size()));
  in.read(reinterpret_cast<char*>(dac.data()), std::streamsize(sizeof dac));
  EXPECT_TRUE(in) << raw;
  std::vector<std::uint32_t> argb(pc::kScreenBytes);
  pc::host::to_argb({std::span<const std::uint8_t, pc::kScreenBytes>(pixels.data(), pc::kScreenBytes), dac, shown},
                    std::span<std::uint32_t, pc::kScreenBytes>(argb.data(), pc::kScreenBytes));
  return argb;
}

int run_host(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"unit"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  return pc::host::run(int(argv.size()), argv.data(),
                       {.name = "unit", .summary = "test", .program = recorded_program, .data_files = {}});
}

TEST_F(GifTest, a_headless_recording_shows_what_raw_shots_at_the_same_moments_hold) {
  // One shot in the middle of each step's time on the screen: video memory
  // holds step s from the retrace of its frame, the monitor shows it from
  // the next retrace on; both for three frames.
  std::ostringstream script;
  long at_ms = 0;
  std::vector<std::pair<int, Nanoseconds>> shots;
  for (int s = 1; s < kLastStep; s += s > kMoves + kPaletteSteps + kDarkSteps ? 7 : 1) {
    const Nanoseconds t = frame_ns(step_frame(s) + 2);
    const long ms = std::lround(double(t) / 1e6);
    script << "wait " << ms - at_ms << "\nshot " << (dir_ / ("s" + std::to_string(s) + ".raw")).string() << "\n";
    at_ms = ms;
    shots.emplace_back(s, Nanoseconds(ms) * 1'000'000);
  }
  std::ofstream(dir_ / "shots.keys") << script.str();
  fs::create_directories(dir_ / "data");

  ASSERT_EQ(run_host({"--headless", "--keys", (dir_ / "shots.keys").string(), "--data", (dir_ / "data").string(),
                      "--record", (dir_ / "run.gif").string()}),
            0);
  const Nanoseconds end = m.clock.now();
  const auto frames = decode_gif(dir_ / "run.gif");
  // Black until the first box, one frame per move and per colour change, one
  // dark and one for the picture back on; the unused register changes nothing.
  ASSERT_EQ(frames.size(), std::size_t(1 + kMoves + kPaletteSteps + 2));
  EXPECT_EQ(total_cs(frames), std::lround(double(end) / 1e7));

  std::vector<std::uint32_t> previous;
  for (const auto& [s, t] : shots) {
    const bool dark = s > kMoves + kPaletteSteps && s <= kMoves + kPaletteSteps + kDarkSteps;
    const std::vector<std::uint32_t> shot = raw_as_shown(dir_ / ("s" + std::to_string(s) + ".raw"), !dark);
    const ShownFrame* f = frame_at(frames, t);
    ASSERT_TRUE(f) << "step " << s;
    EXPECT_TRUE(f->picture == shot) << "step " << s << " at " << double(t) / 1e6 << " ms: the GIF shows frame from "
                                    << f->start_cs << "/100 s";
    if (s <= kMoves + kPaletteSteps) {
      EXPECT_NE(shot, previous) << "step " << s << " changed nothing";
    }
    previous = shot;
  }
}

// A screen of boxes in many colours, redrawn in new ones: long strings of
// codes, the code table filled and cleared within a frame.
void many_colours() {
  setvmode(0x13);
  std::uint32_t seed = 7;
  for (int round = 0; round < 3; ++round) {
    for (int y = 0; y < 200; y += 2)
      for (int x = 0; x < 320; x += 3) {
        seed = seed * 1664525u + 1013904223u;
        fill_box(std::uint16_t(x), std::uint16_t(y), std::uint16_t(std::min(x + 2, 319)), std::uint16_t(y + 1),
                 std::uint8_t(seed >> 24));
      }
    dos::outportb(0x3C8, std::uint8_t(round * 40));
    for (int k = 0; k < 30; ++k) dos::outportb(0x3C9, std::uint8_t((k * 7 + round) & 63));
  }
}

TEST_F(GifTest, the_encoder_without_giflib_writes_the_bytes_that_giflib_writes) {
  struct Case {
    const char* what;
    void (*program)();
    std::string script;
  };
  std::ifstream walk(fs::path(MAPWALK_SOURCE_DIR) / "docs" / "walk.keys");
  const Case cases[] = {
      {"the README's walk", MAPS::main, std::string(std::istreambuf_iterator<char>(walk), {})},
      {"boxes in many colours", many_colours, "wait 8000\noff\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto parsed = pc::host::parse_key_script(std::string_view(c.script));
    ASSERT_EQ(parsed.error, "");
    GifRecorder giflib, lzw(pc::host::lzw_gif_encoder);
    ASSERT_EQ(giflib.start(dir_ / "giflib.gif"), "");
    ASSERT_EQ(lzw.start(dir_ / "lzw.gif"), "");
    pc::host::Session session(std::move(parsed.script), "unit");
    session.record_frames(&giflib);
    session.on_frame = [&](const pc::Screen& screen, std::uint64_t frame) { lzw.add(screen, pc::frame_start(frame)); };
    m.files.set_current_directory(fs::path(MAPWALK_BINARY_DIR) / "data");
    m.run(c.program, &session);
    ASSERT_EQ(giflib.finish(m.clock.now()), "");
    ASSERT_EQ(lzw.finish(m.clock.now()), "");
    const auto bytes = [](const fs::path& p) {
      std::ifstream in(p, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string expected = bytes(dir_ / "giflib.gif"), got = bytes(dir_ / "lzw.gif");
    EXPECT_GT(giflib.frames_written(), 3u);
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected) << "first difference at byte "
                                 << std::mismatch(got.begin(), got.end(), expected.begin()).first - got.begin();
  }
}

TEST_F(GifTest, record_into_a_folder_that_does_not_exist_fails_before_the_program_runs) {
  std::ofstream(dir_ / "k.keys") << "wait 10\n";
  fs::create_directories(dir_ / "data");
  recorded_program_ran = false;
  testing::internal::CaptureStderr();
  const int status = run_host({"--headless", "--keys", (dir_ / "k.keys").string(), "--data", (dir_ / "data").string(),
                               "--record", (dir_ / "nowhere" / "run.gif").string()});
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(status, 0);
  EXPECT_FALSE(recorded_program_ran);
  EXPECT_EQ(err, "unit: record: " + (dir_ / "nowhere" / "run.gif").string() +
                     ": cannot write: No such file or directory\n");
  EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
}

}  // namespace
