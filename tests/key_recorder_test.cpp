// --record-keys: the times it writes read back to the nanosecond, the script
// it writes, the header naming the data that the program saw, and the keys
// that go into it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "child_process.h"
#include "platform/host/key_names.h"
#include "platform/host/key_recorder.h"
#include "platform/host/key_script.h"
#include "platform/host/key_codes.h"
#include "platform/host/output_file.h"

namespace {

namespace fs = std::filesystem;
using pc::Nanoseconds;
using pc::ScanKey;
using pc::host::KeyEvent;

// The two arrows carry the flag true, which makes them the cursor keys; with false the same make
// codes are the keypad's 2 and 6.
constexpr ScanKey kDown{0x50, true}, kRight{0x4D, true}, kEsc{0x01, false};

// Parses a script held in a string. Callers look at `error` first: it is empty when the script was
// accepted.
pc::host::ParsedScript parse(const std::string& text) {
  std::istringstream in(text);
  return pc::host::parse_key_script(in);
}

// Reads the raw bytes, so that comparisons see line ends as they were written. A file that cannot
// be opened reads as an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(KeyRecorder, milliseconds_carry_as_many_decimals_as_the_nanoseconds_need) {
  struct Case {
    Nanoseconds ns;
    const char* text;
  };
  // The fraction has at most six digits, as a millisecond is 1,000,000 ns, and loses its trailing
  // zeros: 1,716,531,880 ns is 1716.531880 ms, written 1716.53188. Whole milliseconds get no
  // decimal point.
  const Case cases[] = {
      {0, "0"},
      {1, "0.000001"},
      {10, "0.00001"},
      {250'000, "0.25"},
      {999'999, "0.999999"},
      {1'000'000, "1"},
      {1'500'000, "1.5"},
      {12'000'001, "12.000001"},
      {1'716'531'880, "1716.53188"},
      {100'000'000'000'000, "100000000"},
      {99'999'999'999'999, "99999999.999999"},
  };
  for (const Case& c : cases) EXPECT_EQ(pc::host::milliseconds_text(c.ns), c.text) << c.ns;
}

TEST(KeyRecorder, every_time_it_writes_reads_back_to_the_nanosecond) {
  // Waits of every size the script holds, the hard ones for a decimal
  // fraction in binary among them; each is written and read back alone.
  std::vector<Nanoseconds> waits = {1, 3, 7, 333'333, 666'667, 1'000'001, 4'294'967'297, 9'007'199'254'740'993 / 100,
                                    99'999'999'999'999, 100'000'000'000'000 - 7};
  // The fixed seed gives the same waits on each run, so a failure can be repeated.
  std::mt19937_64 random(16);
  // The bound runs from 2^10 to 2^46 ns, so short and long waits are both drawn. 2^46 ns is about
  // 70,368,744 ms, which stays under the 100,000,000 ms that one wait line may hold.
  for (int i = 0; i < 20000; ++i) waits.push_back(random() % (Nanoseconds{1} << (10 + i % 37)));
  for (Nanoseconds wait : waits) {
    // A wait makes no event of its own. The key after it does, and its time is the wait as the
    // parser understood it.
    const std::string text = "wait " + pc::host::milliseconds_text(wait) + "\ndown Esc\n";
    const auto parsed = parse(text);
    ASSERT_EQ(parsed.error, "") << text;
    ASSERT_EQ(parsed.script.events.size(), 1u);
    ASSERT_EQ(parsed.script.events[0].at, wait) << text;
  }
}

// Times go in as absolute nanoseconds and come out as differences: 900,000,000 - 500,123,456 gives
// "wait 399.876544". Reading the text back adds the waits up again, so a rounding error in one
// line would shift the events after it.
TEST(KeyRecorder, the_script_is_the_header_then_waits_between_the_events_and_the_wait_to_the_end) {
  const std::vector<KeyEvent> events = {
      {500'123'456, true, kDown}, {900'000'000, false, kDown}, {900'000'000, true, kRight},
      {1'250'000'001, false, kRight}, {1'300'000'000, true, kEsc}};
  // The false says that the run was not switched off, so its end is kept by a last wait:
  // 1,400,000,000 - 1,300,000,000 ns gives "wait 100".
  const std::string text = pc::host::key_script_text("# unit", events, 1'400'000'000, false);
  EXPECT_EQ(text,
            "# unit\n"
            "wait 500.123456\n"
            "down Down\n"
            "wait 399.876544\n"
            "up Down\n"
            "down Right\n"  // at the same time: no wait between
            "wait 350.000001\n"
            "up Right\n"
            "wait 49.999999\n"
            "down Esc\n"
            "wait 100\n");
  const auto parsed = parse(text);
  ASSERT_EQ(parsed.error, "");
  ASSERT_EQ(parsed.script.events.size(), events.size());
  for (std::size_t i = 0; i < events.size(); ++i) {
    const auto& e = parsed.script.events[i];
    // A script event has a kind where a key event has a flag, so it is turned back into a KeyEvent
    // to compare time, direction and key at once.
    EXPECT_EQ((KeyEvent{e.at, e.kind == pc::host::ScriptEvent::Kind::down, e.key}), events[i]) << i;
  }
  // The end is the sum of the waits including the one after the last key, which no event would
  // show.
  EXPECT_EQ(parsed.script.end, 1'400'000'000u);
}

TEST(KeyRecorder, a_run_that_the_host_switched_off_ends_with_off_at_its_end) {
  const std::vector<KeyEvent> events = {{500'000'000, true, kDown}, {700'000'000, false, kDown}};
  struct Case {
    Nanoseconds end;
    const char* tail;
  };
  // The wait before `off` is the end less the last event's time: 900,000,250 - 700,000,000 ns is
  // 200.00025 ms. When that difference is zero the line is left out.
  const Case cases[] = {
      {900'000'250, "wait 200.00025\noff\n"},
      {700'000'000, "off\n"},  // at the last event's time: no wait before it
  };
  for (const Case& c : cases) {
    const std::string text = pc::host::key_script_text("# unit", events, c.end, true);
    EXPECT_EQ(text, "# unit\nwait 500\ndown Down\nwait 200\nup Down\n" + std::string(c.tail));
    const auto parsed = parse(text);
    ASSERT_EQ(parsed.error, "");
    // `off` is read back as an event, the third after the press and the release, and its time is
    // also the end of the script.
    ASSERT_EQ(parsed.script.events.size(), 3u);
    EXPECT_EQ(parsed.script.events[2].kind, pc::host::ScriptEvent::Kind::off);
    EXPECT_EQ(parsed.script.events[2].at, c.end);
    EXPECT_EQ(parsed.script.end, c.end);
  }
}

// `halt` stands at its time among the checks and the key events, and is read back there.
TEST(KeyRecorder, halt_stands_where_the_machine_began_to_halt) {
  // One key event and two checks lie at 2000, 100 and 1500 ms, and the run ends at 2100 ms. The
  // writer has to merge these separate lists into one order of time.
  const std::vector<KeyEvent> events = {{2'000'000'000, true, kEsc}};
  const std::vector<pc::host::ScreenCheck> checks = {{100'000'000, 0x11111111}, {1'500'000'000, 0x22222222}};
  struct Case {
    Nanoseconds halts_from;
    const char* text;
  };
  // The halt splits the wait that it falls into. At 600 ms it cuts the 1400 ms between the checks
  // into 500 and 900; at 0 it stands before the first wait; at 2050 ms it cuts the last 100 ms
  // into 50 and 50.
  const Case cases[] = {
      {600'000'000, "# unit\nwait 100\ncheck 11111111\nwait 500\nhalt\nwait 900\ncheck 22222222\nwait 500\n"
                    "down Esc\nwait 100\n"},
      {0, "# unit\nhalt\nwait 100\ncheck 11111111\nwait 1400\ncheck 22222222\nwait 500\ndown Esc\nwait 100\n"},
      {2'050'000'000, "# unit\nwait 100\ncheck 11111111\nwait 1400\ncheck 22222222\nwait 500\ndown Esc\n"
                      "wait 50\nhalt\nwait 50\n"},
  };
  for (const Case& c : cases) {
    // The last two arguments may be left out, as the tests above do; the script then has no check
    // and no halt line.
    const std::string text = pc::host::key_script_text("# unit", events, 2'100'000'000, false, checks, c.halts_from);
    EXPECT_EQ(text, c.text);
    const auto parsed = parse(text);
    ASSERT_EQ(parsed.error, "");
    const auto halt = std::find_if(parsed.script.events.begin(), parsed.script.events.end(),
                                   [](const auto& e) { return e.kind == pc::host::ScriptEvent::Kind::halt; });
    ASSERT_NE(halt, parsed.script.events.end());
    EXPECT_EQ(halt->at, c.halts_from);
  }
}

TEST(KeyRecorder, a_long_idle_stretch_is_split_into_waits_that_a_script_takes) {
  const Nanoseconds day_and_a_half = 129'600'000'000'000;
  // One wait line holds at most 100,000,000 ms. Of the 129,600,000.000005 ms, the first line takes
  // that much and the second the rest, down to the nanosecond. The run ends at the event's own
  // time, so no wait follows the key.
  const std::string text = pc::host::key_script_text("#", {{day_and_a_half + 5, true, kEsc}}, day_and_a_half + 5, false);
  EXPECT_EQ(text, "#\nwait 100000000\nwait 29600000.000005\ndown Esc\n");
}

// Gives each test a folder of its own with a `data` folder inside. Tests that list `dir_` count on
// finding nothing else there at the start.
class KeyRecorderFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folders.
    dir_ = fs::temp_directory_path() / ("mapwalk-keys-" + std::to_string(::getpid()));
    // `folder` is a directory on purpose: the header test asks for it as if it were a data file.
    fs::create_directories(dir_ / "data" / "folder");
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(KeyRecorderFiles, the_header_names_the_version_and_each_data_file_with_size_and_crc_32) {
  std::ofstream(dir_ / "data" / "b.dat", std::ios::binary) << "123456789";  // the CRC-32 check value: CBF43926
  // An empty file is listed with 0 bytes and the CRC-32 of no data, 00000000, and so differs from
  // a missing one.
  std::ofstream(dir_ / "data" / "a.001", std::ios::binary) << "";
  // The line break in this name must come out as `?`. Copied as it is, it would end the comment
  // and leave `wait 5` at the start of a script line.
  std::ofstream(dir_ / "data" / "line\nwait 5", std::ios::binary) << "a";
  std::ofstream(dir_ / "data" / "unrelated.bin", std::ios::binary) << "not the program's: never read";
  // The program's files as it names them: found in any case, listed as they are called.
  const std::string header =
      pc::host::session_header("unit", "1.2.3", dir_ / "data", {"A.001", "b.dat", "line\nwait 5", "none.x", "folder"});
  EXPECT_EQ(header, "# unit 1.2.3, --data " + (dir_ / "data").string() +
                        ": a.001 (0 bytes, CRC-32 00000000), b.dat (9 bytes, CRC-32 cbf43926),"
                        " line?wait 5 (1 bytes, CRC-32 e8b7be43), none.x (missing), folder (not a file)");
  // One comment line whatever the names: the script still has no command.
  const auto parsed = parse(header + "\n");
  EXPECT_EQ(parsed.error, "");
  EXPECT_TRUE(parsed.script.events.empty());
  // With no names asked for, the header says so instead of ending after the colon.
  EXPECT_EQ(pc::host::session_header("unit", "1", dir_ / "data" / "folder", {}),
            "# unit 1, --data " + (dir_ / "data" / "folder").string() + ": no files");
}

TEST_F(KeyRecorderFiles, the_file_is_written_at_the_end_through_a_temporary_and_a_bad_name_is_known_at_the_start) {
  pc::host::KeyRecorder recorder;
  // A folder that does not exist is reported by start, before a session is played that could not
  // be saved. The same recorder can be started again afterwards.
  EXPECT_EQ(recorder.start(dir_ / "missing" / "a.keys", "#"),
            (dir_ / "missing" / "a.keys").string() + ": cannot write: No such file or directory");
  ASSERT_EQ(recorder.start(dir_ / "a.keys", "# unit"), "");
  // The final name appears only at finish; until then the script lives in a temporary beside it.
  EXPECT_FALSE(fs::exists(dir_ / "a.keys"));
  recorder.note({2'000'000, true, kEsc});
  // The end is 3 ms and the key came at 2 ms, which leaves "wait 1" before the `off` that the true
  // asks for.
  ASSERT_EQ(recorder.finish(3'000'000, true), "");
  EXPECT_EQ(read_file(dir_ / "a.keys"), "# unit\nwait 2\ndown Esc\nwait 1\noff\n");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
  // Directory order is unspecified, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.keys", "data"}));  // no temporary left
}

// The script written as it goes: after each save its temporary holds the
// start of the whole script as it stands then, through rewinds that take
// lines back, and the file at the end is the whole script.
TEST_F(KeyRecorderFiles, the_script_is_written_as_it_goes_and_a_rewind_takes_its_lines_back) {
  std::mt19937 random(36);
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE(run);
    // The folder is shared by the 20 runs; without this the last check could read the file of the
    // run before.
    fs::remove(dir_ / "a.keys");
    pc::host::KeyRecorder recorder;
    ASSERT_EQ(recorder.start(dir_ / "a.keys", "# unit"), "");
    // Returns the content of the one temporary, or a text with their number if there is not
    // exactly one. That text does not start like a script, so the prefix check fails on it too.
    auto temporary = [&] {
      std::vector<fs::path> temps;
      for (const auto& entry : fs::directory_iterator(dir_))
        if (entry.path().filename().string().rfind(".part-", 0) == 0) temps.push_back(entry.path());
      return temps.size() == 1 ? read_file(temps[0]) : "(" + std::to_string(temps.size()) + " temporaries)";
    };
    Nanoseconds t = 0;
    bool down = false;
    for (int step = 0; step < 200; ++step) {
      // About one step in four keeps the time, so that events, checks and halts also fall on the
      // same nanosecond.
      t += random() % 4 == 0 ? 0 : random() % 700'000'000;
      switch (random() % 8) {
        // Toggling `down` makes presses and releases alternate, as they would from a real
        // keyboard.
        case 0: case 1: case 2: recorder.note({t, down = !down, kDown}); break;
        case 3: case 4: recorder.note_check({t, unsigned(random())}); break;
        case 5: recorder.note_halting(t); break;
        case 6: {
          // The expected text is built afresh from the recorder's full lists, while the temporary
          // was written piece by piece. It may stop short of the whole, but what it holds must
          // match from the first byte, also after lines were taken back.
          recorder.save_now(t, false);
          const std::string whole = pc::host::key_script_text("# unit", recorder.events(), t, false, recorder.checks(),
                                                              recorder.halts_from());
          const std::string saved = temporary();
          ASSERT_EQ(whole.substr(0, saved.size()), saved);
          break;
        }
        case 7:
          // At time 0 the remainder below would divide by zero. Above it, the step back is smaller
          // than `t` and than 3 s, so `t` stays above 0.
          if (t > 0) {
            t -= random() % std::min<Nanoseconds>(t, 3'000'000'000);  // a rewind to a moment kept before
            recorder.forget_from(t);
            // The rewind may have dropped the last press or release, so the key's state is taken
            // from the last event left. After a press at 2.0 s and a rewind to 1.5 s the key is up
            // again, and the next event must be a press.
            down = !recorder.events().empty() && recorder.events().back().down;
          }
          break;
      }
    }
    const std::string whole = pc::host::key_script_text("# unit", recorder.events(), t + 5, true, recorder.checks(),
                                                        recorder.halts_from());
    ASSERT_EQ(recorder.finish(t + 5, true), "");
    EXPECT_EQ(read_file(dir_ / "a.keys"), whole);
    // Finish has to leave no temporary behind, only the file under its own name.
    EXPECT_EQ(temporary(), "(0 temporaries)");
  }
}

// A run killed outright leaves the temporary of its key script, which holds
// the session up to about a second before it died; the next recording into
// that folder names it, and leaves it be.
TEST_F(KeyRecorderFiles, a_killed_run_leaves_its_script_to_its_last_second_and_the_next_run_names_it) {
  const fs::path binary = fs::path(MAPWALK_BINARY_DIR);
  // A recorder's header: a recording without halt polls on, so the run lasts.
  std::ofstream(dir_ / "long.keys") << "# mapwalk 0.1.0, --data data: polling on\nwait 100000000\n";
  // Both paths are used after the child has changed its folder, so the binary directory must be an
  // absolute path.
  const std::string mapwalk = (binary / "mapwalk").string(), data = (binary / "data").string();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The relative names of the key scripts, and the temporary, then fall into the test's folder.
    // The child leaves by _exit on failure so that it never runs on into the rest of the test.
    if (::chdir(dir_.c_str()) != 0) ::_exit(127);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execl(mapwalk.c_str(), mapwalk.c_str(), "--headless", "--data", data.c_str(), "--keys", "long.keys",
            "--record-keys", "k.keys", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Killed once its temporary holds a good stretch (it is saved once a second).
  auto temporary = [&] {
    // Until the child has made its temporary this gives an empty string, which counts as no lines.
    for (const auto& entry : fs::directory_iterator(dir_))
      if (entry.path().filename().string().rfind(".part-", 0) == 0) return read_file(entry.path());
    return std::string();
  };
  // Waits for 20 lines, at most 400 times 50 ms, or 20 seconds. If they do not come, the child is
  // killed all the same and the line count below fails.
  for (int tries = 0; tries < 400; ++tries) {
    const std::string so_far = temporary();
    if (std::count(so_far.begin(), so_far.end(), '\n') >= 20) break;
    ::usleep(50'000);
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Makes sure that the signal ended the run; one that had stopped by itself would have proved
  // nothing about a kill.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_FALSE(fs::exists(dir_ / "k.keys"));
  // The search starts from the name of the recording that was wanted, and finds the temporary left
  // in its folder.
  const std::vector<fs::path> left = pc::host::temporaries_left(dir_ / "k.keys");
  ASSERT_EQ(left.size(), 1u);
  const std::string saved = read_file(left[0]);
  EXPECT_EQ(saved.rfind("# mapwalk ", 0), 0u) << saved.substr(0, 200);
  const auto parsed = parse(saved);
  // What was on disk at the moment of the kill must be a script that can be played, not one cut
  // off inside a line.
  ASSERT_EQ(parsed.error, "");
  // A check a second of the PC's time, which runs faster than the computer's clock.
  EXPECT_GE(std::count(saved.begin(), saved.end(), '\n'), 20) << saved;

  // A short run that ends normally and records to the same name, so it meets the leftover at its
  // start.
  std::ofstream(dir_ / "esc.keys") << "wait 500\ndown Esc\nwait 300\n";
  const auto next = child_process::run(binary / "mapwalk",
                                       {"--headless", "--data", (binary / "data").string(), "--keys", "esc.keys",
                                        "--record-keys", "k.keys"},
                                       dir_, {.cwd = dir_});
  ASSERT_EQ(next.status, 0) << next.err;
  // The whole error output is compared: the leftover is named once, and nothing else is said.
  EXPECT_EQ(next.err, "mapwalk: " + left[0].filename().string() +
                          " was left by a run that was killed: the key script of its session up to about a second "
                          "before it died; rename it to keep it, or remove it\n");
  EXPECT_TRUE(fs::exists(left[0]));
  EXPECT_EQ(read_file(dir_ / "k.keys").rfind("# mapwalk ", 0), 0u);
}

// send_key notes an event only if it changes the keyboard's state. A repeated press and a release
// of a key that is not down leave no trace, so a recording holds no line that would do nothing.
TEST(KeyRecorder, only_what_the_keyboard_takes_is_a_key_event) {
  pc::Keyboard keyboard;
  pc::host::KeyRecorder recorder;
  pc::host::send_key(keyboard, true, kDown, 10, &recorder);
  pc::host::send_key(keyboard, true, kDown, 20, &recorder);  // already down
  pc::host::send_key(keyboard, false, kRight, 30, &recorder);  // never down
  pc::host::send_key(keyboard, false, kDown, 40, &recorder);
  // A null recorder is allowed: the key still reaches the keyboard.
  pc::host::send_key(keyboard, true, kRight, 50, nullptr);  // not recorded, but pressed
  EXPECT_EQ(recorder.events(), (std::vector<KeyEvent>{{10, true, kDown}, {40, false, kDown}}));
  EXPECT_TRUE(keyboard.is_down(kRight));
}

// Goes through usages 0 to 0xFF and skips those without a PC key. A key added to the table without
// a name, or with a name that reads back as another key, fails here.
TEST(KeyNames, every_key_the_hosts_send_has_a_name_that_reads_back_to_it) {
  int named = 0;
  for (int usage = 0; usage < 0x100; ++usage) {
    const auto key = pc::host::scan_key_for_usage(usage);
    if (!key) continue;
    const std::string name = pc::host::key_name(*key);
    ASSERT_FALSE(name.empty()) << "usage " << usage << ": " << std::hex << int(key->make);
    EXPECT_EQ(pc::host::key_by_name(name), key) << name;
    ++named;
  }
  // A lower bound, so that the test cannot pass by skipping nearly everything, while new keys may
  // still be added.
  EXPECT_GE(named, 100);
}

TEST(KeyNames, names_read_in_any_case_and_are_written_in_their_own) {
  struct Case {
    const char* read;
    ScanKey key;
    const char* written;
  };
  // Reading takes more names than writing gives: `kp5` and `Center` are both make code 4Ch without
  // the flag, which is written as Center.
  const Case cases[] = {
      {"esc", {0x01, false}, "Esc"},     {"LSHIFT", {0x2A, false}, "LShift"}, {"pgdn", {0x51, true}, "PgDn"},
      {"kp5", {0x4C, false}, "Center"},  {"Center", {0x4C, false}, "Center"}, {"kp8", {0x48, false}, "KP8"},
      {"up", {0x48, true}, "Up"},        {"q", {0x10, false}, "Q"},           {"7", {0x08, false}, "7"},
      {"f11", {0x57, false}, "F11"},     {"kpenter", {0x1C, true}, "KPEnter"}, {"rctrl", {0x1D, true}, "RCtrl"},
      {"Less", {0x56, false}, "Less"},   {"backquote", {0x29, false}, "Backquote"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pc::host::key_by_name(c.read), c.key) << c.read;
    EXPECT_EQ(pc::host::key_name(c.key), c.written) << c.read;
  }
  // Unknown and empty names find no key, and a key without a name is written as an empty string.
  EXPECT_FALSE(pc::host::key_by_name("Foo"));
  EXPECT_FALSE(pc::host::key_by_name(""));
  EXPECT_EQ(pc::host::key_name({0x7F, false}), "");
}

}  // namespace
