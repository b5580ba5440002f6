// Clips: the last ten seconds kept in memory, as a GIF whose frames, decoded
// with giflib, are those of a --record GIF of the same run over the same
// stretch, with the same delays; taken by a key script's `clip`, and by a
// clip begun late, as a replay in virtual time begins it.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <cstring>
#include <sstream>

#include "fixture.h"
#include "gif_frames.h"
#include "platform/host/clip.h"
#include "platform/host/gif.h"
#include "platform/host/key_script.h"
#include "platform/host/session.h"
#include "scene/maps.h"

namespace {

namespace fs = std::filesystem;
using pc::Nanoseconds;
using pc::host::ClipRecorder;
using pc::host::GifRecorder;
using gif_frames::decode;
using gif_frames::expect_stretch_of;
using gif_frames::length;
using gif_frames::Shown;

std::vector<std::uint8_t> file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A walk with turns and the brightness keys, clips taken as it goes: at
// 4.6 s, before ten seconds have passed; in the middle; after a walk; and
// after ten seconds of standing still.
constexpr char kWalk[] =
    "wait 1500\npress Down 400\nwait 300\npress Right 1500\nwait 500\npress LShift 100\nwait 300\nclip a.gif\n"
    "press Right 2000\npress Left 1500\nwait 500\npress Tab 300\nwait 500\npress RShift 200\nwait 400\n"
    "press Down 1500\npress Up 1500\nwait 600\nclip b.gif\n"
    "press Right 3000\npress PgDn 1000\nwait 600\nclip c.gif\n"
    "wait 12000\nclip d.gif\ndown Esc\nwait 500\n";
constexpr long kClipA = 460, kClipB = 1360, kClipC = 1820, kClipD = 3020;  // hundredths of a second

class ClipTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    dir_ = fs::temp_directory_path() / ("mapwalk-clip-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    was_ = fs::current_path();
    fs::current_path(dir_);  // where the script's clips go
    m.files.set_current_directory(fs::path(MAPWALK_BINARY_DIR) / "data");
  }
  void TearDown() override {
    fs::current_path(was_);
    fs::remove_all(dir_);
    MachineTest::TearDown();
  }
  fs::path dir_, was_;
};

TEST_F(ClipTest, clips_show_the_frames_and_delays_of_the_same_stretch_of_the_full_recording) {
  auto parsed = pc::host::parse_key_script(std::string_view(kWalk));
  ASSERT_EQ(parsed.error, "");
  pc::host::Session session({.program = {.name = "unit", .program = MAPS::main}, .script = std::move(parsed.script)});
  GifRecorder full;
  ASSERT_EQ(full.start(dir_ / "full.gif"), "");
  session.record_frames(&full);
  // Beside the session's own clip: one begun late, as a replay begins it,
  // in the middle of a walk, and taken at the moment of b.gif; and one fed
  // from power-on that tells the memory the ring takes.
  ClipRecorder late, measured;
  std::vector<std::uint8_t> late_clip;
  std::size_t most = 0;
  long first = -1;
  session.on_frame = [&](const pc::Screen& screen, std::uint64_t frame) {
    const Nanoseconds at = pc::frame_start(frame);
    if (first < 0) first = GifRecorder::centiseconds(at);
    if (at < 11'600'000'000) late.skip();
    else late.add(screen, at);
    measured.add(screen, at);
    most = std::max(most, measured.ring_bytes());
  };
  session.call_at(Nanoseconds(kClipB) * 10'000'000, [&] { late_clip = late.gif(m.clock.now()); });
  ASSERT_EQ(session.run(), 0);
  ASSERT_EQ(output, "Programmed by : Mirel Wunako (Trelk)");
  const std::vector<Shown> recorded = decode(file_bytes(dir_ / "full.gif"));
  ASSERT_GT(recorded.size(), 50u);

  const struct {
    const char* file;
    long at;
  } clips[] = {{"a.gif", kClipA}, {"b.gif", kClipB}, {"c.gif", kClipC}, {"d.gif", kClipD}};
  for (const auto& c : clips) {
    const std::vector<Shown> clip = decode(file_bytes(dir_ / c.file));
    expect_stretch_of(clip, c.at - first, recorded, c.file, c.at != kClipA);
    if (c.at == kClipA) EXPECT_EQ(length(clip), kClipA - first) << "a.gif holds the run from its start";
    else EXPECT_TRUE(length(clip) >= 1000 && length(clip) <= 1100) << c.file << " lasts " << length(clip);
  }
  EXPECT_EQ(decode(file_bytes(dir_ / "d.gif")).size(), 1u) << "ten seconds standing still are one picture";
  const std::vector<Shown> late_frames = decode(late_clip);
  expect_stretch_of(late_frames, kClipB - first, recorded, "the clip begun late", false);
  EXPECT_GT(length(late_frames), 150) << "the clip begun late holds what came after its first change";

  ::testing::Test::RecordProperty("ring_bytes_most", std::to_string(most));
  std::printf("the clip's ring held at most %zu bytes\n", most);
  EXPECT_LT(most, std::size_t{4} << 20);
}

}  // namespace

namespace {

TEST(clip, the_ring_holds_no_more_than_its_bound_and_a_clip_is_then_shorter) {
  // Noise over the whole screen, new at every second retrace: 90 KB a frame
  // encoded, more than the bound holds in ten seconds.
  std::vector<std::uint8_t> pixels(pc::kScreenBytes);
  pc::DacTable dac{};
  for (std::size_t k = 0; k < 256; ++k) dac[k] = {std::uint8_t(k & 63), std::uint8_t(k >> 2), std::uint8_t(63 - (k & 63))};
  ClipRecorder clip;
  std::uint32_t seed = 1;
  std::size_t most = 0;
  Nanoseconds at = 0;
  for (std::uint64_t frame = 0; frame < 2 * 70 * 11; frame += 2) {
    for (std::uint8_t& p : pixels) p = std::uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
    at = pc::frame_start(frame);
    clip.add({std::span<const std::uint8_t, pc::kScreenBytes>(pixels.data(), pc::kScreenBytes), dac, true}, at);
    most = std::max(most, clip.ring_bytes());
  }
  EXPECT_LE(most, ClipRecorder::kMostBytes + 100'000);
  const std::vector<Shown> frames = decode(clip.gif(at));
  EXPECT_GT(frames.size(), 100u);
  EXPECT_LT(length(frames), 1000);
}

TEST(clip, one_begun_late_keeps_only_the_pictures_a_recording_from_power_on_has_too) {
  // Changes 1/100 s apart are merged by a recording, and which of them it
  // keeps depends on where it began: one begun at b shows c, which the one
  // begun at a never shows. From the first change 2/100 s after the one
  // before (e) both write alike.
  const long changes[] = {0, 1, 2, 3, 5, 8, 12};  // a b c d e f g
  const fs::path gif = fs::temp_directory_path() / ("mapwalk-clip-late-" + std::to_string(::getpid()) + ".gif");
  GifRecorder full;
  ASSERT_EQ(full.start(gif), "");
  ClipRecorder late;
  std::vector<std::uint8_t> pixels(pc::kScreenBytes);
  pc::DacTable dac{};
  for (std::size_t k = 0; k < 8; ++k) dac[k] = {std::uint8_t(8 * k), 0, 0};
  for (std::size_t i = 0; i < std::size(changes); ++i) {
    std::fill(pixels.begin(), pixels.end(), std::uint8_t(i + 1));
    const pc::Screen screen{std::span<const std::uint8_t, pc::kScreenBytes>(pixels.data(), pc::kScreenBytes), dac, true};
    const Nanoseconds at = Nanoseconds(changes[i]) * 10'000'000;
    ASSERT_EQ(full.add(screen, at), "");
    if (i == 0) late.skip();
    else late.add(screen, at);
  }
  const Nanoseconds end = 200'000'000;
  const std::vector<Shown> clip = decode(late.gif(end));
  ASSERT_EQ(full.finish(end), "");
  const std::vector<Shown> recorded = decode(file_bytes(gif));
  fs::remove(gif);
  expect_stretch_of(clip, 20, recorded, "the clip begun late", false);
  ASSERT_FALSE(clip.empty());
  EXPECT_EQ(20 - length(clip), 5) << "the clip begins at e";
}

// A live host whose clock jumps to wherever the session would sleep to: the
// live part of a session runs at once.
class JumpingClock : public pc::host::Frontend {
 public:
  Nanoseconds clock() const override { return now_; }
  void gather(pc::host::Session&) override {}
  void sleep_until(pc::host::Session&, Nanoseconds until) override { now_ = std::max(now_, until); }
  void show(std::span<const std::uint32_t, pc::kScreenBytes>, pc::Area) override {}
  void show_status(const std::string&) override {}
  std::string save_screenshot(const std::string&, const pc::Screen&) override { return {}; }

 private:
  Nanoseconds now_ = 0;
};

TEST_F(ClipTest, a_resumed_session_clips_what_its_replay_showed_last_without_encoding_the_rest) {
  // The walk up to d.gif's moment as a recorded session, resumed, and a clip
  // taken with the hotkey's command a second after the resume: its ten
  // seconds reach back into the replay, which fed the clip only at its end.
  std::string walk = kWalk;
  walk = walk.substr(0, walk.find("clip d.gif"));
  for (const char* name : {"clip a.gif\n", "clip b.gif\n", "clip c.gif\n"}) walk.erase(walk.find(name), std::strlen(name));
  auto parsed = pc::host::parse_key_script(walk + "off\n");
  ASSERT_EQ(parsed.error, "");
  const Nanoseconds resumed = parsed.script.end;
  JumpingClock host;
  pc::host::Session session({.program = {.name = "unit", .program = MAPS::main},
                             .frontend = &host,
                             .script = std::move(parsed.script),
                             .resume = true});
  GifRecorder full;
  ASSERT_EQ(full.start(dir_ / "full.gif"), "");
  session.record_frames(&full);
  long first = -1;
  std::size_t skipped = 0;
  session.on_frame = [&](const pc::Screen&, std::uint64_t frame) {
    if (first < 0) first = GifRecorder::centiseconds(pc::frame_start(frame));
    skipped += pc::frame_start(frame) + ClipRecorder::kLead < resumed;
  };
  const Nanoseconds taken = resumed + 1'000'000'000;
  session.call_at(taken, [&] { session.command(pc::host::HostCommand::clip); });
  session.call_at(taken + 500'000'000, [&] { session.close(); });
  testing::internal::CaptureStderr();
  ASSERT_EQ(session.run(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "unit: clip unit-clip-0001.gif\n");
  EXPECT_GT(skipped, 500u) << "the session is too short for its replay to let frames go by";
  const std::vector<Shown> clip = decode(file_bytes(dir_ / "unit-clip-0001.gif"));
  expect_stretch_of(clip, GifRecorder::centiseconds(taken) - first, decode(file_bytes(dir_ / "full.gif")), "the clip");
  EXPECT_TRUE(length(clip) >= 1000 && length(clip) <= 1100) << length(clip);
}

}  // namespace
