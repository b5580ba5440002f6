// The map-walk scene against an independent model of what the screen must
// show: window cell (c, r) shows map[y - 2 + r][x - 4 + c] at
// (70 + 20c, 50 + 20r), the figure at (150, 90) with colour 0 transparent,
// and colour 0 everywhere outside the window.
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "fixture.h"
#include "keyboard/v256key.h"
#include "picture/loadpcx.h"
#include "platform/host/session.h"
#include "scene/maps.h"

namespace {

namespace fs = std::filesystem;
using Map = std::array<std::array<std::uint8_t, 16>, 16>;

// The pictures of the test world: every tile and figure pixel tells where it came from.
std::uint8_t tile_pixel(int n, int x, int y) { return std::uint8_t(1 + (n * 37 + x * 11 + y * 5) % 250); }
std::uint8_t figure_pixel(int k, int x, int y) { return (x + y) % 3 == 0 ? 0 : std::uint8_t(200 + k); }

// A PCX picture of 320 x 200 with its palette record, run-length encoded
// within each line.
std::string pcx(const std::vector<std::uint8_t>& pixels, std::uint8_t palette_seed) {
  std::string out(128, '\0');
  out[0] = 0x0A, out[1] = 5, out[2] = 1, out[3] = 8;
  out[8] = char(319 & 0xFF), out[9] = char(319 >> 8), out[10] = char(199);
  out[65] = 1, out[66] = char(320 & 0xFF), out[67] = char(320 >> 8);
  for (int y = 0; y < 200; ++y) {
    const std::uint8_t* line = &pixels[320 * y];
    for (int x = 0; x < 320;) {
      int run = 1;
      while (x + run < 320 && run < 63 && line[x + run] == line[x]) ++run;
      if (run > 1 || line[x] >= 0xC0) out += char(0xC0 | run);
      out += char(line[x]);
      x += run;
    }
  }
  out += char(0x0C);
  for (int k = 0; k < 768; ++k) out += char((k * palette_seed) & 0xFF);
  return out;
}

std::string picture_sheet() {
  std::vector<std::uint8_t> figures(64000, 0), tiles(64000, 0);
  for (int k = 0; k < 12; ++k)
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) figures[320 * (50 + y) + 16 * k + x] = figure_pixel(k, x, y);
  for (int n = 0; n < 48; ++n)
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) tiles[320 * (20 * (n / 16) + y) + 20 * (n % 16) + x] = tile_pixel(n, x, y);
  std::string sheet = pcx(figures, 3);
  EXPECT_LE(sheet.size(), 13167u);
  sheet.resize(13167, '\0');
  return sheet + pcx(tiles, 5);
}

// Walkable everywhere (tiles 0 to 9), in a pattern that shows any misplaced tile.
Map open_map() {
  Map map{};
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 16; ++c) map[r][c] = std::uint8_t((r * 3 + c * 7) % 10);
  return map;
}

struct Cell {
  int x, y;
};

// The screen the model expects with the player at `at` showing `figure`,
// scrolled `s` pixels by (dx, dy) from there.
std::vector<std::uint8_t> model(const Map& map, Cell at, int figure, int s = 0, int dx = 0, int dy = 0) {
  std::vector<std::uint8_t> screen(64000, 0);
  for (int wy = 0; wy < 100; ++wy) {
    for (int wx = 0; wx < 180; ++wx) {
      const int X = 20 * (at.x - 4) + wx + s * dx, Y = 20 * (at.y - 2) + wy + s * dy;
      screen[320 * (50 + wy) + 70 + wx] = tile_pixel(map[Y / 20][X / 20], X % 20, Y % 20);
    }
  }
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      if (const std::uint8_t p = figure_pixel(figure, x, y)) screen[320 * (90 + y) + 150 + x] = p;
  return screen;
}

// Runs mapwalk's program on a data folder of its own with a key script;
// keeps the shots and every frame shown.
class Scene : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("mapwalk-scene-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    write("gwpic.dat", picture_sheet());
  }
  void TearDown() override {
    fs::remove_all(dir);
    pc::machine().set_output([](std::string_view t) { std::fwrite(t.data(), 1, t.size(), stdout); });
  }
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }
  void write_map(const Map& map) {
    std::string bytes;
    for (const auto& row : map)
      for (std::uint8_t t : row) bytes += char(t);
    write("gwmap.001", bytes);
  }
  std::vector<std::uint8_t> shot(int k) {
    std::ifstream f(dir / (std::to_string(k) + ".raw"), std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), {});
    EXPECT_EQ(bytes.size(), 64768u) << "shot " << k;
    bytes.resize(64000);
    return bytes;
  }
  // "shot K" in a script writes K.raw into the test's folder.
  int run(const std::string& script, void (*program)() = MAPS::main, pc::Nanoseconds power_on = 0) {
    std::string lines;
    std::istringstream given(script);
    for (std::string line; std::getline(given, line);)
      lines += (line.rfind("shot ", 0) == 0 ? "shot " + (dir / (line.substr(5) + ".raw")).string() : line) + "\n";
    std::istringstream in(lines);
    auto parsed = pc::host::parse_key_script(in);
    EXPECT_EQ(parsed.error, "");
    pc::host::Session host(parsed.script, "scene-test");
    host.on_frame = [this](const pc::Screen& s, std::uint64_t frame) {
      frames.push_back({frame, std::vector<std::uint8_t>(s.pixels.begin(), s.pixels.end()), RIGHT.peek(), s.shown});
    };
    output.clear();
    pc::machine().set_output([this](std::string_view t) { output += t; });
    pc::machine().files.set_current_directory(dir);
    return pc::machine().run(program, &host, power_on);
  }

  struct Frame {
    std::uint64_t index;
    std::vector<std::uint8_t> pixels;
    std::int16_t right;  // the RIGHT flag at that moment
    bool shown;
  };
  fs::path dir;
  std::vector<Frame> frames;
  std::string output;
};

constexpr char kStart[] = "wait 600\n";  // the scene loads and shows its first view
constexpr char kCredit[] = "Programmed by : Mirel Wunako (Trelk)";

struct Step {
  const char* key;
  int dx, dy, position;
};
constexpr Step kSteps[] = {{"KP1", -1, +1, 2}, {"Home", -1, -1, 2}, {"PgUp", +1, -1, 3}, {"KP3", +1, +1, 3},
                           {"Right", +1, 0, 3}, {"KP4", -1, 0, 2},  {"Down", 0, +1, 1},  {"KP8", 0, -1, 0}};

TEST_F(Scene, the_first_view_and_every_direction_match_the_model) {
  const Map map = open_map();
  write_map(map);
  // From the start cell (4, 2): down-right twice, then every direction once.
  std::string script = std::string(kStart) + "shot 0\n";
  std::vector<Step> walk = {kSteps[3], kSteps[3]};
  walk.insert(walk.end(), std::begin(kSteps), std::end(kSteps));
  for (std::size_t i = 0; i < walk.size(); ++i)
    script += std::string("press ") + walk[i].key + " 30\nwait 400\nshot " + std::to_string(i + 1) + "\n";
  script += "down Esc\n";
  ASSERT_EQ(run(script), 0);
  EXPECT_EQ(output, kCredit);

  Cell at{4, 2};
  int number = 1;
  EXPECT_EQ(shot(0), model(map, at, 10)) << "first view";
  for (std::size_t i = 0; i < walk.size(); ++i) {
    at = {at.x + walk[i].dx, at.y + walk[i].dy};
    number = (number + 1) % 3;
    EXPECT_EQ(shot(int(i + 1)), model(map, at, 3 * walk[i].position + number)) << "after move " << i + 1
                                                                                  << " (" << walk[i].key << ")";
  }
  EXPECT_TRUE(pc::machine().heap.blocks().empty()) << "the teardown released everything";
  const auto screen = pc::Memory::screen();
  EXPECT_TRUE(std::all_of(screen.begin(), screen.end(), [](std::uint8_t p) { return p == 0; }));
}

TEST_F(Scene, every_frame_of_a_move_shows_a_whole_step_of_the_scroll) {
  const Map map = open_map();
  write_map(map);
  ASSERT_EQ(run(std::string(kStart) + "press KP3 30\nwait 400\ndown Esc\n"), 0);
  // Each row of the window shows a step s of the move (s = 0 before it), the
  // figure in it; nothing outside the window is ever drawn.
  const std::vector<std::uint8_t> steps[] = {model(map, {4, 2}, 10),           model(map, {4, 2}, 11, 5, 1, 1),
                                             model(map, {4, 2}, 11, 10, 1, 1), model(map, {4, 2}, 11, 15, 1, 1),
                                             model(map, {4, 2}, 11, 20, 1, 1)};
  std::set<int> seen;
  int checked = 0;
  for (const Frame& f : frames) {
    if (!f.shown || f.pixels[320 * 50 + 70] == 0) continue;  // dark, or before the first view
    ++checked;
    for (int y = 0; y < 200; ++y) {
      bool matched = false;
      for (int s = 0; s < 5 && !matched; ++s) {
        if (std::equal(&f.pixels[320 * y], &f.pixels[320 * y + 320], &steps[s][320 * y])) {
          matched = true;
          if (y >= 50 && y < 150) seen.insert(s);
        }
      }
      ASSERT_TRUE(matched) << "frame " << f.index << " row " << y << " shows no step of the scroll";
    }
  }
  EXPECT_GT(checked, 10);
  EXPECT_EQ(seen, (std::set<int>{0, 1, 2, 3, 4})) << "all four steps were on the screen";
}

TEST_F(Scene, a_machine_on_for_days_or_a_century_still_walks) {
  const Map map = open_map();
  write_map(map);
  // A move, then Down held for a second: moves at the press and at the repeats.
  const std::string script = std::string(kStart) + "press Right 30\nwait 400\nshot 1\n"
                                                   "down Down\nwait 1000\nup Down\nwait 400\nshot 2\ndown Esc\n";
  ASSERT_EQ(run(script), 0);
  const std::vector<std::uint8_t> held = shot(2);
  const std::size_t frames_shown = frames.size();
  ASSERT_NE(held, model(map, {5, 2}, 11)) << "Down walked";
  for (const LateStart& late : kLateStarts) {
    frames.clear();
    ASSERT_EQ(run(script, MAPS::main, late.power_on), 0) << late.what;
    EXPECT_EQ(output, kCredit) << late.what;
    EXPECT_EQ(shot(1), model(map, {5, 2}, 11)) << late.what;
    EXPECT_EQ(shot(2), held) << late.what << ": as many moves as at power-on";
    for (std::size_t i = 1; i < frames.size(); ++i)
      ASSERT_GT(frames[i].index, frames[i - 1].index) << late.what << ": frames in order";
    EXPECT_NEAR(double(frames.size()), double(frames_shown), 2.0) << late.what;
  }
}

TEST_F(Scene, blocking_tiles_border_and_the_animation_frames) {
  Map map = open_map();
  map[2][5] = 10;  // right of the start blocks
  map[3][4] = 10;  // so does the cell below it
  map[3][5] = 9;   // the diagonal between them passes
  map[4][6] = 47;
  write_map(map);
  const std::string script = std::string(kStart) +
                             "press Right 30\nwait 400\nshot 1\n"     // tile 10 blocks
                             "press Up 30\nwait 400\nshot 2\n"        // the map's border blocks
                             "press PgDn 30\nwait 400\nshot 3\n"      // through the corner onto tile 9
                             "press PgDn 30\nwait 400\nshot 4\n"      // tile 47 blocks
                             "press Right 30\nwait 400\nshot 5\n"
                             "press Right 30\nwait 400\nshot 6\n"
                             "press Right 30\nwait 400\nshot 7\n"
                             "down Esc\n";
  ASSERT_EQ(run(script), 0);
  EXPECT_EQ(shot(1), model(map, {4, 2}, 10)) << "nothing moves or is drawn";
  EXPECT_EQ(shot(2), model(map, {4, 2}, 10));
  EXPECT_EQ(shot(3), model(map, {5, 3}, 11)) << "blocked attempts left the frame count alone";
  EXPECT_EQ(shot(4), model(map, {5, 3}, 11));
  EXPECT_EQ(shot(5), model(map, {6, 3}, 9));
  EXPECT_EQ(shot(6), model(map, {7, 3}, 10));
  EXPECT_EQ(shot(7), model(map, {8, 3}, 11));
}

TEST_F(Scene, a_held_key_against_a_wall_clears_its_flag_until_the_next_repeat) {
  Map map = open_map();
  map[2][5] = 12;
  write_map(map);
  ASSERT_EQ(run(std::string(kStart) + "down Right\nwait 1600\nup Right\nshot 1\ndown Esc\n"), 0);
  EXPECT_EQ(shot(1), model(map, {4, 2}, 10));
  // While the key is held, its make codes (at the press and every repeat) set
  // the flag and the blocked move clears it again at once.
  const std::uint64_t from = pc::frame_at(650'000'000), to = pc::frame_at(2'150'000'000);
  int frames_held = 0, frames_set = 0;
  for (const Frame& f : frames) {
    if (f.index < from || f.index > to) continue;
    ++frames_held;
    frames_set += f.right == 1;
  }
  EXPECT_GT(frames_held, 90);
  EXPECT_EQ(frames_set, 0);
}

TEST_F(Scene, right_and_up_together_make_two_moves_in_one_pass) {
  const Map map = open_map();
  write_map(map);
  // Down first, so that Up is not against the border; then Right and Up held
  // for one pass only: longer than one move, shorter than two.
  ASSERT_EQ(run(std::string(kStart) + "press Down 30\nwait 400\ndown Right\ndown Up\nwait 180\nup Right\nup Up\n"
                                      "wait 600\nshot 1\ndown Esc\n"),
            0);
  EXPECT_EQ(shot(1), model(map, {5, 2}, 0 * 3 + 1)) << "right (frame 0), then up (frame 1)";
  // No frame ever showed a diagonal step: every window row is a straight scroll.
  const std::vector<std::uint8_t> diagonal = model(map, {4, 3}, 11, 10, 1, -1);
  for (const Frame& f : frames)
    EXPECT_FALSE(std::equal(f.pixels.begin() + 320 * 60, f.pixels.begin() + 320 * 140, diagonal.begin() + 320 * 60))
        << "frame " << f.index;
}

TEST_F(Scene, esc_during_a_move_lets_it_finish) {
  const Map map = open_map();
  write_map(map);
  ASSERT_EQ(run(std::string(kStart) + "press Right 30\ndown Esc\nwait 500\n"), 0);
  EXPECT_EQ(output, kCredit);
  // The last picture before the teardown shows the completed move.
  const std::vector<std::uint8_t> done = model(map, {5, 2}, 11);
  auto last = std::find_if(frames.rbegin(), frames.rend(), [](const Frame& f) { return f.shown && f.pixels[320 * 50 + 70] != 0; });
  ASSERT_NE(last, frames.rend());
  EXPECT_EQ(last->pixels, done);
}

TEST_F(Scene, esc_held_at_the_first_test_shows_the_view_and_leaves) {
  write_map(open_map());
  ASSERT_EQ(run("wait 300\ndown Esc\n"), 0);
  EXPECT_EQ(output, kCredit);
  EXPECT_TRUE(pc::machine().heap.blocks().empty());
}

TEST_F(Scene, the_first_view_is_in_the_tile_sheet_palette_and_the_master_palette_is_the_figures) {
  write_map(open_map());
  ASSERT_EQ(run(std::string(kStart) + "shot 0\ndown Esc\n"), 0);
  // Component i of the test sheets' palette records is (3i) & FFh for the
  // figures and (5i) & FFh for the tiles; installed, they lose two bits.
  std::ifstream f(dir / "0.raw", std::ios::binary);
  std::vector<std::uint8_t> raw((std::istreambuf_iterator<char>(f)), {});
  ASSERT_EQ(raw.size(), 64768u);
  for (int i = 0; i < 768; ++i) {
    ASSERT_EQ(raw[64000 + i], ((5 * i) & 0xFF) >> 2) << "DAC component " << i;
    const std::uint8_t* master[3] = {R_, G_, B_};
    ASSERT_EQ(master[i % 3][i / 3], ((3 * i) & 0xFF) >> 2) << "master component " << i;
  }
}

TEST_F(Scene, a_bad_map_file_ends_the_program_before_anything_is_drawn) {
  struct Case {
    const char* what;
    std::string bytes;  // empty name: no file at all
    bool present;
  };
  Map with_48 = open_map();
  with_48[9][9] = 48;
  std::string bytes48;
  for (const auto& row : with_48)
    for (std::uint8_t t : row) bytes48 += char(t);
  const Case cases[] = {{"missing", "", false}, {"short", std::string(255, '\1'), true}, {"tile 48", bytes48, true}};
  for (const Case& c : cases) {
    fs::remove(dir / "gwmap.001");
    if (c.present) write("gwmap.001", c.bytes);
    EXPECT_EQ(run("down Esc\n"), 255) << c.what;
    EXPECT_EQ(output, "Map file error!\n") << c.what;
    EXPECT_EQ(pc::machine().vga.mode(), 3) << c.what;
  }
}

TEST_F(Scene, a_map_longer_than_256_bytes_counts_only_its_first_256) {
  const Map map = open_map();
  std::string bytes;
  for (const auto& row : map)
    for (std::uint8_t t : row) bytes += char(t);
  write("gwmap.001", bytes + std::string(100, char(200)));
  ASSERT_EQ(run(std::string(kStart) + "shot 0\ndown Esc\n"), 0);
  EXPECT_EQ(shot(0), model(map, {4, 2}, 10));
}

TEST_F(Scene, no_memory_for_the_blocks_ends_with_the_message) {
  write_map(open_map());
  // Room for a picture buffer and the figures, not for the tiles beside the second picture.
  const int status = run("down Esc\n", [] {
    pc::machine().heap.set_limit(80'000);
    MAPS::main();
  });
  EXPECT_EQ(status, 255);
  EXPECT_EQ(output, "Not enough memory!\n");
  EXPECT_EQ(pc::machine().vga.mode(), 3);
}

}  // namespace

namespace {

// The full rewrites of the DAC: each an index write of 0 and 768 data bytes.
std::vector<std::vector<std::uint8_t>> dac_rewrites(const std::vector<std::pair<std::uint16_t, std::uint8_t>>& writes) {
  std::vector<std::vector<std::uint8_t>> rewrites;
  for (const auto& [port, value] : writes) {
    if (port == 0x3C8) rewrites.emplace_back();
    else if (port == 0x3C9 && !rewrites.empty()) rewrites.back().push_back(value);
  }
  return rewrites;
}

// What a rewrite of the master palette at `factor` per cent writes.
std::vector<std::uint8_t> scaled_master(int factor) {
  std::vector<std::uint8_t> bytes;
  const std::uint8_t* master[3] = {R_, G_, B_};
  for (int i = 0; i < 768; ++i) bytes.push_back(std::uint8_t(std::int16_t(master[i % 3][i / 3] * factor) / 100));
  return bytes;
}

std::vector<int> ramp(int from, int to) {
  std::vector<int> r;
  for (int f = from; from < to ? f <= to : f >= to; f += from < to ? 1 : -1) r.push_back(f);
  return r;
}

TEST_F(Scene, the_brightness_keys_write_their_ramps) {
  write_map(open_map());
  const std::string tap = " 5\nwait 250\n";  // held just long enough for one pass
  const std::string script = std::string(kStart) + "press RShift" + tap + "press LShift" + tap + "press LShift" + tap +
                             "press LShift" + tap + "press LShift" + tap + "press LShift" + tap + "press RShift" +
                             tap + "press Tab" + tap + "press RShift" + tap + "down Esc\n";
  ASSERT_EQ(run(script,
                [] {
                  pc::machine().trace_ports(true);
                  MAPS::main();
                }),
            0);
  std::vector<int> expected;
  for (const auto& [from, to] : {std::pair{99, 80}, {79, 60}, {59, 40}, {39, 20}, {21, 40}, {200, 101}, {41, 60}}) {
    const auto r = ramp(from, to);
    expected.insert(expected.end(), r.begin(), r.end());
  }
  // Right Shift at 100 % and left Shift at 20 % write nothing; Tab leaves the level at 40.
  const auto rewrites = dac_rewrites(pc::machine().port_writes);
  ASSERT_EQ(rewrites.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k)
    ASSERT_EQ(rewrites[k], scaled_master(expected[k])) << "write " << k << ", factor " << expected[k];
}

// Print Screen comes with a left Shift made before it and broken after it,
// which the handler takes for the left Shift: held, it dims as that key does.
// Pause only passes Ctrl and Num Lock by.
TEST_F(Scene, print_screen_dims_as_left_shift_does_and_pause_changes_nothing) {
  write_map(open_map());
  struct Case {
    const char* keys;
    std::vector<std::pair<int, int>> ramps;
  };
  const Case cases[] = {
      {"press PrtSc 5\nwait 250\n", {{99, 80}}},
      {"press PrtSc 5\nwait 250\npress PrtSc 5\nwait 250\n", {{99, 80}, {79, 60}}},
      {"press Pause\nwait 250\n", {}},
      {"down Ctrl\npress Pause\nup Ctrl\nwait 250\n", {}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(run(std::string(kStart) + c.keys + "down Esc\n",
                  [] {
                    pc::machine().trace_ports(true);
                    MAPS::main();
                  }),
              0)
        << c.keys;
    std::vector<int> expected;
    for (const auto& [from, to] : c.ramps) {
      const auto r = ramp(from, to);
      expected.insert(expected.end(), r.begin(), r.end());
    }
    const auto rewrites = dac_rewrites(pc::machine().port_writes);
    ASSERT_EQ(rewrites.size(), expected.size()) << c.keys;
    for (std::size_t k = 0; k < expected.size(); ++k)
      ASSERT_EQ(rewrites[k], scaled_master(expected[k])) << c.keys << "write " << k;
  }
}

}  // namespace
