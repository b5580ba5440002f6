// Every bad input and what the user sees: the executables (mapwalk, pcxtool)
// run as the user runs them, with bad data files, bad command lines, bad key
// scripts and output files that cannot be written; the palette loaders with
// missing and short files. The README's table of bad inputs is this file's
// list of cases.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "fixture.h"
#include "graphics/graphics.h"
#include "picture/loadpcx.h"
#include "picture/loadpcx_state.h"

namespace {

namespace fs = std::filesystem;

const fs::path kBinaryDir = MAPWALK_BINARY_DIR;
const fs::path kMapwalk = kBinaryDir / "mapwalk";
const fs::path kPcxtool = MAPWALK_PCXTOOL;
const fs::path kData = kBinaryDir / "data";

constexpr char kFatal[] = "mapwalk: the program ended with a fatal error (exit code -1)\n";
constexpr char kCredit[] = "Programmed by : Mirel Wunako (Trelk)";
constexpr char kWalk[] = "wait 500\npress Right 300\npress Down 300\ndown Esc\n";

using child_process::Outcome;
using child_process::read_file;

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

Outcome run(const fs::path& program, const std::vector<std::string>& args, const fs::path& scratch,
            bool unprivileged = false) {
  return child_process::run(program, args, scratch, {.unprivileged = unprivileged});
}

// The names in a folder, apart from the runner's own two files.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string n = e.path().filename().string();
    if (n != "stdout.txt" && n != "stderr.txt") names.push_back(n);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string printable_name(const std::string& name) { return name.substr(0, 60) + (name.size() > 60 ? "…" : ""); }

// A PNG of nothing but its signature and a header giving `width` x `height`
// (indexed, 8 bits): what a reader sees before the first pixel.
std::string png_header_only(std::uint32_t width, std::uint32_t height) {
  auto be32 = [](std::uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  };
  auto chunk = [&](const std::string& type, const std::string& data) {
    const std::string body = type + data;
    const auto crc = std::uint32_t(::crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
    return be32(std::uint32_t(data.size())) + body + be32(crc);
  };
  return "\x89PNG\r\n\x1a\n" + chunk("IHDR", be32(width) + be32(height) + std::string{8, 3, 0, 0, 0}) +
         chunk("PLTE", std::string(3, '\0')) + chunk("IDAT", "x");
}

class BadInput : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kMapwalk)) << kMapwalk << ": build everything before the tests";
    ASSERT_TRUE(fs::exists(kData / "gwmap.001") && fs::exists(kData / "gwpic.dat")) << kData;
    std::string pattern = (fs::temp_directory_path() / "mapwalk-bad-input-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fresh_data();
    write_file(dir_ / "walk.keys", kWalk);
  }
  // The data folder with the built data files.
  void fresh_data() {
    fs::remove_all(dir_ / "data");
    fs::create_directory(dir_ / "data");
    fs::permissions(dir_ / "data", fs::perms::all);
    fs::copy_file(kData / "gwmap.001", dir_ / "data" / "gwmap.001");
    fs::copy_file(kData / "gwpic.dat", dir_ / "data" / "gwpic.dat");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // mapwalk headless on the data folder with the walk script, and more
  // arguments; unprivileged, it cannot read what file permissions deny.
  Outcome mapwalk(std::vector<std::string> more = {}, bool unprivileged = false) {
    std::vector<std::string> args = {"--headless", "--keys", (dir_ / "walk.keys").string(), "--data",
                                     (dir_ / "data").string()};
    args.insert(args.end(), more.begin(), more.end());
    return run(kMapwalk, args, dir_, unprivileged);
  }
  std::string sheet() const { return read_file(kData / "gwpic.dat"); }

  fs::path dir_;
};

TEST_F(BadInput, the_walk_itself_runs_clean) {
  const Outcome r = mapwalk();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kCredit);
  EXPECT_EQ(r.err, "");
}

TEST_F(BadInput, missing_data_files_are_named_before_anything_runs) {
  struct Case {
    std::vector<std::string> remove;
    std::string message;
  };
  const Case cases[] = {
      {{"gwmap.001"}, "mapwalk: gwmap.001 not found in "},
      {{"gwpic.dat"}, "mapwalk: gwpic.dat not found in "},
      {{"gwmap.001", "gwpic.dat"}, "mapwalk: gwmap.001 and gwpic.dat not found in "},
  };
  for (const Case& c : cases) {
    fresh_data();
    for (const auto& f : c.remove) fs::remove(dir_ / "data" / f);
    const Outcome r = mapwalk();
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    EXPECT_NE(r.err.find("(use --data DIR to say where the data files are)"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << "the program ran";
  }
  const Outcome r = run(kMapwalk, {"--headless", "--keys", (dir_ / "walk.keys").string(), "--data",
                               (dir_ / "no-such-folder").string()}, dir_);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("gwmap.001 and gwpic.dat not found in"), std::string::npos) << r.err;
}

TEST_F(BadInput, a_folder_where_a_data_file_should_be) {
  for (const std::string file : {"gwmap.001", "gwpic.dat"}) {
    fresh_data();
    fs::remove(dir_ / "data" / file);
    fs::create_directory(dir_ / "data" / file);
    const Outcome r = mapwalk();
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "mapwalk: " + file + " in " + (dir_ / "data").string() + " is not a file\n");
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(BadInput, a_data_file_that_cannot_be_read) {
  for (const std::string file : {"gwmap.001", "gwpic.dat"}) {
    fresh_data();
    fs::permissions(dir_ / "data" / file, fs::perms::none);
    const Outcome r = mapwalk({}, true);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.err, "mapwalk: cannot read " + file + " in " + (dir_ / "data").string() + ": Permission denied\n");
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(BadInput, maps_that_name_no_tile_or_are_too_short) {
  const std::string good = read_file(kData / "gwmap.001");
  ASSERT_EQ(good.size(), 256u);
  struct Case {
    const char* what;
    std::string map;
  };
  const Case cases[] = {
      {"tile 48 in the last cell", good.substr(0, 255) + char(48)},
      {"tile 255 in the first cell", char(255) + good.substr(1)},
      {"tile 48 outside the first view", good.substr(0, 200) + char(48) + good.substr(201)},
      {"255 bytes", good.substr(0, 255)},
      {"an empty file", ""},
  };
  for (const Case& c : cases) {
    write_file(dir_ / "data" / "gwmap.001", c.map);
    const Outcome r = mapwalk();
    EXPECT_EQ(r.status, 255) << c.what;
    EXPECT_EQ(r.out, "Map file error!\n") << c.what;
    EXPECT_EQ(r.err, kFatal) << c.what;
  }
  // Longer than 256 bytes: only the first 256 count.
  write_file(dir_ / "data" / "gwmap.001", good + std::string(100, char(200)));
  const Outcome r = mapwalk();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kCredit);
}

TEST_F(BadInput, a_picture_sheet_cut_short_or_corrupt) {
  const std::string full = sheet();
  ASSERT_GT(full.size(), 13167u + 128 + 1000);
  // Too short for one of the two pictures' headers: the reader ends the
  // program without a message of its own; the host says how it ended.
  for (const std::size_t size : {std::size_t{0}, std::size_t{100}, std::size_t{13167}, std::size_t{13167 + 127}}) {
    write_file(dir_ / "data" / "gwpic.dat", full.substr(0, size));
    const Outcome r = mapwalk();
    EXPECT_EQ(r.status, 255) << size << " bytes";
    EXPECT_EQ(r.out, "") << size << " bytes";
    EXPECT_EQ(r.err, kFatal) << size << " bytes";
  }
  // Headers whole but the pictures cut short, or their bytes garbled: the
  // pictures show what the bytes decode to (a cut-short picture repeats its
  // last complete line); nothing is reported and the walk goes on.
  std::string garbled = full;
  for (std::size_t k = 13167 + 128; k < garbled.size(); k += 7) garbled[k] = char(garbled[k] ^ 0x5A);
  std::string odd_header = full;
  odd_header[13167 + 65] = 0;  // no planes: every line is one code long
  for (const std::string& bad : {full.substr(0, 13167 + 128 + 500), full.substr(0, 5000) + full.substr(13000),
                                 garbled, odd_header}) {
    write_file(dir_ / "data" / "gwpic.dat", bad);
    const Outcome r = mapwalk();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kCredit);
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(BadInput, bad_command_lines) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--bogus"}, "mapwalk: unknown option '--bogus'"},
      {{"--speed", "fast"}, "mapwalk: --speed takes a number from 0.001 to 1000 or max, not 'fast'"},
      {{"--speed", "0"}, "mapwalk: --speed takes a number from 0.001 to 1000 or max, not '0'"},
      {{"--speed", "1e-300"}, "mapwalk: --speed takes a number from 0.001 to 1000 or max, not '1e-300'"},
      {{"--speed", "1001"}, "mapwalk: --speed takes a number from 0.001 to 1000 or max, not '1001'"},
      {{"--speed", "nan"}, "mapwalk: --speed takes a number from 0.001 to 1000 or max, not 'nan'"},
      {{"--speed"}, "mapwalk: --speed needs a number or max"},
      {{"--scale", "2.5"}, "mapwalk: --scale takes a whole number from 1 to 16, not '2.5'"},
      {{"--scale", "0"}, "mapwalk: --scale takes a whole number from 1 to 16, not '0'"},
      {{"--scale", "17"}, "mapwalk: --scale takes a whole number from 1 to 16, not '17'"},
      {{"--scale", "1e10"}, "mapwalk: --scale takes a whole number from 1 to 16, not '1e10'"},
      {{"--scale", "-1e10"}, "mapwalk: --scale takes a whole number from 1 to 16, not '-1e10'"},
      {{"--scale", "nan"}, "mapwalk: --scale takes a whole number from 1 to 16, not 'nan'"},
      {{"--scale", "inf"}, "mapwalk: --scale takes a whole number from 1 to 16, not 'inf'"},
      {{"--data"}, "mapwalk: --data needs a folder"},
      {{"--record", "walk.png"}, "mapwalk: --record writes a GIF: the name must end in .gif"},
      {{"--headless"}, "mapwalk: --headless needs --keys FILE"},
      {{"--record-keys"}, "mapwalk: --record-keys needs a file name"},
  };
  for (const Case& c : cases) {
    const Outcome r = run(kMapwalk, c.args, dir_);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.err, c.message + "\nTry 'mapwalk --help'.\n");
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(BadInput, bad_key_scripts_are_reported_with_their_line_before_anything_runs) {
  struct Case {
    std::string script;
    std::string error;
  };
  const Case cases[] = {
      {"wait 10\npress Foo\n", "line 2: unknown key 'Foo'"},
      {"jump Esc\n", "line 1: unknown command 'jump' (down, up, press, wait, shot, clip, off, check, halt)"},
      {"# setting up\n\nwait soon\n", "line 3: 'soon' is not a time in milliseconds"},
      {"wait -5\n", "line 1: '-5' is not a time in milliseconds"},
      {"wait\n", "line 1: wait takes a time in milliseconds"},
      {"down\n", "line 1: down needs a key name"},
      {"up Esc Tab\n", "line 1: up takes one key"},
      {"press Esc 10 20\n", "line 1: press takes a key and a hold time"},
      {"shot screen.bmp\n", "line 1: shot writes .png or .raw files, not 'screen.bmp'"},
      {"shot\n", "line 1: shot takes one file name (.png or .raw)"},
  };
  for (const Case& c : cases) {
    write_file(dir_ / "bad.keys", c.script);
    const Outcome r = run(kMapwalk, {"--headless", "--keys", (dir_ / "bad.keys").string(), "--data", (dir_ / "data").string()},
                      dir_);
    EXPECT_EQ(r.status, 2) << c.error;
    EXPECT_EQ(r.err, "mapwalk: " + (dir_ / "bad.keys").string() + ": " + c.error + "\n");
    EXPECT_EQ(r.out, "") << "the program ran";
  }
  // No script under the name, or a folder there.
  fs::create_directory(dir_ / "folder.keys");
  for (const std::string name : {"none.keys", "folder.keys"}) {
    const Outcome r = run(kMapwalk, {"--headless", "--keys", (dir_ / name).string(), "--data", (dir_ / "data").string()},
                          dir_);
    EXPECT_EQ(r.status, 2) << name;
    EXPECT_EQ(r.err, "mapwalk: cannot read the key script " + (dir_ / name).string() + "\n");
    EXPECT_EQ(r.out, "");
  }
}

// Key-script words, file names and option values from the user reach the
// terminal only as printable ASCII: other bytes as \xNN, a quote cut after 60
// characters. The runs start in the scratch folder and name files relative
// to it, so that every message is known whole.
TEST_F(BadInput, quoted_input_shows_other_bytes_as_hex_and_is_cut_after_60_characters) {
  struct Case {
    std::string script;  // written to the key script file, "" for none
    std::string script_name;
    std::vector<std::string> more;  // arguments after the key script's
    int status;
    std::string message;
  };
  const std::string try_help = "\nTry 'mapwalk --help'.\n";
  const Case cases[] = {
      {"\x1b[2J\x07" "boom\n", "k.keys", {}, 2,
       "mapwalk: k.keys: line 1: unknown command '\\x1B[2J\\x07boom' (down, up, press, wait, shot, clip, off, check, halt)\n"},
      {"wait 10\npress " + std::string(70, 'Q') + "\n", "k.keys", {}, 2,
       "mapwalk: k.keys: line 2: unknown key '" + std::string(60, 'Q') + "…'\n"},
      {"wait 1\x1b\n", "k.keys", {}, 2, "mapwalk: k.keys: line 1: '1\\x1B' is not a time in milliseconds\n"},
      {"press Esc 5\xff\n", "k.keys", {}, 2, "mapwalk: k.keys: line 1: '5\\xFF' is not a time in milliseconds\n"},
      {"shot a\x1b.bmp\n", "k.keys", {}, 2, "mapwalk: k.keys: line 1: shot writes .png or .raw files, not 'a\\x1B.bmp'\n"},
      {"jump\n", "\x1b.keys", {}, 2, "mapwalk: \\x1B.keys: line 1: unknown command 'jump' (down, up, press, wait, shot, clip, off, check, halt)\n"},
      {"", "no\x1b.keys", {}, 2, "mapwalk: cannot read the key script no\\x1B.keys\n"},
      {kWalk, "k.keys", {"--data", "no\x1b" + std::string(70, 'd')}, 2,
       "mapwalk: gwmap.001 and gwpic.dat not found in no\\x1B" + std::string(54, 'd') +
           "… (use --data DIR to say where the data files are)\n"},
      {"wait 500\nshot missing/\x1b.png\ndown Esc\n", "k.keys", {}, 1,
       "mapwalk: shot: missing/\\x1B.png: cannot write: No such file or directory\n"},
      {kWalk, "k.keys", {"--record", "missing/\x07.gif"}, 1,
       "mapwalk: record: missing/\\x07.gif: cannot write: No such file or directory\n"},
      {kWalk, "k.keys", {"--speed", "\x1b]0;x\x07"}, 2,
       "mapwalk: --speed takes a number from 0.001 to 1000 or max, not '\\x1B]0;x\\x07'" + try_help},
      {kWalk, "k.keys", {"--scale", std::string(80, '9')}, 2,
       "mapwalk: --scale takes a whole number from 1 to 16, not '" + std::string(60, '9') + "…'" + try_help},
      {kWalk, "k.keys", {"--\x9b"}, 2, "mapwalk: unknown option '--\\x9B'" + try_help},
  };
  for (const Case& c : cases) {
    if (!c.script.empty()) write_file(dir_ / c.script_name, c.script);
    std::vector<std::string> args = {"--headless", "--keys", c.script_name, "--data", "data"};
    args.insert(args.end(), c.more.begin(), c.more.end());
    const Outcome r = child_process::run(kMapwalk, args, dir_, {.cwd = dir_});
    EXPECT_EQ(r.status, c.status) << c.message;
    EXPECT_EQ(r.err, c.message);
    if (!c.script.empty()) fs::remove(dir_ / c.script_name);
  }
}

TEST_F(BadInput, a_script_that_ends_while_the_program_still_runs) {
  write_file(dir_ / "short.keys", "wait 500\npress Right 200\n");
  const Outcome r = run(kMapwalk, {"--headless", "--keys", (dir_ / "short.keys").string(), "--data",
                               (dir_ / "data").string()}, dir_);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "mapwalk: the key script ended at 0.700 s and the program was still running; stopped it\n");
}

// Output files that cannot be written: the run ends with status 1 and a
// message naming the file, and nothing is left under the name: no partial
// file, no temporary beside it, and a folder in the way stays as it was.
TEST_F(BadInput, shots_and_recordings_that_cannot_be_written_leave_nothing_behind) {
  fs::create_directory(dir_ / "out");
  fs::create_directory(dir_ / "out" / "taken.png");  // a folder under the name of a file to write
  fs::create_directory(dir_ / "out" / "taken.gif");
  fs::create_directory(dir_ / "out" / "taken.keys");
  write_file(dir_ / "out" / "taken.png" / "inside", "kept");
  struct Case {
    std::string shot;    // a shot command's file, or "" for none
    std::string record;  // --record's file, or ""
    std::string message;
    std::string record_keys{};  // --record-keys's file, or ""
  };
  const std::string out = (dir_ / "out").string();
  const Case cases[] = {
      {out + "/missing/a.png", "", "mapwalk: shot: " + printable_name(out + "/missing/a.png") + ": cannot write: No such file or directory\n"},
      {out + "/missing/a.raw", "", "mapwalk: shot: " + printable_name(out + "/missing/a.raw") + ": cannot write: No such file or directory\n"},
      {out + "/taken.png", "", "mapwalk: shot: " + printable_name(out + "/taken.png") + ": cannot write: Is a directory\n"},
      {"", out + "/missing/a.gif", "mapwalk: record: " + printable_name(out + "/missing/a.gif") + ": cannot write: No such file or directory\n"},
      {"", out + "/taken.gif", "mapwalk: record: " + printable_name(out + "/taken.gif") + ": cannot write: Is a directory\n"},
      {"", "", "mapwalk: record-keys: " + printable_name(out + "/missing/a.keys") + ": cannot write: No such file or directory\n",
       out + "/missing/a.keys"},
      {"", "", "mapwalk: record-keys: " + printable_name(out + "/taken.keys") + ": cannot write: Is a directory\n", out + "/taken.keys"},
  };
  for (const Case& c : cases) {
    std::string script = kWalk;
    if (!c.shot.empty()) script = "wait 500\nshot " + c.shot + "\ndown Esc\n";
    write_file(dir_ / "out.keys", script);
    std::vector<std::string> args = {"--headless", "--keys", (dir_ / "out.keys").string(), "--data",
                                     (dir_ / "data").string()};
    if (!c.record.empty()) args.insert(args.end(), {"--record", c.record});
    if (!c.record_keys.empty()) args.insert(args.end(), {"--record-keys", c.record_keys});
    const Outcome r = run(kMapwalk, args, dir_);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    if (c.shot.empty()) {
      EXPECT_EQ(r.out, "") << "found out at the start, before anything ran: " << c.message;
    }
    EXPECT_EQ(names_in(dir_ / "out"), (std::vector<std::string>{"taken.gif", "taken.keys", "taken.png"})) << c.message;
    EXPECT_TRUE(fs::is_directory(dir_ / "out" / "taken.png"));
    EXPECT_EQ(read_file(dir_ / "out" / "taken.png" / "inside"), "kept");
  }
}

TEST_F(BadInput, pcxtool_output_that_cannot_be_written_leaves_nothing_behind) {
  ASSERT_TRUE(fs::exists(kPcxtool)) << kPcxtool;
  fs::create_directory(dir_ / "out");
  fs::create_directory(dir_ / "out" / "taken.png");
  write_file(dir_ / "out" / "kept.raw", "old");
  const std::string sheet_path = (dir_ / "data" / "gwpic.dat").string();
  const std::string out = (dir_ / "out").string();
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"decode", sheet_path, "-o", out + "/missing/a.png"}, "pcxtool: decode: " + printable_name(out + "/missing/a.png") + ": cannot write: No such file or directory\n"},
      {{"decode", sheet_path, "-o", out + "/taken.png"}, "pcxtool: decode: " + printable_name(out + "/taken.png") + ": cannot write: Is a directory\n"},
      {{"decode", "--pcc", sheet_path, "-o", out + "/missing/a.raw"}, "pcxtool: decode: " + printable_name(out + "/missing/a.raw") + ": cannot write: No such file or directory\n"},
      // A picture that cannot be read: the file under -o stays as it was.
      {{"decode", (dir_ / "none.pcx").string(), "-o", out + "/kept.raw"}, "pcxtool: decode: cannot open "},
  };
  for (const Case& c : cases) {
    const Outcome r = run(kPcxtool, c.args, dir_);
    EXPECT_EQ(r.status, 1) << c.message << "\n" << r.err;
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    EXPECT_EQ(names_in(dir_ / "out"), (std::vector<std::string>{"kept.raw", "taken.png"})) << c.message;
    EXPECT_EQ(read_file(dir_ / "out" / "kept.raw"), "old");
  }
}

// Every output of every tool follows one rule for what is already under its
// name: a device or a FIFO takes the bytes in place and stays what it was; a
// symlink is followed, the file it points to replaced and the link kept; a
// replaced file keeps its mode. The scratch folder holds every kind, and
// afterwards each is as it was, with no temporary file beside them.
TEST_F(BadInput, outputs_over_devices_fifos_and_symlinks_leave_each_as_it_was) {
  ASSERT_TRUE(fs::exists(kPcxtool)) << kPcxtool;
  const fs::path out = dir_ / "out";
  fs::create_directory(out);
  // A device node of the scratch folder's own, where the system lets a test
  // make one (as root); else the system's /dev/null through a symlink only.
  const bool own_device = ::mknod((out / "null.keys").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0 &&
                          ::mknod((out / "null.raw").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
  ::mkfifo((out / "pipe.keys").c_str(), 0666);
  fs::create_symlink("/dev/null", out / "devnull.gif");
  fs::create_symlink("/dev/null", out / "devnull.png");
  fs::create_symlink("/dev/null", out / "devnull.raw");
  write_file(out / "private.keys", "old");
  fs::permissions(out / "private.keys", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink("private.keys", out / "link.keys");
  fs::create_symlink("chain.keys", out / "link2.keys");  // a link to a link to private.keys
  fs::create_symlink("link.keys", out / "chain.keys");
  write_file(out / "victim.txt", "victim");
  const std::string picture = (dir_ / "data" / "gwpic.dat").string();

  struct Case {
    std::string what;
    const fs::path* program;
    std::vector<std::string> args;
    std::string script{};  // the key script for mapwalk, "" for the walk
    bool needs_own_device = false;
  };
  const std::string o = out.string();
  const Case cases[] = {
      {"--record-keys to a device", &kMapwalk, {"--record-keys", o + "/null.keys"}, "", true},
      {"--record to a symlink to /dev/null", &kMapwalk, {"--record", o + "/devnull.gif"}},
      {"shot .png to a symlink to /dev/null", &kMapwalk, {}, "wait 500\nshot " + o + "/devnull.png\ndown Esc\n"},
      {"shot .raw to a symlink to /dev/null", &kMapwalk, {}, "wait 500\nshot " + o + "/devnull.raw\ndown Esc\n"},
      {"--record-keys to a FIFO", &kMapwalk, {"--record-keys", o + "/pipe.keys"}},
      {"--record-keys through a symlink", &kMapwalk, {"--record-keys", o + "/link.keys"}},
      {"--record-keys through a chain of symlinks", &kMapwalk, {"--record-keys", o + "/link2.keys"}},
      {"pcxtool decode -o a symlink to /dev/null", &kPcxtool, {"decode", picture, "-o", o + "/devnull.raw"}},
      {"pcxtool decode -o a device", &kPcxtool, {"decode", picture, "-o", o + "/null.raw"}, "", true},
  };
  std::vector<std::string> before = names_in(out);
  for (const Case& c : cases) {
    if (c.needs_own_device && !own_device) continue;
    // What goes into the FIFO is read by a reader of its own, as a shell's would be.
    std::string piped;
    std::thread reader([&] {
      if (c.what.find("FIFO") == std::string::npos) return;
      piped = read_file(out / "pipe.keys");
    });
    Outcome r;
    if (c.program == &kMapwalk) {
      write_file(dir_ / "case.keys", c.script.empty() ? kWalk : c.script);
      std::vector<std::string> args = {"--headless", "--keys", (dir_ / "case.keys").string(), "--data",
                                       (dir_ / "data").string()};
      args.insert(args.end(), c.args.begin(), c.args.end());
      r = run(kMapwalk, args, dir_);
    } else {
      r = run(*c.program, c.args, dir_);
    }
    reader.join();
    EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
    EXPECT_EQ(r.err, "") << c.what;
    EXPECT_EQ(names_in(out), before) << c.what << ": a name came or went (a temporary?)";
    for (const char* device : {"null.keys", "null.raw"}) {
      struct stat st {};
      if (!own_device) break;
      ASSERT_EQ(::lstat((out / device).c_str(), &st), 0);
      EXPECT_TRUE(S_ISCHR(st.st_mode)) << c.what;
      EXPECT_EQ(st.st_rdev, ::makedev(1, 3)) << c.what;
    }
    EXPECT_EQ(fs::symlink_status(out / "pipe.keys").type(), fs::file_type::fifo) << c.what;
    for (const char* link : {"devnull.gif", "devnull.png", "devnull.raw", "link.keys", "link2.keys", "chain.keys"})
      EXPECT_TRUE(fs::is_symlink(out / link)) << c.what << ": " << link;
    EXPECT_EQ(fs::status("/dev/null").type(), fs::file_type::character) << c.what;
    EXPECT_EQ(read_file(out / "victim.txt"), "victim");
    if (c.what == "--record-keys to a FIFO") {
      EXPECT_EQ(piped.rfind("# mapwalk ", 0), 0u) << piped;
    }
    if (c.what.find("through a") != std::string::npos) {
      // The file at the end of the links is replaced, and keeps its mode.
      EXPECT_EQ(read_file(out / "private.keys").rfind("# mapwalk ", 0), 0u) << c.what;
      EXPECT_EQ(fs::status(out / "private.keys").permissions(), fs::perms::owner_read | fs::perms::owner_write);
      write_file(out / "private.keys", "old");
    }
  }
}

// A name up to the system's limit for one name (NAME_MAX, 255 bytes) works;
// the temporary beside it takes no length of its own.
TEST_F(BadInput, output_names_up_to_the_systems_limit_work) {
  const std::string longest(NAME_MAX - 4, 'k');
  struct Case {
    std::string name;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {longest + ".gif", 0, ""},
      {longest + "k.gif", 1, "mapwalk: record: " + printable_name(longest + "k.gif") + ": cannot write: File name too long\n"},
  };
  for (const Case& c : cases) {
    const Outcome r = child_process::run(kMapwalk,
                                         {"--headless", "--keys", "walk.keys", "--data", "data", "--record", c.name},
                                         dir_, {.cwd = dir_});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err, c.message);
    std::error_code ec;
    EXPECT_EQ(fs::exists(dir_ / c.name, ec), c.status == 0);
    if (c.status == 0) fs::remove(dir_ / c.name);
    EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"data", "walk.keys"}));
  }
}

// What the start-up check finds, it finds before anything runs, and it
// leaves a file that is there as it was; two outputs may not be one file.
TEST_F(BadInput, outputs_checked_at_the_start_change_nothing) {
  write_file(dir_ / "w.rec", "kept");
  write_file(dir_ / "script.keys", kWalk);
  fs::create_symlink("same.gif", dir_ / "alias.gif");
  struct Case {
    std::string what;
    std::vector<std::string> args;
    child_process::Options options;
    int status;
    std::string message;  // the start of standard error
  };
  const child_process::Options no_display{.unset_env = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}, .cwd = dir_};
  const child_process::Options here{.cwd = dir_};
  const std::string try_help = "\nTry 'mapwalk --help'.\n";
  const Case cases[] = {
      {"no display, with a key recording", {"--data", "data", "--record-keys", "w.rec"}, no_display, 1,
       "mapwalk: no display to open a window on"},
      {"one file for both recordings", {"--headless", "--keys", "walk.keys", "--data", "data", "--record", "same.gif",
                                        "--record-keys", "same.gif"}, here, 2,
       "mapwalk: --record and --record-keys name the same file 'same.gif'" + try_help},
      {"one file for both, by another name", {"--headless", "--keys", "walk.keys", "--data", "data", "--record",
                                              "same.gif", "--record-keys", "./alias.gif"}, here, 2,
       "mapwalk: --record and --record-keys name the same file './alias.gif'" + try_help},
      {"--record-keys with escape bytes", {"--headless", "--keys", "walk.keys", "--data", "data", "--record-keys",
                                           "no/\x1b]0;title\x07" + std::string(70, 'x')}, here, 1,
       "mapwalk: record-keys: no/\\x1B]0;title\\x07" + std::string(41, 'x') + "…: cannot write: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    const Outcome r = child_process::run(kMapwalk, c.args, dir_, c.options);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << c.what << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(read_file(dir_ / "w.rec"), "kept") << c.what;
    EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"alias.gif", "data", "script.keys", "w.rec", "walk.keys"}))
        << c.what;
  }
  // The key script that drives the run may be the recording's file: it is
  // read whole first, and replaced by the recording at the end.
  const Outcome r = child_process::run(
      kMapwalk, {"--headless", "--keys", "script.keys", "--data", "data", "--record-keys", "script.keys"}, dir_, here);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir_ / "script.keys").rfind("# mapwalk ", 0), 0u);
  EXPECT_NE(read_file(dir_ / "script.keys").find("down Esc\n"), std::string::npos);
}

// Standard output that cannot take what is written to it: one line on
// standard error and status 1, as coreutils give, for every executable.
TEST_F(BadInput, a_standard_output_that_cannot_be_written_is_reported) {
  ASSERT_TRUE(fs::exists(kPcxtool)) << kPcxtool;
  const std::string picture = (dir_ / "data" / "gwpic.dat").string();
  const std::vector<std::string> walk = {"--headless", "--keys", (dir_ / "walk.keys").string(), "--data",
                                         (dir_ / "data").string()};
  struct Case {
    const fs::path* program;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {&kMapwalk, walk}, {&kMapwalk, {"--help"}}, {&kMapwalk, {"--version"}},
      {&kPcxtool, {"info", picture}}, {&kPcxtool, {"--help"}},
  };
  struct Output {
    child_process::Options options;
    std::string reason;
  };
  const Output outputs[] = {{{.output = "/dev/full"}, "No space left on device"},
                            {{.close_output = true}, "Bad file descriptor"}};
  for (const Output& to : outputs) {
    for (const Case& c : cases) {
      const Outcome r = child_process::run(*c.program, c.args, dir_, to.options);
      const std::string name = c.program->filename().string();
      EXPECT_EQ(r.status, 1) << name << " " << c.args[0] << ": " << r.err;
      EXPECT_EQ(r.err, name + ": standard output: cannot write: " + to.reason + "\n") << c.args[0];
    }
  }
  // A reader that went away is no failure of the run's: the walk ends as it
  // would have, its recording finished, nothing said.
  const std::vector<std::string> recorded = {"--headless", "--keys", (dir_ / "walk.keys").string(), "--data",
                                             (dir_ / "data").string(), "--record-keys", (dir_ / "rec.keys").string()};
  const Outcome r = child_process::run(kMapwalk, recorded, dir_, {.output_to_closed_pipe = true});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(read_file(dir_ / "rec.keys").find("down Esc\n"), std::string::npos);
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"data", "rec.keys", "walk.keys"}));
}

// Key scripts that never end a line, or end it unlike a key script: a
// message before anything runs, and reading stops at the first 64 KB.
TEST_F(BadInput, endless_and_odd_key_scripts) {
  fs::create_directory(dir_ / "folder");
  write_file(dir_ / "long.keys", "wait 10\n# " + std::string(70000, 'x') + "\n");
  write_file(dir_ / "just.keys", "# " + std::string(65534, 'x') + "\nwait 500\ndown Esc\n");
  write_file(dir_ / "cr.keys", "wait 500\rdown Esc\r");
  write_file(dir_ / "bom.keys", "\xEF\xBB\xBFwait 500\r\ndown Esc\r\n");
  write_file(dir_ / "bom-late.keys", "wait 500\n\xEF\xBB\xBF" "down Esc\n");
  write_file(dir_ / "long-shot.keys", "wait 500\nshot " + std::string(5000, 'a') + ".png\n");
  struct Case {
    std::string keys;
    child_process::Options options;
    int status;
    std::string message;  // standard error, whole
  };
  const std::string cr_only =
      "line 1: a carriage return inside the line: the file's lines end in CR alone; a key script's lines end in LF "
      "(or CR LF)";
  const Case cases[] = {
      {"/dev/zero", {}, 2, "mapwalk: /dev/zero: line 1: longer than 65536 bytes, the most a line of a key script holds\n"},
      {"long.keys", {.cwd = dir_}, 2, "mapwalk: long.keys: line 2: longer than 65536 bytes, the most a line of a key script holds\n"},
      {"just.keys", {.cwd = dir_}, 0, ""},
      {"cr.keys", {.cwd = dir_}, 2, "mapwalk: cr.keys: " + cr_only + "\n"},
      {"bom.keys", {.cwd = dir_}, 0, ""},
      {"bom-late.keys", {.cwd = dir_}, 2,
       "mapwalk: bom-late.keys: line 2: unknown command '\\xEF\\xBB\\xBFdown' (down, up, press, wait, shot, clip, off, check, halt)\n"},
      {"long-shot.keys", {.cwd = dir_}, 2,
       "mapwalk: long-shot.keys: line 2: the file name has 5004 bytes, more than the " + std::to_string(PATH_MAX - 1) +
           " of the longest path the system takes\n"},
      {"-", {.cwd = dir_, .close_input = true}, 2, "mapwalk: cannot read the key script -\n"},
      {"-", {.cwd = dir_, .input = dir_ / "folder"}, 2, "mapwalk: cannot read the key script -\n"},
      // A read that fails: one line, not an abort.
      {"/proc/self/mem", {}, 2, "mapwalk: cannot read the key script /proc/self/mem: Input/output error\n"},
  };
  for (const Case& c : cases) {
    const Outcome r =
        child_process::run(kMapwalk, {"--headless", "--keys", c.keys, "--data", (dir_ / "data").string()}, dir_, c.options);
    EXPECT_EQ(r.status, c.status) << c.keys << ": " << r.err;
    EXPECT_EQ(r.err, c.message) << c.keys;
    EXPECT_EQ(r.out, c.status == 0 ? kCredit : "") << c.keys;
  }
}

// The data folder named but not one to use: what it is instead, and why.
TEST_F(BadInput, a_data_folder_that_is_no_folder_or_cannot_be_read) {
  write_file(dir_ / "file", "not a folder");
  fs::create_symlink("loop-b", dir_ / "loop-a");
  fs::create_symlink("loop-a", dir_ / "loop-b");
  fs::create_directory(dir_ / "closed");
  fs::copy_file(kData / "gwmap.001", dir_ / "closed" / "gwmap.001");
  fs::copy_file(kData / "gwpic.dat", dir_ / "closed" / "gwpic.dat");
  fs::permissions(dir_ / "closed", fs::perms::none);
  struct Case {
    std::string data;
    int status;
    std::string message;
  };
  const std::string remedy = " (use --data DIR to say where the data files are)\n";
  const Case cases[] = {
      {"closed", 2, "mapwalk: cannot read the data folder closed: Permission denied\n"},
      {"loop-a", 2, "mapwalk: cannot read the data folder loop-a: Too many levels of symbolic links\n"},
      {"file", 2, "mapwalk: the data folder file is not a folder" + remedy},
      {"file/data", 2, "mapwalk: cannot read the data folder file/data: Not a directory\n"},
      {"", 2, "mapwalk: --data needs a folder, not an empty name\nTry 'mapwalk --help'.\n"},
  };
  for (const Case& c : cases) {
    const Outcome r = child_process::run(kMapwalk, {"--headless", "--keys", "walk.keys", "--data", c.data}, dir_,
                                         {.unprivileged = true, .cwd = dir_});
    EXPECT_EQ(r.status, c.status) << c.data;
    EXPECT_EQ(r.err, c.message) << c.data;
    EXPECT_EQ(r.out, "") << c.data;
  }
  fs::permissions(dir_ / "closed", fs::perms::owner_all);
}

// pcxtool's inputs: only files, only as far as a picture reaches; sizes and
// offsets within the limits it names.
TEST_F(BadInput, pcxtool_inputs_that_never_end_or_are_too_large) {
  ASSERT_TRUE(fs::exists(kPcxtool)) << kPcxtool;
  const std::string pcx = read_file(kData / "gwpic.dat").substr(0, 13167);
  write_file(dir_ / "a.pcx", pcx);
  fs::create_directory(dir_ / "folder.pcx");
  fs::create_symlink("/dev/zero", dir_ / "zero.pcx");
  ::mkfifo((dir_ / "fifo.pcx").c_str(), 0666);
  std::string wide = pcx;
  wide[8] = wide[9] = wide[10] = wide[11] = char(0xFF);  // X2 = Y2 = 65535
  write_file(dir_ / "wide.pcx", wide);
  write_file(dir_ / "huge.png", png_header_only(1'000'000, 1'000'000));
  const std::string zero = "cannot read /dev/zero: it is not a file but a character device, and a picture is read from a file";
  const std::string zero_pcx =
      "cannot read zero.pcx: it is not a file but a character device, and a picture is read from a file";
  struct Case {
    std::string words;
    int status;
    std::string message;  // the start of standard error
  };
  const Case cases[] = {
      {"info zero.pcx", 1, "pcxtool: info: " + zero_pcx + "\n"},
      {"decode zero -o z.raw", 1, "pcxtool: decode: " + zero_pcx + "\n"},
      {"info fifo.pcx", 1, "pcxtool: info: cannot read fifo.pcx: it is not a file but a FIFO"},
      {"sheet s.dat a.pcx /dev/zero --at 13167", 1, "pcxtool: sheet: " + zero + "\n"},
      {"sheet s.dat a.pcx folder.pcx --at 13167", 1, "pcxtool: sheet: cannot read folder.pcx: it is a directory\n"},
      {"encode /dev/zero z.pcx", 1, "pcxtool: encode: " + zero + "\n"},
      {"encode huge.png z.pcx", 1,
       "pcxtool: encode: huge.png is 1000000 x 1000000 pixels: a picture for the library is at most 320 x 200\n"},
      {"info a.pcx --at 2147483648", 2,
       "pcxtool: info: --at 2147483648: not a byte offset from 0 to 2147483647 (decimal, or hexadecimal after 0x)\n"},
      {"sheet s.dat a.pcx a.pcx --at 0x7FFFFFFF", 2,
       "pcxtool: sheet: --at 0x7FFFFFFF: not a byte offset from 0 to 16777216 (decimal, or hexadecimal after 0x)\n"},
      {"sheet s.dat a.pcx a.pcx --at 16777217", 2, "pcxtool: sheet: --at 16777217: not a byte offset from 0 to 16777216"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words;
    for (std::istringstream in(c.words); in;) {
      std::string w;
      if (in >> w) words.push_back(w);
    }
    const Outcome r = child_process::run(kPcxtool, words, dir_, {.cwd = dir_});
    EXPECT_EQ(r.status, c.status) << c.words << ": " << r.err;
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << c.words << ": " << r.err;
    EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"a.pcx", "data", "fifo.pcx", "folder.pcx", "huge.png",
                                                        "walk.keys", "wide.pcx", "zero.pcx"}))
        << c.words;
  }
  // The header's size in full, 65536 x 65536, not 0 x 0.
  const Outcome r = child_process::run(kPcxtool, {"info", "wide.pcx"}, dir_, {.cwd = dir_});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("header size       65536 x 65536 (X2 - X1 + 1 by Y2 - Y1 + 1)\n"), std::string::npos) << r.out;
}

// A shot onto a full disk (the system's /dev/full, through a symlink): the
// tool's own line alone, no word of libpng's, and the device as it was.
TEST_F(BadInput, a_shot_onto_a_full_disk_says_so_in_one_line) {
  fs::create_symlink("/dev/full", dir_ / "full.png");
  fs::create_symlink("/dev/full", dir_ / "full.raw");
  for (const std::string name : {"full.png", "full.raw"}) {
    write_file(dir_ / "shot.keys", "wait 500\nshot " + name + "\ndown Esc\n");
    const Outcome r = child_process::run(kMapwalk, {"--headless", "--keys", "shot.keys", "--data", "data"}, dir_,
                                         {.cwd = dir_});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "mapwalk: shot: " + name + ": cannot write: No space left on device\n");
    EXPECT_TRUE(fs::is_symlink(dir_ / name));
    EXPECT_EQ(fs::status("/dev/full").type(), fs::file_type::character);
    EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"data", "full.png", "full.raw", "shot.keys", "walk.keys"}));
  }
}

// The palette files of the library: a missing one ends the program by the
// fatal-error convention; a short one is taken as far as it goes.
class PaletteFiles : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    std::string pattern = (fs::temp_directory_path() / "mapwalk-palette-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    m.files.set_current_directory(dir_);
    setvmode(0x13);
  }
  void TearDown() override {
    MachineTest::TearDown();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

TEST_F(PaletteFiles, missing_or_a_folder_ends_the_program_with_file_not_found) {
  fs::create_directory(dir_ / "folder.pal");
  for (const char* name : {"missing.pal", "folder.pal"}) {
    for (void (*load)(const char*) : {loadrgb, loadrgb2}) {
      output.clear();
      setvmode(0x13);
      EXPECT_EQ(exit_status([&] { load(name); }), 255) << name;
      EXPECT_EQ(output, "File not found!\n") << name;
      EXPECT_EQ(m.vga.mode(), 0x03) << "back in text mode";
    }
  }
}

TEST_F(PaletteFiles, one_that_cannot_be_written_ends_the_program_with_file_open_error) {
  fs::create_directory(dir_ / "folder.pal");
  for (const char* name : {"folder.pal", "missing/x.pal"}) {
    for (void (*save)(const char*) : {savergb, savergb2}) {
      output.clear();
      setvmode(0x13);
      EXPECT_EQ(exit_status([&] { save(name); }), 255) << name;
      EXPECT_EQ(output, "File open error!\n") << name;
      EXPECT_EQ(m.vga.mode(), 0x03) << "back in text mode";
    }
  }
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
  EXPECT_TRUE(fs::is_empty(dir_ / "folder.pal"));
}

TEST_F(PaletteFiles, short_files_are_taken_as_far_as_they_go) {
  std::string bytes;
  for (int k = 0; k < 100; ++k) bytes += char(k % 64);
  write_file(dir_ / "short.pal", bytes);

  // loadrgb: the registers the 100 bytes cover take them; no message.
  EXPECT_EQ(exit_status([] { loadrgb("short.pal"); }), -1);
  EXPECT_EQ(output, "");
  for (int i = 0; i < 99; ++i) EXPECT_EQ(m.dac.registers()[i / 3][i % 3], i % 64) << "byte " << i;

  // loadrgb2: the record keeps its former bytes past the 100 read, and the
  // master palette takes all 256 entries of the record.
  auto* record = reinterpret_cast<std::uint8_t*>(&Color256Palette);
  for (int i = 0; i < 769; ++i) record[i] = 0x2A;
  EXPECT_EQ(exit_status([] { loadrgb2("short.pal"); }), -1);
  EXPECT_EQ(output, "");
  for (int i = 0; i < 769; ++i) ASSERT_EQ(record[i], i < 100 ? i % 64 : 0x2A) << "record byte " << i;
  EXPECT_EQ(R_[0], 1);
  EXPECT_EQ(G_[0], 2);
  EXPECT_EQ(G_[32], 98 % 64);
  EXPECT_EQ(B_[33], 0x2A);
  EXPECT_EQ(R_[255], 0x2A);
}

}  // namespace
