// What the host says and prints around the program, run as a user runs it:
// the no-display hint, copied as printed, runs the walk; the program's open
// last line is ended on a terminal and left alone in a file; --help lists
// the README's keys in the README's words.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "platform/host/hotkeys.h"

namespace {

namespace fs = std::filesystem;
using child_process::Outcome;

const fs::path kBinaryDir = MAPWALK_BINARY_DIR;
const fs::path kSourceDir = MAPWALK_SOURCE_DIR;
const fs::path kMapwalk = kBinaryDir / "mapwalk";
constexpr char kCredit[] = "Programmed by : Mirel Wunako (Trelk)";

class HostCli : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kMapwalk)) << kMapwalk << ": build everything before the tests";
    std::string pattern = (fs::temp_directory_path() / "mapwalk-host-cli-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

TEST_F(HostCli, the_no_display_hint_runs_as_printed_from_the_same_folder) {
  // A copy in a folder whose name a shell must have quoted, with its data beside it.
  const fs::path games = dir_ / "my games";
  fs::create_directories(games / "data");
  child_process::runnable_copy(kMapwalk, games);
  for (const char* file : {"gwmap.001", "gwpic.dat"}) fs::copy_file(kBinaryDir / "data" / file, games / "data" / file);

  struct Case {
    fs::path folder, started_as;
  };
  const Case cases[] = {
      {kBinaryDir, "./mapwalk"},
      {kBinaryDir.parent_path(), kBinaryDir.filename() / "mapwalk"},
      {dir_, "my games/mapwalk"},
      {"/", kMapwalk},
  };
  for (const Case& c : cases) {
    const Outcome window = child_process::run(
        c.started_as, {}, dir_, {.unset_env = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}, .cwd = c.folder});
    EXPECT_EQ(window.status, 1) << c.started_as;
    const std::string lead = "; run headless instead, e.g. ";
    const auto at = window.err.find(lead);
    ASSERT_NE(at, std::string::npos) << window.err;
    ASSERT_EQ(window.err.back(), '\n');
    const std::string hint = window.err.substr(at + lead.size(), window.err.size() - at - lead.size() - 1);

    const Outcome walk = child_process::run("/bin/sh", {"-c", hint}, dir_, {.cwd = c.folder});
    EXPECT_EQ(walk.status, 0) << c.started_as << ": " << hint << "\n" << walk.err;
    EXPECT_EQ(walk.out, kCredit) << c.started_as << ": " << hint;
  }
}

// A line the program leaves open is ended on a terminal (which shows a line
// end as CR LF); a file gets exactly the program's bytes.
TEST_F(HostCli, an_open_last_line_is_ended_on_a_terminal_only) {
  const std::string good_map = child_process::read_file(kBinaryDir / "data" / "gwmap.001");
  fs::create_directory(dir_ / "bad-map");
  fs::copy_file(kBinaryDir / "data" / "gwpic.dat", dir_ / "bad-map" / "gwpic.dat");
  std::ofstream(dir_ / "bad-map" / "gwmap.001", std::ios::binary) << good_map.substr(0, 100);
  std::ofstream(dir_ / "esc.keys") << "wait 300\ndown Esc\n";
  struct Case {
    bool terminal;
    fs::path data;
    std::string out;
  };
  const Case cases[] = {
      {true, kBinaryDir / "data", std::string(kCredit) + "\r\n"},
      {false, kBinaryDir / "data", kCredit},
      {true, dir_ / "bad-map", "Map file error!\r\n"},  // ended by the program: nothing added
      {false, dir_ / "bad-map", "Map file error!\n"},
  };
  for (const Case& c : cases) {
    const Outcome r = child_process::run(
        kMapwalk, {"--headless", "--keys", (dir_ / "esc.keys").string(), "--data", c.data.string()}, dir_,
        {.terminal = c.terminal});
    EXPECT_EQ(r.out, c.out) << (c.terminal ? "terminal, " : "file, ") << c.data;
  }
}

// The rows of the README's table under `header`, each as its cells with the
// backticks taken out.
std::vector<std::vector<std::string>> readme_table(const std::string& header) {
  std::ifstream in(kSourceDir / "README.md");
  std::vector<std::vector<std::string>> rows;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line == header) {
      inside = true;
    } else if (inside && (line.empty() || line[0] != '|')) {
      break;
    } else if (inside && line.rfind("|---", 0) != 0) {
      std::vector<std::string> cells;
      std::stringstream cells_in(line.substr(1));
      for (std::string cell; std::getline(cells_in, cell, '|');) {
        std::erase(cell, '`');
        cells.push_back(cell.substr(1, cell.size() - 2));
      }
      rows.push_back(cells);
    }
  }
  return rows;
}

TEST_F(HostCli, help_lists_the_walk_keys_and_the_window_hotkeys_in_the_readme_words) {
  const Outcome r = child_process::run(kMapwalk, {"--help"}, dir_);
  EXPECT_EQ(r.status, 0);
  std::vector<std::string> lines;
  std::istringstream help(r.out);
  for (std::string line; std::getline(help, line);) lines.push_back(line);
  for (const std::string header : {"| key | in the walk |", "| key | in the window |"}) {
    const auto rows = readme_table(header);
    EXPECT_GE(rows.size(), 2u) << "README: no table under " << header;
    for (const auto& row : rows) {
      ASSERT_EQ(row.size(), 2u) << header;
      const std::string& key = row[0];
      const std::string& meaning = row[1];
      const bool listed = std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.rfind("  " + key + " ", 0) == 0 && line.size() >= meaning.size() &&
               line.compare(line.size() - meaning.size(), meaning.size(), meaning) == 0 &&
               line.find_first_not_of(' ', 2 + key.size()) == line.size() - meaning.size();
      });
      EXPECT_TRUE(listed) << "--help has no line '" << key << "   " << meaning << "':\n" << r.out;
    }
  }
  // And every hotkey has its row in the README.
  const auto rows = readme_table("| key | in the window |");
  for (const pc::host::KeyHelp& hotkey : pc::host::hotkey_help("mapwalk"))
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const auto& row) { return row[0] == hotkey.keys; }))
        << "the README's table of hotkeys has no " << hotkey.keys;
}

// --help names every command of a key script and the range of --scale.
TEST_F(HostCli, help_names_every_key_script_command) {
  const Outcome r = child_process::run(kMapwalk, {"--help"}, dir_);
  for (const char* command : {"down KEY", "up KEY", "press KEY", "wait MS", "shot FILE", "clip FILE", "| off |",
                              "halt", "check CRC", "1 to 16"})
    EXPECT_NE(r.out.find(command), std::string::npos) << command << " is not in --help:\n" << r.out;
}

}  // namespace
