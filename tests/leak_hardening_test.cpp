// A whole scripted walk with recording loses no memory: the emulated heap
// is empty when the program has ended, and, in a build with
// AddressSanitizer, LeakSanitizer finds nothing unreachable on the host,
// both in this process and in the mapwalk executable.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "platform/host/run.h"
#include "platform/machine.h"
#include "scene/maps.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with a macro of its own, Clang through __has_feature, which gets
// a nested #if because a preprocessor without it could not parse the call.
#define MAPWALK_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MAPWALK_LSAN 1
#endif
#endif
#ifdef MAPWALK_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace {

namespace fs = std::filesystem;

const fs::path kBinaryDir = MAPWALK_BINARY_DIR;

// Every direction, the diagonals, the brightness keys, a shot, then Esc.
constexpr char kWalk[] =
    "wait 500\n"
    "press Right 600\npress Down 600\npress PgDn 300\npress End 300\n"
    "press Left 300\npress Up 300\npress Home 300\npress PgUp 300\n"
    "press LShift\nwait 300\npress RShift\nwait 300\npress Tab\nwait 1600\n"
    "press KP6 300\nshot SHOT\n"
    "down Esc\n";

// Gives each test a fresh directory for the script, the shot and the recording, so that no file of
// an earlier run can satisfy the size checks.
class WalkWithRecording : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kBinaryDir / "data" / "gwpic.dat")) << "build the data files first";
    // mkdtemp writes the final name over the X's, so it needs a writable buffer. dir_ is set only
    // once that has worked; until then it is empty and TearDown removes nothing.
    std::string pattern = (fs::temp_directory_path() / "mapwalk-leaks-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::string script = kWalk;
    // The search is case-sensitive, so it passes over the command shot and finds its argument.
    script.replace(script.find("SHOT"), 4, (dir_ / "walk.png").string());
    // The temporary stream closes at the end of the statement, so the script is complete on disk
    // before a test uses it.
    std::ofstream(dir_ / "walk.keys") << script;
  }
  void TearDown() override {
    // With an error code, a failed removal does not throw.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::vector<std::string> args() const {
    return {"--headless", "--keys", (dir_ / "walk.keys").string(), "--data", (kBinaryDir / "data").string(),
            "--record", (dir_ / "walk.gif").string()};
  }
  fs::path dir_;
};

TEST_F(WalkWithRecording, in_this_process_nothing_is_left_on_either_heap) {
  std::string output;
  pc::machine().set_output([&output](std::string_view text) { output += text; });
  std::vector<std::string> words = {"mapwalk"};
  for (const std::string& a : args()) words.push_back(a);
  // The pointers are taken only when words is complete, since growing it could move the strings
  // they point into.
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  const int status = pc::host::run(int(argv.size()), argv.data(),
                                   {.name = "mapwalk", .summary = "walk", .program = MAPS::main,
                                    .data_files = {"gwmap.001", "gwpic.dat"}});
  // The capturing lambda refers to the local output, so it must be replaced before the test
  // returns.
  pc::machine().set_output([](std::string_view t) { std::fwrite(t.data(), 1, t.size(), stdout); });

  EXPECT_EQ(status, 0);
  EXPECT_EQ(output, "Programmed by : Mirel Wunako (Trelk)");
  EXPECT_TRUE(pc::machine().heap.blocks().empty()) << pc::machine().heap.blocks().size() << " blocks left";
  EXPECT_GT(fs::file_size(dir_ / "walk.gif"), 1000u);
  EXPECT_GT(fs::file_size(dir_ / "walk.png"), 100u);
#ifdef MAPWALK_LSAN
  // Returns nonzero on a leak but lets the process go on, so the loss fails this test alone.
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "LeakSanitizer found memory lost on the host (see above)";
#endif
}

TEST_F(WalkWithRecording, the_executable_ends_with_status_0_and_no_leak_report) {
  const fs::path mapwalk = kBinaryDir / "mapwalk";
  ASSERT_TRUE(fs::exists(mapwalk));
  // A sanitizer build reports leaks at exit and then fails.
  const child_process::Outcome r =
      child_process::run(mapwalk, args(), dir_, {.env = {{"ASAN_OPTIONS", "detect_leaks=1"}}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("LeakSanitizer"), std::string::npos) << r.err;
  EXPECT_GT(fs::file_size(dir_ / "walk.gif"), 1000u);
}

}  // namespace
