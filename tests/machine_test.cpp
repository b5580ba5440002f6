// The emulated PC itself: the far heap, memory, the interrupt controller and
// the headless runner's determinism, the pacing of a real-time host.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fixture.h"
#include "graphics/graphics.h"
#include "keyboard/v256key.h"
#include "platform/dos.h"
#include "platform/host/session.h"
#include "platform/host/key_names.h"

namespace {

using FarHeap = MachineTest;

// A request of 65520 bytes is 16 short of a 64 KB segment, so the block fits without its offset
// wrapping only if it starts at offset 16 or less.
TEST_F(FarHeap, blocks_lie_in_one_segment_and_come_back_on_release) {
  const FarPtr a = dos::farmalloc(65520);
  const FarPtr b = dos::farcalloc(100, 3);
  ASSERT_TRUE(a && b);
  EXPECT_LE(a.offset() + 65520u, 0x10000u);
  EXPECT_GE(a.linear(), pc::Heap::kBase);
  EXPECT_LE(b.linear() + 300, pc::Heap::kEnd);
  EXPECT_NE(a.linear(), b.linear());
  ASSERT_EQ(m.heap.blocks().size(), 2u);
  EXPECT_EQ(m.heap.blocks()[1].size, 300u);
  dos::farfree(a);
  dos::farfree(b);
  EXPECT_TRUE(m.heap.blocks().empty());
}

// The 0xAA bytes stay behind when the block is released, so if farcalloc is given the same memory
// again, zeros can come only from its own clearing.
TEST_F(FarHeap, farcalloc_clears_what_an_earlier_block_left) {
  const FarPtr a = dos::farmalloc(64);
  for (int k = 0; k < 64; ++k) dos::pokeb(a + k, 0xAA);
  dos::farfree(a);
  const FarPtr b = dos::farcalloc(64, 1);
  for (int k = 0; k < 64; ++k) ASSERT_EQ(dos::peekb(b + k), 0);
}

// The limit counts what is already held: after 900 of 1000 bytes, 200 more would make 1100 and is
// refused. A request for 0 bytes fails although 100 are left, and a limit of 0 refuses even one
// byte while the first block is still held.
TEST_F(FarHeap, the_limit_makes_allocations_fail) {
  m.heap.set_limit(1000);
  EXPECT_TRUE(dos::farmalloc(900));
  EXPECT_FALSE(dos::farmalloc(200));
  EXPECT_FALSE(dos::farmalloc(0));
  m.heap.set_limit(0);
  EXPECT_FALSE(dos::farcalloc(1, 1));
}

TEST_F(FarHeap, the_heap_never_hands_out_video_memory) {
  std::vector<FarPtr> all;
  while (const FarPtr p = dos::farmalloc(60000)) all.push_back(p);
  // The loop above ends at the first null pointer. Eight blocks of 60000 bytes are 480000, which
  // keeps the check below from passing on a heap that gave out next to nothing.
  EXPECT_GE(all.size(), 8u);
  for (const FarPtr p : all) EXPECT_LE(p.linear() + 60000, pc::kVideoBase);
}

// A program that moves a box to the right while Right is held and draws the
// time into the screen, so that two runs can be compared frame by frame.
void box_program() {
  setvmode(0x13);
  // ESC and RIGHT are set by the interrupt handler, so it has to be in place before the loop polls
  // them, and it is taken out again before the program returns.
  setkeyint();
  std::uint16_t x = 0;
  while (ESC == 0) {
    // x stops at 300, which puts the box's right edge at 309, still inside the 320 columns of mode
    // 13h.
    if (RIGHT == 1 && x < 300) {
      // The old place is painted over in colour 0 before the box is drawn one column on; without
      // this it would leave a trail of colour 12. How far x gets depends on how long Right is held
      // in emulated time, so both the picture and the printed x show a difference in timing.
      fill_box(x, 50, std::uint16_t(x + 9), 59, 0);
      ++x;
      fill_box(x, 50, std::uint16_t(x + 9), 59, 12);
    }
  }
  resetkeyint();
  setvmode(3);
  dos::printf("done at %u", x);
}

// The output function set here keeps a reference to the caller's out and stays in the machine
// after the run. A caller therefore has to set another one before its string goes out of scope, as
// the tests below do in their last line.
std::string run_script(const std::string& script, int& status, std::string& out) {
  std::istringstream in(script);
  auto parsed = pc::host::parse_key_script(in);
  EXPECT_EQ(parsed.error, "");
  pc::host::Session host(parsed.script, "test");
  out.clear();
  pc::machine().set_output([&](std::string_view t) { out += t; });
  status = pc::machine().run(box_program, &host);
  return out;
}

TEST(HeadlessRun, the_same_script_gives_the_same_run) {
  // The process id in the name keeps test processes running at the same time out of each other's
  // files.
  const auto dir = std::filesystem::temp_directory_path() / ("mapwalk-det-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string script = "wait 200\ndown Right\nwait 333\nshot " + (dir / "a.raw").string() +
                             "\nup Right\nwait 50\npress Esc 30\n";
  int status1 = 0, status2 = 0;
  std::string out1, out2;
  run_script(script, status1, out1);
  // Both runs use the identical script and so write to the same path; the first shot has to be
  // moved away before the second run replaces it.
  std::filesystem::rename(dir / "a.raw", dir / "first.raw");
  run_script(script, status2, out2);
  EXPECT_EQ(status1, 0);
  EXPECT_EQ(status2, 0);
  EXPECT_EQ(out1, out2);
  // Two runs in which the box never moved would also be equal, so the position must have left 0.
  EXPECT_NE(out1, "done at 0");
  auto slurp = [](const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  };
  const std::string a = slurp(dir / "first.raw"), b = slurp(dir / "a.raw");
  // A raw shot is 320 x 200 pixels of one byte, 64000 in all, and a palette of 256 x 3 bytes.
  EXPECT_EQ(a.size(), 64000u + 768u);
  EXPECT_EQ(a, b);
  EXPECT_NE(a.find('\x0c'), std::string::npos);  // the box is in the shot
  std::filesystem::remove_all(dir);
  pc::machine().set_output([](std::string_view t) { std::fwrite(t.data(), 1, t.size(), stdout); });
}

// No Esc ever comes, so box_program would loop for good; the run has to be ended from outside,
// before the final printf, which is why the output is empty.
TEST(HeadlessRun, a_script_that_ends_before_the_program_stops_it) {
  int status = 0;
  std::string out;
  run_script("wait 10\n", status, out);
  EXPECT_EQ(status, pc::host::status_code(pc::host::ExitStatus::script_exhausted));
  EXPECT_EQ(out, "");
  pc::machine().set_output([](std::string_view t) { std::fwrite(t.data(), 1, t.size(), stdout); });
}

TEST(HeadlessRun, off_switches_the_machine_off_at_its_time_with_status_0) {
  // Starting from -1 shows that the 0 expected below was really set by the run.
  int status = -1;
  std::string out;
  testing::internal::CaptureStderr();
  run_script("wait 200\ndown Right\nwait 100.5\noff\n", status, out);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // not a script that ran out
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "");  // the program never got to its end
  EXPECT_TRUE(pc::machine().switched_off());
  // 200 + 100.5 ms is 300500000 ns; the switch-off may come up to 0.1 ms late but not early.
  EXPECT_GE(pc::machine().clock.now(), 300'500'000u);
  EXPECT_LT(pc::machine().clock.now(), 300'600'000u);  // at the first service point from then on
  // A second run on the same machine that ends by itself shows that the switched-off state does
  // not carry over.
  run_script("wait 200\npress Esc\n", status, out);
  EXPECT_FALSE(pc::machine().switched_off());
  pc::machine().set_output([](std::string_view t) { std::fwrite(t.data(), 1, t.size(), stdout); });
}

TEST(KeyScript, bad_lines_are_reported_with_their_number) {
  struct Case {
    const char* script;
    const char* error;
  };
  const Case cases[] = {
      {"press Esc\nhop\n", "line 2: unknown command 'hop' (down, up, press, wait, shot, clip, off, check, halt)"},
      {"# fine\n\ndown Foo\n", "line 3: unknown key 'Foo'"},
      {"wait -5\n", "line 1: '-5' is not a time in milliseconds"},
      {"press Up 20 30\n", "line 1: press takes a key and a hold time"},
      {"shot screen.bmp\n", "line 1: shot writes .png or .raw files, not 'screen.bmp'"},
      {"up\n", "line 1: up needs a key name"},
      {"off now\n", "line 1: off takes nothing"},
      {"wait 5\noff\n# the end\n\nwait 10\n", "line 5: the PC is off from line 2: nothing can follow off"},
      {"off\noff\n", "line 2: the PC is off from line 1: nothing can follow off"},
      // Key names are case-blind, commands are not.
      {"WAIT 500\n", "line 1: unknown command 'WAIT' (down, up, press, wait, shot, clip, off, check, halt)"},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.script);
    EXPECT_EQ(pc::host::parse_key_script(in).error, c.error) << c.script;
  }
}

TEST(KeyScript, press_and_wait_take_their_time) {
  std::istringstream in("press KP8\nwait 100 # a comment\npress left 5.5\nshot a.png\n");
  const auto parsed = pc::host::parse_key_script(in);
  ASSERT_EQ(parsed.error, "");
  const auto& e = parsed.script.events;
  // A press makes two events, down and up, a wait makes none and the shot one: 2 + 2 + 1. Without
  // a hold time a press lasts 20 ms, so the times run 0, 20, 120, 125.5 ms, and the shot adds
  // nothing to the end.
  ASSERT_EQ(e.size(), 5u);
  EXPECT_EQ(e[0].at, 0u);
  EXPECT_EQ(e[1].at, 20'000'000u);
  EXPECT_EQ(e[2].at, 120'000'000u);
  EXPECT_TRUE(e[2].key.extended);  // the grey Left key
  EXPECT_FALSE(e[0].key.extended);  // keypad 8
  EXPECT_EQ(e[3].at, 125'500'000u);
  EXPECT_EQ(e[4].kind, pc::host::ScriptEvent::Kind::shot);
  EXPECT_EQ(parsed.script.end, 125'500'000u);
}

// Read from a file a buffer at a time, a script gives what its text gives,
// its lines split across the reads as anywhere else.
TEST(KeyScript, a_script_read_from_a_file_reads_as_its_text) {
  std::string text = "# a long one\n";
  for (int i = 0; i < 30000; ++i) text += i % 7 ? "wait 1.5\n" : "press Right 3 # and on\n";
  text += "check 0123abcd 4567ef89\noff";  // no line break at the end
  const auto path = std::filesystem::path(testing::TempDir()) / "long-script.keys";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is opened for reading.
  std::ofstream(path, std::ios::binary) << text;
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  pc::host::ScriptReader reader(fd, "long-script.keys");
  const auto from_file = pc::host::parse_key_script(reader);
  ::close(fd);
  const auto from_text = pc::host::parse_key_script(std::string_view(text));
  ASSERT_EQ(from_file.error, "");
  // The sizes must agree before the loop, which uses one index for both lists.
  ASSERT_EQ(from_file.script.events.size(), from_text.script.events.size());
  for (std::size_t i = 0; i < from_text.script.events.size(); ++i) {
    const auto &a = from_file.script.events[i], &b = from_text.script.events[i];
    ASSERT_TRUE(a.at == b.at && a.kind == b.kind && a.line == b.line && a.crc == b.crc && a.frames == b.frames) << i;
  }
  EXPECT_EQ(from_file.script.end, from_text.script.end);
  EXPECT_EQ(from_file.script.header, "# a long one");
  EXPECT_EQ(from_text.script.events.back().kind, pc::host::ScriptEvent::Kind::off);
  EXPECT_EQ(from_text.script.events[from_text.script.events.size() - 2].frames, 0x4567ef89u);
}

// Finer than a nanosecond, a time is rounded to the nearest.
TEST(KeyScript, times_are_rounded_to_the_nanosecond) {
  // 12.0003456 ms is 12000345.6 ns and rounds up to 12000346; the last wait is 0.4 ns and rounds
  // to nothing, so the end equals the time of the key.
  const auto parsed = pc::host::parse_key_script(std::string_view("wait 12.0003456\ndown Esc\nwait 0.0000004\n"));
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.script.events[0].at, 12'000'346u);
  EXPECT_EQ(parsed.script.end, 12'000'346u);
}

// A script halts from its start unless its first line is a recorder's header.
TEST(KeyScript, a_script_that_no_recorder_wrote_halts_from_its_start) {
  struct Case {
    const char* script;
    bool halts;
  };
  // The word --data in a first comment is not enough to pass for a recorder's header, as the last
  // case shows, and an empty script halts too.
  const Case cases[] = {
      {"wait 10\n", true},
      {"# my walk\nwait 10\n", true},
      {"", true},
      {"# mapwalk 0.1.0, --data data: gwmap.001 (256 bytes, CRC-32 bbbb132b)\nwait 10\n", false},
      {"# picshow 2, --data /a b: no files\n", false},
      {"# a walk, --data and all\n", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pc::host::parse_key_script(std::string_view(c.script)).script.halts_from_start, c.halts) << c.script;
}

TEST(KeyScript, off_comes_at_its_time_and_ends_the_script) {
  std::istringstream in("press Esc 10\nwait 0.5 # then\n  off  # switched off\n\n# nothing after it\n");
  const auto parsed = pc::host::parse_key_script(in);
  ASSERT_EQ(parsed.error, "");
  const auto& e = parsed.script.events;
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[2].kind, pc::host::ScriptEvent::Kind::off);
  EXPECT_EQ(e[2].at, 10'500'000u);
  EXPECT_EQ(parsed.script.end, 10'500'000u);
}

TEST(KeyScript, key_names_in_any_case_name_their_keys) {
  struct Case {
    const char* name;
    pc::ScanKey key;
  };
  // The plain arrow names mean the grey keys, with the extended flag, while KP8 has the same scan
  // code 0x48 without it.
  const Case cases[] = {
      {"Esc", {0x01, false}},       {"LSHIFT", {0x2A, false}},     {"up", {0x48, true}},
      {"KP8", {0x48, false}},       {"PrtSc", pc::kPrintScreen},   {"prtsc", pc::kPrintScreen},
      {"Pause", pc::kPause},        {"PAUSE", pc::kPause},         {"NumLock", {0x45, false}},
      {"q", {0x10, false}},         {"7", {0x08, false}},
  };
  for (const Case& c : cases) {
    const auto key = pc::host::key_by_name(c.name);
    ASSERT_TRUE(key) << c.name;
    EXPECT_EQ(*key, c.key) << c.name;
  }
  for (const char* none : {"PrintScreen", "Break", "F13", ""}) EXPECT_FALSE(pc::host::key_by_name(none)) << none;
}

// A real-time host whose clock moves only when the machine waits for it.
struct PacedHost : pc::Host {
  double speed = 1;
  // Starting 5000 s away from zero, this clock is of use only through differences; taking its raw
  // value for the machine's time would give waits far off the expected ones.
  pc::Nanoseconds clock = 5'000'000'000'000;  // the host's time at boot
  pc::Nanoseconds waited = 0;
  void present(const pc::Screen&, std::uint64_t) override {}
  pc::Nanoseconds service(pc::Machine&, pc::Nanoseconds now) override { return now + 1'000'000; }
  double real_time_speed() const override { return speed; }
  pc::Nanoseconds host_clock() const override { return clock; }
  void wait(pc::Nanoseconds duration) override {
    clock += duration;
    waited += duration;
  }
};

using Pacing = MachineTest;

// The cases share one boot, so each change of speed has to count from the current moment. Going
// from speed 1 to 1/16 after 1000 ms, 100 ms more should take 1600 ms of the host's time; reckoned
// from boot, 1100 ms would be due at 17600 and the wait would be 16600. After speed 0 the machine
// has run 1000 ms without waiting, and the next case must not make up for that.
TEST_F(Pacing, a_new_speed_paces_the_machine_on_from_where_it_is) {
  PacedHost host;
  m.boot(&host);
  struct Case {
    double speed;  // 0: as fast as the host allows
    double emulated_ms, host_ms;  // the machine's time and the host's that it takes
  };
  const Case cases[] = {{1, 1000, 1000}, {1.0 / 16, 100, 1600}, {16, 1000, 62.5}, {0, 1000, 0},
                        {2, 1000, 500},  {1, 100, 100}};
  for (const Case& c : cases) {
    host.speed = c.speed;
    host.waited = 0;
    m.idle_for(pc::Nanoseconds(c.emulated_ms * 1e6));
    // The machine keeps within 4 ms of the host clock, at its speed.
    const double slack_ms = c.speed > 0 ? 5 / c.speed : 0;
    EXPECT_NEAR(double(host.waited) / 1e6, c.host_ms, slack_ms) << "speed " << c.speed;
  }
  // The host is a local of this test, so the machine is booted without it before it is destroyed.
  m.boot();
}

}  // namespace
