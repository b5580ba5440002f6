// The one writer of every output, in this process: what it leaves on disk
// for each kind of thing already under the name, and what its start-up check
// leaves (nothing changed).
#include "platform/host/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_file(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

auto writes(const std::string& text) {
  return [text](std::FILE* f) { return std::fputs(text.c_str(), f) >= 0; };
}

class OutputFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "mapwalk-output-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// The temporary name of before, NAME.part-PID, planted as a symlink to a
// victim: the writer never opens a name that exists, so the victim keeps
// its bytes and the planted link is left alone.
TEST_F(OutputFiles, a_planted_temporary_name_is_never_written_through) {
  write_file(dir_ / "victim.txt", "victim");
  fs::create_symlink("victim.txt", dir_ / ("t.gif.part-" + std::to_string(::getpid())));
  ASSERT_EQ(pc::host::write_file_atomically(dir_ / "t.gif", writes("GIF89a")), "");
  EXPECT_EQ(read_file(dir_ / "t.gif"), "GIF89a");
  EXPECT_EQ(read_file(dir_ / "victim.txt"), "victim");
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"t.gif", "t.gif.part-" + std::to_string(::getpid()), "victim.txt"}));
}

// What each kind of thing under the name becomes.
TEST_F(OutputFiles, each_kind_of_target_follows_the_rule) {
  write_file(dir_ / "private.raw", "old");
  fs::permissions(dir_ / "private.raw", fs::perms::owner_read | fs::perms::owner_write);
  write_file(dir_ / "shared.raw", "old");
  fs::permissions(dir_ / "shared.raw", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  fs::create_symlink("private.raw", dir_ / "link.raw");
  fs::create_symlink("made-by-link.raw", dir_ / "dangling.raw");
  fs::create_symlink("loop-b.raw", dir_ / "loop-a.raw");
  fs::create_symlink("loop-a.raw", dir_ / "loop-b.raw");
  fs::create_directory(dir_ / "folder.raw");

  const mode_t mask = ::umask(022);
  struct Case {
    std::string name;
    std::string error;           // "" when written
    fs::path holds_it{};         // where the bytes land
    fs::perms mode{};            // the mode it has then
  };
  const auto rw_r_r = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
  const Case cases[] = {
      {"new.raw", "", "new.raw", rw_r_r},  // 0666 less the umask
      {"private.raw", "", "private.raw", fs::perms::owner_read | fs::perms::owner_write},
      {"shared.raw", "", "shared.raw", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read},
      {"link.raw", "", "private.raw", fs::perms::owner_read | fs::perms::owner_write},
      {"dangling.raw", "", "made-by-link.raw", rw_r_r},
      {"loop-a.raw", "Too many levels of symbolic links"},
      {"folder.raw", "Is a directory"},
      {"missing/a.raw", "No such file or directory"},
  };
  for (const Case& c : cases) {
    const std::string error = pc::host::write_file_atomically(dir_ / c.name, writes("new"));
    if (!c.error.empty()) {
      EXPECT_EQ(error, (dir_ / c.name).string() + ": cannot write: " + c.error);
      continue;
    }
    EXPECT_EQ(error, "") << c.name;
    EXPECT_EQ(read_file(dir_ / c.holds_it), "new") << c.name;
    EXPECT_EQ(fs::status(dir_ / c.holds_it).permissions(), c.mode) << c.name;
  }
  ::umask(mask);
  for (const char* link : {"link.raw", "dangling.raw", "loop-a.raw", "loop-b.raw"})
    EXPECT_TRUE(fs::is_symlink(dir_ / link)) << link;
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"dangling.raw", "folder.raw", "link.raw", "loop-a.raw",
                                                      "loop-b.raw", "made-by-link.raw", "new.raw", "private.raw",
                                                      "shared.raw"}));
}

// The start-up check touches nothing that is there and leaves nothing of
// its own; what it refuses, the writer refuses too.
TEST_F(OutputFiles, the_check_changes_nothing) {
  write_file(dir_ / "kept.keys", "kept");
  const fs::file_time_type written = fs::last_write_time(dir_ / "kept.keys");
  fs::create_directory(dir_ / "folder.keys");
  ::mkfifo((dir_ / "pipe.keys").c_str(), 0666);  // no reader: an open for writing would wait
  struct Case {
    std::string name;
    std::string error;
  };
  const Case cases[] = {
      {"kept.keys", ""},
      {"new.keys", ""},
      {"pipe.keys", ""},
      {"folder.keys", "Is a directory"},
      {"missing/a.keys", "No such file or directory"},
      {std::string(NAME_MAX + 1, 'n'), "File name too long"},
  };
  for (const Case& c : cases) {
    const std::string error = pc::host::check_output(dir_ / c.name);
    if (c.error.empty()) {
      EXPECT_EQ(error, "") << c.name;
    } else {  // the name as quoted, cut after 60 characters
      EXPECT_EQ(error.substr(error.size() - c.error.size() - 16), ": cannot write: " + c.error) << error;
    }
  }
  EXPECT_EQ(read_file(dir_ / "kept.keys"), "kept");
  EXPECT_EQ(fs::last_write_time(dir_ / "kept.keys"), written);
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"folder.keys", "kept.keys", "pipe.keys"}));
}

// What a signal handler calls before it ends the process: the temporaries
// being written go; what was under the names stays.
TEST_F(OutputFiles, the_temporaries_being_written_are_removed_on_request) {
  write_file(dir_ / "a.gif", "old");
  pc::host::OutputFile first, second;
  ASSERT_EQ(first.open(dir_ / "a.gif"), "");
  ASSERT_EQ(second.open(dir_ / "b.keys"), "");
  std::fputs("half", first.stream());
  EXPECT_EQ(names_in(dir_).size(), 3u) << "a.gif and two temporaries";
  pc::host::remove_temporaries_now();
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"a.gif"}));
  EXPECT_EQ(read_file(dir_ / "a.gif"), "old");
  // Its temporary gone, a commit fails and says why; nothing is left.
  EXPECT_EQ(first.commit(), (dir_ / "a.gif").string() + ": cannot write: No such file or directory");
  second.abandon();
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"a.gif"}));
  EXPECT_EQ(read_file(dir_ / "a.gif"), "old");
}

}  // namespace
