// Rewinds of a live session that keeps moments to go back to: each step goes
// back to the last moment kept before its target and plays on from there.
// The way taken must be exactly the one that a replay from power-on gives.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "fixture.h"
#include "gif_frames.h"
#include "stepped_host.h"
#include "platform/host/gif.h"
#include "platform/host/key_script.h"
#include "platform/host/session.h"
#include "scene/maps.h"

namespace {

using pc::Nanoseconds;
using pc::host::Session;

constexpr Nanoseconds ms(double m) { return Nanoseconds(m * 1e6); }
constexpr long kClipAt = 2600;  // hundredths of a second

// USB HID usages of the keys the timeline presses.
constexpr int kRight = 0x4F, kLeft = 0x50, kDown = 0x51, kUp = 0x52, kEnd = 0x4D, kEsc = 0x29;
constexpr int kF9 = 0x42, kF10 = 0x43, kPause = 0x48, kCtrl = 0xE0, kAlt = 0xE2;

// A GIF recording that cannot be taken back: the session's rewinds then
// play from power-on.
class WithoutMarks : public pc::host::FrameRecording {
 public:
  explicit WithoutMarks(pc::host::FrameRecording& gif) : gif_(gif) {}
  std::string add(const pc::Screen& screen, Nanoseconds at) override { return gif_.add(screen, at); }
  std::string finish(Nanoseconds end) override { return gif_.finish(end); }
  std::string restart() override { return gif_.restart(); }

 private:
  pc::host::FrameRecording& gif_;
};

class RewindTest : public MachineTest {
 protected:
  struct Live {
    std::string keys;                  // the key script recorded
    std::string gif;                   // the GIF recorded
    std::vector<std::uint8_t> clip;    // the clip taken after the rewinds
    std::uint64_t first_frame_after_rewind = ~0ULL;  // the earliest frame shown after a rewind began
  };

  // The walk in real time on the stepped host: keys, two rewinds held for a
  // while of the host's time, and frame advances while paused.
  Live walk(bool from_power_on) {
    pc::host::SteppedHost host;
    Session session({.program = {.name = "unit", .program = MAPS::main}, .frontend = &host});
    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "rewind_test";
    std::filesystem::create_directories(dir);
    pc::host::KeyRecorder keys;
    pc::host::GifRecorder gif;
    WithoutMarks gif_without_marks(gif);
    EXPECT_EQ(keys.start(dir / "live.keys", "# unit"), "");
    EXPECT_EQ(gif.start(dir / "live.gif"), "");
    session.record_keys(&keys);
    if (from_power_on) session.record_frames(&gif_without_marks);
    else session.record_frames(&gif);
    Live live;
    bool rewound = false;
    session.on_frame = [&](const pc::Screen&, std::uint64_t frame) {
      if (rewound) live.first_frame_after_rewind = std::min(live.first_frame_after_rewind, frame);
    };
    auto press = [&](double at, int usage, bool down, pc::host::Modifiers held = {}) {
      session.call_at(ms(at), [&session, usage, down, held] { session.key(usage, down, false, held); });
    };
    auto key = [](int usage, bool down, pc::host::Modifiers held = {}) {
      return [=](Session& s) { s.key(usage, down, false, held); };
    };
    // A rewind held for `hold` of the host's time: a step at once and one
    // each time the picture of the last has stood for its while.
    auto rewind = [&](double at, double hold) {
      session.call_at(ms(at), [&, hold] {
        rewound = true;
        session.key(kCtrl, true, false, {});
        session.key(kF9, true, false, {.ctrl = true});
        host.later(ms(hold), key(kF9, false));
        host.later(ms(hold), key(kCtrl, false));
      });
    };
    press(700, kDown, true);
    press(1300, kDown, false);
    press(1300, kRight, true);
    press(1750, kRight, false);
    // Later on, where a rewind finds a moment kept more than a clip's lead
    // before where it goes.
    press(19100, kLeft, true);
    press(19900, kLeft, false);
    rewind(20500, 130);  // three steps: back to 19750, Left held there
    press(22000, kEnd, true);
    press(22600, kEnd, false);
    rewind(24000, 70);  // two steps
    press(24200.5, kUp, true);
    session.call_at(ms(24700), [&] {
      // Paused, two frames on, and on again.
      session.key(kAlt, true, false, {});
      session.key(kPause, true, false, {.alt = true});
      session.key(kPause, false, false, {.alt = true});
      session.key(kAlt, false, false, {});
      for (int step : {1, 2}) {
        host.later(ms(20 * step), key(kCtrl, true));
        host.later(ms(20 * step), key(kF10, true, {.ctrl = true}));
        host.later(ms(20 * step + 5), key(kF10, false));
        host.later(ms(20 * step + 5), key(kCtrl, false));
      }
      host.later(ms(70), key(kAlt, true));
      host.later(ms(70), key(kPause, true, {.alt = true}));
      host.later(ms(75), key(kPause, false));
      host.later(ms(75), key(kAlt, false));
    });
    press(25400, kUp, false);
    session.call_at(ms(kClipAt * 10), [&] { session.command(pc::host::HostCommand::clip); });
    press(26500, kEsc, true);
    press(26550, kEsc, false);
    m.files.set_current_directory(std::filesystem::path(MAPWALK_BINARY_DIR) / "data");
    EXPECT_EQ(session.run(), 0);
    std::ifstream text(dir / "live.keys");
    live.keys.assign(std::istreambuf_iterator<char>(text), {});
    std::ifstream bytes(dir / "live.gif", std::ios::binary);
    live.gif.assign(std::istreambuf_iterator<char>(bytes), {});
    live.clip = host.saved["unit-clip-0001.gif"];
    return live;
  }

  // `script` run headless, its frames into a GIF.
  std::string replay_gif(const std::string& script) {
    std::istringstream in(script);
    auto parsed = pc::host::parse_key_script(in);
    EXPECT_EQ(parsed.error, "");
    Session headless({.program = {.name = "unit", .program = MAPS::main}, .script = std::move(parsed.script)});
    const std::filesystem::path file = std::filesystem::path(testing::TempDir()) / "rewind_test" / "replay.gif";
    pc::host::GifRecorder gif;
    EXPECT_EQ(gif.start(file), "");
    headless.record_frames(&gif);
    m.files.set_current_directory(std::filesystem::path(MAPWALK_BINARY_DIR) / "data");
    EXPECT_EQ(headless.run(), 0);
    std::ifstream bytes(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(bytes), {}};
  }
};

// The same timeline twice: once with a GIF recording that cannot be taken
// back, whose rewinds play from power-on, and once going back to kept
// moments, the GIF cut back with them. Both record the same way taken,
// checks and all, and the same GIF, which the headless replay of the key
// script gives too; and the same clip, the same stretch of that GIF.
TEST_F(RewindTest, rewinds_from_kept_moments_take_the_way_a_replay_from_power_on_takes) {
  const Live from_power_on = walk(true);
  const Live from_moments = walk(false);
  EXPECT_EQ(from_power_on.first_frame_after_rewind, 0u) << "the rewinds did not play from power-on";
  // The moment of 2 s is the last kept before the program halted, from about 2.9 s to the key at 19.1 s.
  // Built without a stack of the program's own (the page's way), none is kept: both play from power-on.
  if (pc::ProgramStack::kKeepsFrames)
    EXPECT_GT(from_moments.first_frame_after_rewind, 100u) << "no rewind went back to a kept moment";
  else
    EXPECT_EQ(from_moments.first_frame_after_rewind, 0u) << "a moment was kept without a stack of the program's own";
  EXPECT_NE(from_moments.keys.find("check "), std::string::npos);
  EXPECT_EQ(from_moments.keys, from_power_on.keys);
  EXPECT_TRUE(from_moments.gif == from_power_on.gif) << "the GIFs differ";
  EXPECT_TRUE(replay_gif(from_moments.keys) == from_moments.gif) << "the replay's GIF differs from the one shown";
  // The clip, whose ten seconds reach back before where the rewinds went.
  const std::vector<gif_frames::Shown> recorded =
      gif_frames::decode(std::vector<std::uint8_t>(from_moments.gif.begin(), from_moments.gif.end()));
  gif_frames::expect_stretch_of(gif_frames::decode(from_moments.clip), kClipAt, recorded, "the clip");
  EXPECT_EQ(from_moments.clip, from_power_on.clip);
}

// Ctrl+F9 let go before the next service point still takes its one step,
// and the status says no more that it rewinds.
TEST_F(RewindTest, a_tap_of_the_rewind_key_takes_one_step) {
  pc::host::SteppedHost host;
  Session session({.program = {.name = "unit", .program = MAPS::main}, .frontend = &host});
  std::uint64_t last = 0;
  bool went_back = false;
  session.on_frame = [&](const pc::Screen&, std::uint64_t frame) {
    went_back = went_back || frame < last;
    last = frame;
  };
  session.call_at(ms(3000), [&] {
    session.key(kCtrl, true, false, {});
    session.key(kF9, true, false, {.ctrl = true});
    session.key(kF9, false, false, {});
    session.key(kCtrl, false, false, {});
  });
  session.call_at(ms(4000), [&] { session.key(kEsc, true, false, {}); });
  session.call_at(ms(4050), [&] { session.key(kEsc, false, false, {}); });
  m.files.set_current_directory(std::filesystem::path(MAPWALK_BINARY_DIR) / "data");
  EXPECT_EQ(session.run(), 0);
  EXPECT_TRUE(went_back) << "the tap took no step";
  EXPECT_EQ(host.status, "unit");
}

// Rewound while paused, the session stands still where it went back to, and
// Ctrl+F10 advances a frame from there; Alt+Pause then goes on.
TEST_F(RewindTest, a_rewind_while_paused_stays_paused_and_frame_advance_goes_on_from_there) {
  pc::host::SteppedHost host;
  Session session({.program = {.name = "unit", .program = MAPS::main}, .frontend = &host});
  auto tap = [](int usage, pc::host::Modifiers held, int modifier) {
    return [=](Session& s) {
      s.key(modifier, true, false, {});
      s.key(usage, true, false, held);
      s.key(usage, false, false, held);
      s.key(modifier, false, false, {});
    };
  };
  auto frame_shown = [&] {
    const std::string prefix = "unit - paused - frame ";
    return host.status.rfind(prefix, 0) == 0 ? std::stol(host.status.substr(prefix.size())) : -1L;
  };
  long paused_at = -1, after_rewind = -1, after_advance = -1;
  bool paused_after_rewind = false;
  session.call_at(ms(3000), [&] {
    tap(kPause, {.alt = true}, kAlt)(session);
    host.later(ms(50), [&](Session& s) {
      paused_at = frame_shown();
      tap(kF9, {.ctrl = true}, kCtrl)(s);
    });
    host.later(ms(150), [&](Session& s) {
      paused_after_rewind = s.paused();
      after_rewind = frame_shown();
      tap(kF10, {.ctrl = true}, kCtrl)(s);
    });
    host.later(ms(250), [&](Session& s) {
      after_advance = frame_shown();
      tap(kPause, {.alt = true}, kAlt)(s);
    });
    host.later(ms(5000), [](Session& s) { s.close(); });  // whatever went wrong (a pause that stays)
  });
  session.call_at(ms(4000), [&] { session.key(kEsc, true, false, {}); });
  session.call_at(ms(4050), [&] { session.key(kEsc, false, false, {}); });
  m.files.set_current_directory(std::filesystem::path(MAPWALK_BINARY_DIR) / "data");
  EXPECT_EQ(session.run(), 0);
  EXPECT_GE(paused_at, long(pc::frame_at(ms(3000))));
  EXPECT_TRUE(paused_after_rewind) << "the rewind ended the pause";
  // A quarter of a second back: 17 or 18 frames of 1/70.086 s.
  EXPECT_GE(paused_at - after_rewind, 17) << host.status;
  EXPECT_LE(paused_at - after_rewind, 18) << host.status;
  EXPECT_EQ(after_advance, after_rewind + 1) << "the frame advance did not go on from where the rewind went";
  EXPECT_EQ(host.status, "unit");
}

// Ctrl+F9 while a demo plays is not taken: the status never says that it
// rewinds, and the demo's end takes no step either.
TEST_F(RewindTest, a_rewind_key_during_a_demo_is_not_taken_and_the_status_says_no_rewind) {
  std::istringstream demo("wait 1500\n");
  auto parsed = pc::host::parse_key_script(demo);
  ASSERT_EQ(parsed.error, "");
  pc::host::SteppedHost host;
  Session session({.program = {.name = "unit", .program = MAPS::main}, .frontend = &host, .script = parsed.script});
  std::uint64_t last = 0;
  bool went_back = false;
  std::vector<std::string> statuses;
  session.on_frame = [&](const pc::Screen&, std::uint64_t frame) {
    went_back = went_back || frame < last;
    last = frame;
    if (statuses.empty() || statuses.back() != host.status) statuses.push_back(host.status);
  };
  session.call_at(ms(500), [&] {
    session.key(kCtrl, true, false, {});
    session.key(kF9, true, false, {.ctrl = true});
  });
  session.call_at(ms(900), [&] {
    session.key(kF9, false, false, {});
    session.key(kCtrl, false, false, {});
  });
  session.call_at(ms(3000), [&] { session.key(kEsc, true, false, {}); });
  session.call_at(ms(3050), [&] { session.key(kEsc, false, false, {}); });
  m.files.set_current_directory(std::filesystem::path(MAPWALK_BINARY_DIR) / "data");
  EXPECT_EQ(session.run(), 0);
  EXPECT_FALSE(went_back) << "a rewind was taken";
  for (const std::string& status : statuses) EXPECT_EQ(status.find("rewinding"), std::string::npos) << status;
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), "unit - no rewind until the script has played"),
            statuses.end());
}

// A GIF recording that goes to a pipe cannot be cut back or begun again: a
// rewind is refused with one line, and the pipe gets one whole GIF.
TEST_F(RewindTest, a_rewind_while_the_gif_goes_to_a_pipe_is_refused_in_one_line) {
  const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "rewind_test";
  std::filesystem::create_directories(dir);
  const std::filesystem::path fifo = dir / "pipe.gif";
  std::filesystem::remove(fifo);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string piped;
  std::thread reader([&] {
    std::ifstream in(fifo, std::ios::binary);
    piped.assign(std::istreambuf_iterator<char>(in), {});
  });
  pc::host::GifRecorder gif;
  ASSERT_EQ(gif.start(fifo), "");
  pc::host::SteppedHost host;
  Session session({.program = {.name = "unit", .program = MAPS::main}, .frontend = &host});
  session.record_frames(&gif);
  std::uint64_t last = 0;
  bool went_back = false;
  session.on_frame = [&](const pc::Screen&, std::uint64_t frame) {
    went_back = went_back || frame < last;
    last = frame;
  };
  for (const double at : {2500.0, 3000.0}) {
    session.call_at(ms(at), [&] {
      session.key(kCtrl, true, false, {});
      session.key(kF9, true, false, {.ctrl = true});
      host.later(ms(100), [](Session& s) { s.key(kF9, false, false, {}); });
      host.later(ms(100), [](Session& s) { s.key(kCtrl, false, false, {}); });
    });
  }
  session.call_at(ms(4000), [&] { session.key(kEsc, true, false, {}); });
  session.call_at(ms(4050), [&] { session.key(kEsc, false, false, {}); });
  m.files.set_current_directory(std::filesystem::path(MAPWALK_BINARY_DIR) / "data");
  testing::internal::CaptureStderr();
  const int status = session.run();
  const std::string said = testing::internal::GetCapturedStderr();
  reader.join();
  std::filesystem::remove(fifo);
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(went_back);
  const std::string line = "unit: rewind: not while --record writes to a pipe or a device, which cannot be cut back\n";
  EXPECT_EQ(said, line + line);
  ASSERT_GT(piped.size(), 6u);
  std::size_t streams = 0;
  for (std::size_t at = piped.find("GIF89a"); at != std::string::npos; at = piped.find("GIF89a", at + 1)) ++streams;
  EXPECT_EQ(streams, 1u) << "a GIF stream for each rewind";
  EXPECT_EQ(piped.back(), ';');
}

}  // namespace
