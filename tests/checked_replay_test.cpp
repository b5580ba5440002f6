// Checked recordings: a recorded session carries the screen's CRC-32 about
// once a second and at the end; its replay verifies each, stops at the
// first that differs (status 4, the script's line named), and says at the
// start when the data files are not the recorded ones. --resume goes on
// with a recorded session in the window.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "child_process.h"

namespace {

namespace fs = std::filesystem;
using child_process::Outcome;

const fs::path kBinaryDir = MAPWALK_BINARY_DIR;
const fs::path kMapwalk = kBinaryDir / "mapwalk";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
void write_file(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A walk with a turn: Down, then Right, then Esc.
constexpr char kWalk[] = "wait 600\npress Down 400\nwait 300\npress Right 700\nwait 1500\npress Esc 50\nwait 500\n";

class CheckedReplay : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "mapwalk-checks-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::create_directories(dir_ / "data");
    for (const char* file : {"gwmap.001", "gwpic.dat"}) fs::copy_file(kBinaryDir / "data" / file, dir_ / "data" / file);
    write_file(dir_ / "walk.keys", kWalk);
    // The recording: the walk replayed with --record-keys.
    const Outcome r = mapwalk({"--headless", "--keys", "walk.keys", "--record-keys", "rec.keys", "--record", "rec.gif"});
    ASSERT_EQ(r.status, 0) << r.err;
    recorded_ = read_file(dir_ / "rec.keys");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  Outcome mapwalk(std::vector<std::string> args) {
    args.insert(args.begin(), {"--data", (dir_ / "data").string()});
    return child_process::run(kMapwalk, args, dir_, {.cwd = dir_});
  }
  fs::path dir_;
  std::string recorded_;
};

TEST_F(CheckedReplay, a_recording_carries_checks_about_once_a_second_and_replays_clean_to_the_same_gif) {
  std::istringstream lines(recorded_);
  int checks = 0;
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("check ", 0) == 0) {
      EXPECT_TRUE(std::regex_match(line, std::regex("check [0-9a-f]{8} [0-9a-f]{8}"))) << line;
      ++checks;
    }
  EXPECT_GE(checks, 4) << recorded_;  // four seconds and the end
  EXPECT_LE(checks, 6) << recorded_;
  const Outcome replay = mapwalk({"--headless", "--keys", "rec.keys", "--record", "replay.gif"});
  EXPECT_EQ(replay.status, 0) << replay.err;
  EXPECT_EQ(replay.err, "");
  EXPECT_TRUE(read_file(dir_ / "replay.gif") == read_file(dir_ / "rec.gif"));
  // A hand-written script has none and runs as ever.
  EXPECT_EQ(mapwalk({"--headless", "--keys", "walk.keys"}).status, 0);
}

TEST_F(CheckedReplay, a_changed_key_stops_the_replay_at_the_first_check_that_differs) {
  std::string changed = recorded_;
  for (const char* from : {"down Right", "up Right"}) {
    const auto at = changed.find(from);
    ASSERT_NE(at, std::string::npos) << recorded_;
    changed.replace(at, std::string(from).size(), std::string(from).replace(std::string(from).find("Right"), 5, "Left"));
  }
  write_file(dir_ / "changed.keys", changed);
  // The first check after the turn is the first to differ.
  const auto turn = changed.find("down Left");
  int line = 1 + int(std::count(changed.begin(), changed.begin() + long(changed.find("check ", turn)), '\n'));

  const Outcome stopped = mapwalk({"--headless", "--keys", "changed.keys"});
  EXPECT_EQ(stopped.status, 4);
  EXPECT_TRUE(std::regex_match(stopped.err, std::regex("mapwalk: changed.keys line " + std::to_string(line) +
                                                        ": the screen at [0-9.]+ s is not the recorded one "
                                                        "\\(CRC-32 [0-9a-f]{8} expected, [0-9a-f]{8} found\\)\n")))
      << stopped.err;
  EXPECT_EQ(stopped.out, "") << "the replay ran on past the check";

  // --no-check runs to the end and tells the first difference there.
  const Outcome ran_on = mapwalk({"--headless", "--keys", "changed.keys", "--no-check"});
  EXPECT_EQ(ran_on.status, 4);
  EXPECT_EQ(ran_on.err, stopped.err);
  EXPECT_EQ(ran_on.out, "Programmed by : Mirel Wunako (Trelk)");
}

TEST_F(CheckedReplay, other_data_files_are_named_at_the_start_and_the_first_check_catches_them) {
  std::string map = read_file(dir_ / "data" / "gwmap.001");
  map[16 * 3 + 4] = map[16 * 3 + 4] == 1 ? 2 : 1;  // the cell below the start, another open tile
  write_file(dir_ / "data" / "gwmap.001", map);
  const Outcome r = mapwalk({"--headless", "--keys", "rec.keys"});
  EXPECT_EQ(r.status, 4);
  const std::string first_line = r.err.substr(0, r.err.find('\n') + 1);
  EXPECT_TRUE(std::regex_match(first_line,
                               std::regex("mapwalk: rec.keys was recorded with other data files: gwmap.001 \\(then 256 "
                                          "bytes, CRC-32 [0-9a-f]{8}; now 256 bytes, CRC-32 [0-9a-f]{8}\\); the replay "
                                          "will differ from the recording\n")))
      << r.err;
  EXPECT_EQ(first_line.find("gwpic.dat"), std::string::npos) << "the sheet is the same";
  EXPECT_NE(r.err.find("is not the recorded one"), std::string::npos) << r.err;
}

TEST_F(CheckedReplay, data_files_named_in_another_case_are_the_same_files) {
  // Recorded with lower-case names, replayed on the same bytes in upper case,
  // and the other way round: nothing to say, every check passes.
  for (const char* file : {"gwmap.001", "gwpic.dat"}) {
    std::string upper = file;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    fs::rename(dir_ / "data" / file, dir_ / "data" / upper);
  }
  const Outcome upper = mapwalk({"--headless", "--keys", "rec.keys", "--record-keys", "upper.keys"});
  EXPECT_EQ(upper.status, 0) << upper.err;
  EXPECT_EQ(upper.err, "");
  ASSERT_NE(read_file(dir_ / "upper.keys").find(" GWMAP.001 ("), std::string::npos) << read_file(dir_ / "upper.keys");
  for (const char* file : {"GWMAP.001", "GWPIC.DAT"}) {
    std::string lower = file;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    fs::rename(dir_ / "data" / file, dir_ / "data" / lower);
  }
  const Outcome lower = mapwalk({"--headless", "--keys", "upper.keys"});
  EXPECT_EQ(lower.status, 0) << lower.err;
  EXPECT_EQ(lower.err, "");
}

// A check covers every frame shown since the check before: a change that
// shows only between two checks (a diagonal step that is not taken, a dimmed
// moment before Esc) stops the replay at the next, where the screens of the
// checks alone are the same. A check without the frames' CRC, as older
// recordings have them, still checks its screen alone.
TEST_F(CheckedReplay, a_frame_that_differs_between_two_checks_stops_the_replay) {
  // Home steps up left from where the walk stands; End is blocked there.
  write_file(dir_ / "diagonal.keys", "wait 1000\npress Down 600\nwait 300\npress Right 300\nwait 300\npress Home 150\n"
                                     "wait 150\npress Esc 50\nwait 500\n");
  ASSERT_EQ(mapwalk({"--headless", "--keys", "diagonal.keys", "--record-keys", "diagonal-rec.keys"}).status, 0);
  const std::string recorded = read_file(dir_ / "diagonal-rec.keys");
  std::string end = recorded, dimmed = recorded;
  ASSERT_NE(end.find("down Home\n"), std::string::npos) << recorded;
  end.replace(end.find("down Home\n"), 10, "down End\n");  // and End is never let go
  dimmed.insert(dimmed.find("up Home\n") + 8, "press LShift 10\n");
  // The script with its checks of the screen alone: "check CRC FRAMES" cut to "check CRC".
  const auto screens_only = [](const std::string& script) {
    std::istringstream lines(script);
    std::string out;
    for (std::string line; std::getline(lines, line);)
      out += (line.rfind("check ", 0) == 0 ? line.substr(0, 14) : line) + "\n";
    return out;
  };
  for (const std::string& changed : {end, dimmed}) {
    write_file(dir_ / "changed.keys", changed);
    const Outcome stopped = mapwalk({"--headless", "--keys", "changed.keys"});
    EXPECT_EQ(stopped.status, 4) << changed;
    EXPECT_TRUE(std::regex_search(stopped.err, std::regex("line [0-9]+: the frames shown up to [0-9.]+ s are not the "
                                                          "recorded ones \\(CRC-32 [0-9a-f]{8} expected")))
        << stopped.err;
    // The screens of the checks alone: the same.
    write_file(dir_ / "older.keys", screens_only(changed));
    const Outcome older = mapwalk({"--headless", "--keys", "older.keys"});
    EXPECT_EQ(older.status, 0) << older.err;
  }
  EXPECT_EQ(mapwalk({"--headless", "--keys", "diagonal-rec.keys"}).status, 0);
}

TEST_F(CheckedReplay, bad_check_lines_are_refused_with_their_number) {
  for (const char* bad : {"check\n", "check 123\n", "check 1234567g\n", "check 12345678 9\n", "check 0x123456\n",
                          "check 12345678 1234567g\n", "check 12345678 12345678 12345678\n"}) {
    write_file(dir_ / "bad.keys", std::string("wait 10\n") + bad);
    const Outcome r = mapwalk({"--headless", "--keys", "bad.keys"});
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_EQ(r.err,
              "mapwalk: bad.keys: line 2: check takes a CRC-32 of 8 hex digits, and a recording's second of the "
              "frames before\n")
        << bad;
  }
}

}  // namespace
