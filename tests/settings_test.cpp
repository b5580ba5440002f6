// The window's remembered settings: the file's lines, damaged ones among
// them, the round trip, where the file lives, and what the window host does
// with it (under SDL's dummy video driver): a window writes it as it closes
// and the next opens as it says; a damaged one, a link to anything but a
// settings file, a FIFO are said in one line and left as they are;
// --no-settings and headless runs leave it alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "child_process.h"
#include "platform/host/printable.h"
#include "platform/host/settings.h"

namespace {

namespace fs = std::filesystem;
using child_process::Outcome;
using pc::host::WindowSettings;

TEST(settings, the_lines_of_a_settings_file_and_the_damaged_ones) {
  const WindowSettings all{.size = {{1280, 960}}, .position = {{-40, 30}}, .fullscreen = true};
  const struct {
    const char* text;
    WindowSettings settings;
    // The expected text is complete, with an unprintable byte of the file shown as an escape, so a
    // message stays readable on a terminal.
    const char* error;
  } cases[] = {
      {"", {}, ""},
      {"# only a comment\n\n   \n", {}, ""},
      {"size 1280 960\nposition -40 30\nfullscreen yes\n", all, ""},
      {"  size\t1280   960  # the window\r\nposition -40 30\r\nfullscreen yes", all, ""},
      {"fullscreen no\n", {.fullscreen = false}, ""},
      {"size 320 240\n", {.size = {{320, 240}}}, ""},
      {"size 1280\n", {}, "line 1: size takes two whole numbers from 1 to 16384"},
      {"size 0 200\n", {}, "line 1: size takes two whole numbers from 1 to 16384"},
      {"size 1280 960 3\n", {}, "line 1: size takes two whole numbers from 1 to 16384"},
      {"size 12x0 960\n", {}, "line 1: size takes two whole numbers from 1 to 16384"},
      {"\nposition 40 99999\n", {}, "line 2: position takes two whole numbers from -32767 to 32767"},
      {"fullscreen 1\n", {}, "line 1: fullscreen takes yes or no"},
      {"size 1 1\nsize 2 2\n", {}, "line 2: size is given twice"},
      {"fullscreen no\nfullscreen no\n", {}, "line 2: fullscreen is given twice"},
      {"size 640 480\nscale 2\n", {}, "line 2: unknown setting 'scale' (size, position, fullscreen)"},
      {"\x89PNG\r\n", {}, "line 1: unknown setting '\\x89PNG' (size, position, fullscreen)"},
  };
  for (const auto& c : cases) {
    const pc::host::ParsedSettings parsed = pc::host::parse_settings(c.text);
    EXPECT_EQ(parsed.error, c.error) << c.text;
    EXPECT_TRUE(parsed.settings == c.settings) << c.text;
  }
}

// The cases cover nothing set, everything set and a missing position: a setting that was absent
// must come back absent, not as some default.
TEST(settings, what_is_written_reads_back_as_it_was) {
  const WindowSettings cases[] = {
      {},
      {.size = {{1280, 960}}, .position = {{-40, 30}}, .fullscreen = true},
      {.size = {{640, 480}}, .fullscreen = false},
  };
  for (const WindowSettings& s : cases) {
    const std::string text = pc::host::settings_text(s, "unit");
    // With 0 as the position, rfind matches only at the very start, so this checks a prefix. The
    // comment line must then be skipped by the parser.
    EXPECT_EQ(text.rfind("# unit's window", 0), 0u) << text;
    const pc::host::ParsedSettings parsed = pc::host::parse_settings(text);
    EXPECT_EQ(parsed.error, "");
    EXPECT_TRUE(parsed.settings == s) << text;
  }
}

// The environment of a test, put back as it was.
class Environment {
 public:
  // Sets a variable, or unsets it when value is null, after saving what it held. A variable that
  // was unset is saved as nullopt, so it can be told from one that was empty.
  void set(const char* name, const char* value) {
    // The old value is copied into a string because the pointer from getenv may not survive the
    // setenv below.
    saved_.emplace_back(name, std::getenv(name) ? std::optional<std::string>(std::getenv(name)) : std::nullopt);
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~Environment() {
    // Undone in reverse, so that a name set twice ends at its first value: with A replaced by B
    // and then C, the saved values are A and B, and B is put back before A.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else ::unsetenv(it->first.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(settings, the_file_lies_under_xdg_config_home_or_the_home_folders_config) {
  const struct {
    const char* xdg;
    const char* home;
    // An empty path is expected when neither variable gives a folder.
    const char* file;
  } cases[] = {
      {"/x/config", "/home/u", "/x/config/unit/settings"},
      {nullptr, "/home/u", "/home/u/.config/unit/settings"},
      {"", "/home/u", "/home/u/.config/unit/settings"},
      {"relative/config", "/home/u", "/home/u/.config/unit/settings"},  // the rule takes absolute paths only
      {nullptr, nullptr, ""},
      {"/x/config", nullptr, "/x/config/unit/settings"},
  };
  for (const auto& c : cases) {
    // Made anew for each case, so its destructor restores both variables before the next case
    // starts.
    Environment env;
    env.set("XDG_CONFIG_HOME", c.xdg);
    env.set("HOME", c.home);
    EXPECT_EQ(pc::host::settings_file("unit").string(), c.file) << (c.xdg ? c.xdg : "(unset)");
  }
}

// Each test gets a temporary folder of its own, and the child process is given a config folder
// inside it, so the settings of whoever runs the tests are not touched.
class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "mapwalk-settings-XXXXXX").string();
    // mkdtemp writes the final name over the X's in place, so it needs a writable string, and dir_
    // can be taken from it only afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // This has to match the path the program derives from the XDG_CONFIG_HOME that window()
    // passes. Nothing is created here, so a test starts without a file or its folder.
    file_ = dir_ / "config" / "mapwalk" / "settings";
  }
  void TearDown() override {
    // With an error code, a failed removal doesn't throw out of the teardown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void write(const std::string& text) {
    fs::create_directories(file_.parent_path());
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // a child process is started.
    std::ofstream(file_, std::ios::binary) << text;
  }
  std::string text() const { return child_process::read_file(file_); }

  // mapwalk in a window of SDL's dummy driver: the walk, left with Esc, as fast as it goes.
  Outcome window(std::vector<std::string> args) {
    const fs::path binary = fs::path(MAPWALK_BINARY_DIR);
    // The key script lies in dir_, which is also the child's working directory, so callers can
    // name it simply as esc.keys.
    std::ofstream(dir_ / "esc.keys") << "wait 2000\npress Esc 50\nwait 300\n";
    args.insert(args.begin(), {"--data", (binary / "data").string(), "--speed", "max"});
    return child_process::run(binary / "mapwalk", args, dir_,
                              {.env = {{"XDG_CONFIG_HOME", (dir_ / "config").string()}, {"SDL_VIDEODRIVER", "dummy"}},
                               .cwd = dir_});
  }
  fs::path dir_, file_;
};

TEST_F(SettingsFile, missing_is_no_settings_and_a_folder_or_a_long_file_is_damaged) {
  const std::string name = pc::host::printable(file_.string());  // as messages quote it
  EXPECT_EQ(pc::host::read_settings(file_).error, "");
  // Makes a folder at the path of the settings file itself. It stays empty, so the plain remove
  // below is enough.
  fs::create_directories(file_);
  EXPECT_EQ(pc::host::read_settings(file_).error, name + ": not a file");
  fs::remove(file_);
  // One byte over the limit, and all of it a comment, so only the length can be what is refused.
  write(std::string(pc::host::kLongestSettings + 1, '#'));
  EXPECT_EQ(pc::host::read_settings(file_).error, name + ": longer than the 4096 bytes a settings file holds");
  write("size 1 2 3\n");
  EXPECT_EQ(pc::host::read_settings(file_).error, name + ": line 1: size takes two whole numbers from 1 to 16384");
}

TEST_F(SettingsFile, is_written_whole_with_its_folder_and_nothing_else_beside_it) {
  const WindowSettings s{.size = {{700, 500}}, .position = {{3, 4}}, .fullscreen = false};
  const pc::host::SettingsFound nothing = pc::host::read_settings(file_).found;
  ASSERT_TRUE(nothing.writable);
  ASSERT_EQ(pc::host::write_settings(file_, s, "mapwalk", nothing), "");
  const pc::host::ParsedSettings back = pc::host::read_settings(file_);
  EXPECT_EQ(back.error, "");
  EXPECT_TRUE(back.settings == s);
  EXPECT_EQ(std::distance(fs::directory_iterator(file_.parent_path()), fs::directory_iterator()), 1);
  // A file where the folder should be: said, and nothing made.
  fs::remove_all(dir_ / "config");
  std::ofstream(dir_ / "config") << "a file";
  EXPECT_NE(pc::host::write_settings(file_, s, "mapwalk", nothing).find(": cannot write: "), std::string::npos);
}

// What was found when the window opened is what may be written when it
// closes: a file made meanwhile where there was none, or another file put
// in the place of the one read, is left as it is.
TEST_F(SettingsFile, is_written_only_where_the_name_still_holds_what_was_read) {
  const WindowSettings s{.size = {{700, 500}}};
  const pc::host::SettingsFound nothing = pc::host::read_settings(file_).found;
  write("# the user's own\n");
  EXPECT_NE(pc::host::write_settings(file_, s, "mapwalk", nothing).find("; left as it is"), std::string::npos);
  EXPECT_EQ(text(), "# the user's own\n");
  const pc::host::SettingsFound read = pc::host::read_settings(file_).found;
  ASSERT_TRUE(read.writable);
  std::ofstream(dir_ / "another", std::ios::binary) << "# another\n";
  fs::rename(dir_ / "another", file_);
  EXPECT_NE(pc::host::write_settings(file_, s, "mapwalk", read).find("; left as it is"), std::string::npos);
  EXPECT_EQ(text(), "# another\n");
}

TEST_F(SettingsFile, the_window_writes_its_settings_as_it_closes_and_opens_as_they_say) {
  Outcome r = window({"--keys", "esc.keys"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  pc::host::ParsedSettings first = pc::host::parse_settings(text());
  EXPECT_EQ(first.error, "");
  EXPECT_TRUE(first.settings.size && first.settings.position) << text();
  // An optional that holds nothing is not equal to false, so this also checks that the setting was
  // written at all.
  EXPECT_EQ(first.settings.fullscreen, false);

  // Opened as remembered: full screen, and the size and place to come back to.
  write("size 1000 700\nposition 5 6\nfullscreen yes\n");
  r = window({"--keys", "esc.keys"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The size is still the remembered 1000 x 700, not that of the full screen, so leaving full
  // screen later has something to return to.
  EXPECT_EQ(text(), "# mapwalk's window, as it was when it last closed\nsize 1000 700\nposition 5 6\nfullscreen yes\n");

  // The command line goes before them: --scale gives the size.
  write("size 1000 700\nposition 5 6\nfullscreen no\n");
  r = window({"--keys", "esc.keys", "--scale", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Only the size gives way to the command line; position and fullscreen are still those of the
  // file.
  EXPECT_EQ(text(), "# mapwalk's window, as it was when it last closed\nsize 320 240\nposition 5 6\nfullscreen no\n");
}

TEST_F(SettingsFile, a_damaged_file_is_said_in_one_line_and_left_as_it_was) {
  write("size 1000\n");
  const Outcome r = window({"--keys", "esc.keys"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "mapwalk: the settings file " + pc::host::printable(file_.string()) +
                       ": line 1: size takes two whole numbers from 1 to 16384; going on without it, and leaving it "
                       "as it is\n");
  EXPECT_EQ(text(), "size 1000\n");
}

// The settings file as a symbolic link: written through only to a file that
// read as settings; a link to another file (here a copy of /etc/passwd) or
// to nothing is said in one line, and the link and what it points to stay
// as they were. A FIFO is not a file: said, never opened for writing (which
// would wait for a reader), nothing written into it.
TEST_F(SettingsFile, a_link_or_a_fifo_is_written_only_where_it_read_as_settings) {
  const fs::path target = dir_ / "target";
  const std::string passwd = "root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n";
  const std::string name = pc::host::printable(file_.string());
  const struct {
    const char* what;
    std::optional<std::string> target;  // the file the link points to, or none
    std::string error;                  // the one line, after "the settings file FILE: "
  } cases[] = {
      {"a link to another file", passwd,
       "line 1: unknown setting 'root:x:0:0:root:/root:/bin/bash' (size, position, fullscreen)"},
      {"a link to nothing", std::nullopt, "a link to nothing"},
      {"a link to a settings file", std::string("size 700 500\n"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(target);
    fs::remove(file_);
    fs::create_directories(file_.parent_path());
    if (c.target) std::ofstream(target, std::ios::binary) << *c.target;
    fs::create_symlink(target, file_);
    const Outcome r = window({"--keys", "esc.keys"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file_))) << "the link was replaced";
    if (c.error.empty()) {
      EXPECT_EQ(r.err, "");
      const pc::host::ParsedSettings written = pc::host::parse_settings(child_process::read_file(target));
      EXPECT_EQ(written.error, "");
      EXPECT_TRUE(written.settings.position) << "the window's settings were not written through the link";
      continue;
    }
    EXPECT_EQ(r.err, "mapwalk: the settings file " + name + ": " + c.error +
                         "; going on without it, and leaving it as it is\n");
    if (c.target) EXPECT_EQ(child_process::read_file(target), *c.target);
    else EXPECT_FALSE(fs::exists(fs::symlink_status(target))) << "the link's target was made";
  }

  fs::remove(file_);
  ASSERT_EQ(::mkfifo(file_.c_str(), 0600), 0);
  // A reader of our own, so that a window that writes into it does not wait
  // but leaves its bytes here.
  const int reader = ::open(file_.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const Outcome r = window({"--keys", "esc.keys"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "mapwalk: the settings file " + name + ": not a file; going on without it, and leaving it as it is\n");
  char byte;
  EXPECT_LE(::read(reader, &byte, 1), 0) << "the window wrote into the FIFO";
  ::close(reader);
  struct stat status {};
  ASSERT_EQ(::lstat(file_.c_str(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

TEST_F(SettingsFile, no_settings_and_headless_runs_neither_read_nor_write_them) {
  // Damaged text shows both kinds of access: reading it would put a message in the error output,
  // and writing would replace it.
  const std::string damaged = "size 1000\n";
  write(damaged);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--keys", "esc.keys", "--no-settings"}, {"--headless", "--keys", "esc.keys"}}) {
    // window() takes its list by value and adds its own arguments to the copy, so args[2] below is
    // still the caller's third argument.
    const Outcome r = window(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << args[2];
    EXPECT_EQ(text(), damaged) << args[2];
  }
  // With the folder gone as well, a headless run must not create it again.
  fs::remove_all(dir_ / "config");
  ASSERT_EQ(window({"--headless", "--keys", "esc.keys"}).status, 0);
  EXPECT_FALSE(fs::exists(dir_ / "config"));
}

}  // namespace
