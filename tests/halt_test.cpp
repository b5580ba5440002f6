// A program that does nothing but poll for a second halts until its next
// interrupt where the script says `halt` and in every live session: it sees
// its keys when it would have, and a live run stopped while it is halted
// ends, with its recordings, when it was stopped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fixture.h"
#include "stepped_host.h"
#include "keyboard/v256key.h"
#include "platform/dos.h"
#include "platform/host/capture.h"
#include "platform/host/gif.h"
#include "platform/host/key_script.h"
#include "platform/host/session.h"
#include "scene/maps.h"

namespace {

using pc::Nanoseconds;

// Polls ESC until it is pressed, counting its reads.
void polling_program() {
  setkeyint();
  std::uint32_t polls = 0;
  while (ESC == 0) ++polls;
  resetkeyint();
  dos::printf("%u polls, Esc seen at %llu ns", polls, static_cast<unsigned long long>(pc::machine().clock.now()));
}

pc::host::KeyScript parsed(const std::string& text) {
  auto parsed = pc::host::parse_key_script(text);
  EXPECT_EQ(parsed.error, "") << text;
  return std::move(parsed.script);
}

class Halting : public MachineTest {
 protected:
  void TearDown() override {
    m.set_output([](std::string_view t) { std::fwrite(t.data(), 1, t.size(), stdout); });
    MachineTest::TearDown();
  }
};

// Halted, the program makes only the reads of its first second, and still
// sees Esc just after the key went down; a shot in between does not wake it.
TEST_F(Halting, a_program_that_only_polls_halts_until_its_next_interrupt) {
  const auto dir = std::filesystem::path(testing::TempDir()) / "halt_test";
  std::filesystem::create_directories(dir);
  struct Case {
    std::string script;
    std::uint32_t fewest_polls, most_polls;
  };
  const Case cases[] = {
      // A recording without halt (a recorder's header) polls on; a script
      // that no recorder wrote halts from its start.
      {"# test 1.0, --data data: no files\nwait 5000\ndown Esc\n", 4'900'000, 5'000'000},
      {"wait 5000\ndown Esc\n", 990'000, 1'000'001},
      {"halt\nwait 5000\ndown Esc\n", 990'000, 1'000'001},
      {"halt\nwait 2500\nshot " + (dir / "halted.raw").string() + "\nwait 2500\ndown Esc\n", 990'000, 1'000'001},
  };
  for (const Case& c : cases) {
    pc::host::Session host(
        {.program = {.name = "test"}, .script = parsed(c.script), .write_shot = pc::host::write_shot_file});
    std::string out;
    m.set_output([&](std::string_view t) { out += t; });
    EXPECT_EQ(m.run(polling_program, &host), 0) << c.script;
    unsigned polls = 0;
    unsigned long long at = 0;
    ASSERT_EQ(std::sscanf(out.c_str(), "%u polls, Esc seen at %llu ns", &polls, &at), 2) << out;
    EXPECT_GE(polls, c.fewest_polls) << c.script;
    EXPECT_LE(polls, c.most_polls) << c.script;
    EXPECT_GE(at, 5'000'000'000u) << c.script;
    EXPECT_LT(at, 5'000'050'000u) << c.script;
  }
  EXPECT_EQ(std::filesystem::file_size(dir / "halted.raw"), 64000u + 768u);
}

// The walk halted between its steps shows what it showed polling on: the
// same GIF from a script with `halt` and without.
TEST_F(Halting, the_walk_halted_between_steps_records_the_same_gif) {
  const std::string walk = "wait 700\ndown Down\nwait 600\nup Down\nwait 2500\ndown Right\nwait 450\nup Right\n"
                           "wait 3000\npress Esc\n";
  std::string gifs[2];
  for (int halting = 0; halting < 2; ++halting) {
    pc::host::Session session(
        {.program = {.name = "unit", .program = MAPS::main},
         .script = parsed((halting ? "halt\n" : "# unit 1.0, --data data: polling on\n") + walk)});
    const auto file = std::filesystem::path(testing::TempDir()) / "halt_test" / "walk.gif";
    std::filesystem::create_directories(file.parent_path());
    pc::host::GifRecorder gif;
    ASSERT_EQ(gif.start(file), "");
    session.record_frames(&gif);
    m.files.set_current_directory(std::filesystem::path(MAPWALK_BINARY_DIR) / "data");
    m.set_output([](std::string_view) {});
    EXPECT_EQ(session.run(), 0);
    std::ifstream bytes(file, std::ios::binary);
    gifs[halting].assign(std::istreambuf_iterator<char>(bytes), {});
  }
  EXPECT_GT(gifs[0].size(), 10000u);
  EXPECT_TRUE(gifs[0] == gifs[1]) << "the GIFs differ";
}

// A live walk left standing, then closed: the machine halted long before,
// but its key script ends with `off` where the window closed, and begins
// with `halt` at power-on.
TEST_F(Halting, a_live_run_closed_while_halted_ends_when_it_was_closed) {
  pc::host::SteppedHost host;
  pc::host::Session session({.program = {.name = "unit", .program = MAPS::main}, .frontend = &host});
  const auto file = std::filesystem::path(testing::TempDir()) / "halt_test" / "live.keys";
  std::filesystem::create_directories(file.parent_path());
  pc::host::KeyRecorder keys;
  ASSERT_EQ(keys.start(file, "# unit"), "");
  session.record_keys(&keys);
  int frames_standing = 0;  // presented from 3 s to 9 s
  session.on_frame = [&](const pc::Screen&, std::uint64_t frame) {
    const Nanoseconds at = pc::frame_start(frame);
    frames_standing += at > 3'000'000'000 && at < 9'000'000'000;
  };
  constexpr int kDown = 0x51;
  session.call_at(700'000'000, [&] { session.key(kDown, true, false, {}); });
  session.call_at(1'300'000'000, [&] {
    session.key(kDown, false, false, {});
    host.later(8'000'000'000, [](pc::host::Session& s) { s.close(); });
  });
  m.files.set_current_directory(std::filesystem::path(MAPWALK_BINARY_DIR) / "data");
  EXPECT_EQ(session.run(), 0);
  std::ifstream in(file);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  const pc::host::KeyScript script = parsed(text);
  ASSERT_FALSE(script.events.empty());
  const auto halt = std::find_if(script.events.begin(), script.events.end(),
                                 [](const auto& e) { return e.kind == pc::host::ScriptEvent::Kind::halt; });
  ASSERT_NE(halt, script.events.end()) << text;
  EXPECT_LT(halt->at, 1'000'000u) << "halting from power-on";
  EXPECT_EQ(script.events.back().kind, pc::host::ScriptEvent::Kind::off) << text;
  EXPECT_NEAR(double(script.end), 9.3e9, 2e6) << text;
  EXPECT_EQ(frames_standing, 0) << "the program did not halt";
}

}  // namespace
