// The recipes of the reference page: the page shows each as its file holds
// it, and each, run headless as a user runs it, shows at every moment what it
// promises: only the screen it started with, black, or its picture in its own
// colours, with the fades running their whole way.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "examples/picshow/pictures.h"

namespace {

namespace fs = std::filesystem;
using Palette = std::array<std::uint8_t, 768>;  // 6-bit red, green, blue of 256 registers

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(RecipesPage, each_recipe_on_the_reference_page_is_its_file) {
  const std::string page = read_text(fs::path(MAPWALK_SOURCE_DIR) / "docs/reference.md");
  const std::string marker = "<!-- recipe: ";
  std::set<std::string> shown;
  for (auto at = page.find(marker); at != std::string::npos; at = page.find(marker, at + 1)) {
    const auto name_end = page.find(" -->\n```cpp\n", at);
    ASSERT_NE(name_end, std::string::npos) << "a recipe marker without a C++ block after it";
    const std::string file = page.substr(at + marker.size(), name_end - at - marker.size());
    const auto code = name_end + std::string(" -->\n```cpp\n").size();
    const auto code_end = page.find("\n```\n", code);
    ASSERT_NE(code_end, std::string::npos) << file << ": the block does not end";
    EXPECT_EQ(page.substr(code, code_end + 1 - code), read_text(fs::path(MAPWALK_SOURCE_DIR) / file))
        << "docs/reference.md shows " << file << " otherwise than the file holds it";
    shown.insert(file);
  }
  EXPECT_EQ(shown, (std::set<std::string>{"examples/recipes/fadein.cpp", "examples/recipes/bufshow.cpp",
                                          "examples/recipes/twopics.cpp"}));
}

// One moment of a run: video memory and the DAC.
struct Shot {
  int ms;  // into the key script
  std::vector<std::uint8_t> pixels;
  Palette dac{};
};

// What a shot shows: black everywhere; the screen the program started with;
// or one of the pictures; each perhaps in part, over colour 0, and at a
// brightness level, the DAC being its colours at that per cent.
enum class Kind { black, before, harbour, plasma, unknown };
const char* const kKindNames[] = {"black", "the screen before", "the harbour", "the plasma", "none of them"};
struct Seen {
  Kind kind;
  int level;
  int ms = 0;
};

std::uint8_t scaled(std::uint8_t component, int factor) { return std::uint8_t(component * factor / 100); }

// The highest level f at which `dac` is `colours`, or -1. A shot may fall
// in the middle of a fade's write of the DAC, so each register may also be
// at the level next to f.
int level_of(const Palette& dac, const Palette& colours) {
  for (int f = 100; f > 0; --f) {
    bool all = true;
    for (int r = 0; r < 256 && all; ++r)
      for (const int g : {f, f == 100 ? f : f + 1}) {
        all = dac[3 * r] == scaled(colours[3 * r], g) && dac[3 * r + 1] == scaled(colours[3 * r + 1], g) &&
              dac[3 * r + 2] == scaled(colours[3 * r + 2], g);
        if (all) break;
      }
    if (all) return f;
  }
  return -1;
}

Palette in_dac(const art::IndexedImage& im) {
  Palette p{};
  for (int i = 0; i < 768; ++i) p[i] = std::uint8_t(im.palette[i] >> 2);
  return p;
}

struct Scene {
  const Shot* before = nullptr;  // the screen the program drew first, if any
  art::IndexedImage harbour = pictures::harbour();
  art::IndexedImage plasma = pictures::plasma();

  Seen see(const Shot& s) const {
    bool black = true;
    for (std::size_t p = 0; p < s.pixels.size() && black; ++p)
      black = s.dac[3 * s.pixels[p]] == 0 && s.dac[3 * s.pixels[p] + 1] == 0 && s.dac[3 * s.pixels[p] + 2] == 0;
    if (black) return {Kind::black, 0};
    if (before && on(s, before->pixels))
      if (const int f = level_of(s.dac, before->dac); f > 0) return {Kind::before, f};
    for (const auto& [kind, im] : {std::pair{Kind::harbour, &harbour}, std::pair{Kind::plasma, &plasma}})
      if (on(s, im->pixels))
        if (const int f = level_of(s.dac, in_dac(*im)); f > 0) return {kind, f};
    return {Kind::unknown, 0};
  }

  // Whether every pixel of the shot is the image's or 0: a screen being
  // cleared, or a picture being drawn over a cleared one.
  static bool on(const Shot& s, const std::vector<std::uint8_t>& image) {
    for (std::size_t p = 0; p < s.pixels.size(); ++p)
      if (s.pixels[p] != image[p] && s.pixels[p] != 0) return false;
    return true;
  }
};

// A stretch of a run: one kind, its level rising, falling, or at 100.
struct Phase {
  Kind kind;
  int direction;  // +1 rising, -1 falling, 0 at 100 throughout
};

// "" when the shots go through the phases in order, black ones
// anywhere; a rising or falling phase must pass a middle level (25 to 75),
// and a rising last one must end at 100.
std::string story(const std::vector<Seen>& seen, const std::vector<Phase>& phases) {
  auto start = [](const Phase& ph) { return ph.direction > 0 ? 0 : 100; };
  auto fits = [](const Phase& ph, const Seen& s, int last) {
    return s.kind == ph.kind && (ph.direction > 0   ? s.level >= last
                                 : ph.direction < 0 ? s.level <= last
                                                    : s.level == 100);
  };
  std::size_t p = 0;
  int last = start(phases[0]);
  bool middle = false;
  auto phase_done = [&]() -> std::string {
    if (phases[p].direction != 0 && !middle)
      return std::string(kKindNames[int(phases[p].kind)]) + " went " + (phases[p].direction > 0 ? "up" : "down") +
             " without a middle level: no fade";
    return "";
  };
  for (std::size_t i = 0; i < seen.size(); ++i) {
    const Seen& s = seen[i];
    const std::string at = "at " + std::to_string(s.ms) + " ms ";
    if (s.kind == Kind::unknown)
      return at + "the screen shows none of black, the screen before, or a picture in its colours";
    if (s.kind == Kind::black) continue;
    if (!fits(phases[p], s, last)) {
      if (p + 1 == phases.size() || !fits(phases[p + 1], s, start(phases[p + 1])))
        return at + kKindNames[int(s.kind)] + " at " + std::to_string(s.level) + " % out of turn";
      if (std::string why = phase_done(); !why.empty()) return why;
      ++p;
      middle = false;
    }
    last = s.level;
    middle |= s.level >= 25 && s.level <= 75;
  }
  if (p + 1 != phases.size()) return "the run ended before " + std::string(kKindNames[int(phases.back().kind)]);
  if (std::string why = phase_done(); !why.empty()) return why;
  if (phases.back().direction > 0 && last != 100) return "the last picture ended at " + std::to_string(last) + " %";
  return "";
}

class Recipe : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("recipes-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // A step of a key script: a key pressed (20 ms), or shots every `every`
  // ms for `ms` ms.
  struct Step {
    std::string key;
    int every = 0, ms = 0;
  };

  // Runs the recipe headless, then Esc, and returns its shots; `before` is
  // the last shot before the first key.
  std::vector<Shot> run(const char* program, const std::vector<Step>& steps) {
    std::string script;
    std::vector<int> times;
    int now = 0;
    for (const Step& step : steps) {
      if (!step.key.empty()) {
        if (before_index < 0) before_index = int(times.size()) - 1;
        script += "press " + step.key + "\n";
        now += 20;
        continue;
      }
      for (int t = 0; t < step.ms; t += step.every, now += step.every) {
        script += "shot " + shot_path(times.size()).string() + "\nwait " + std::to_string(step.every) + "\n";
        times.push_back(now);
      }
    }
    script += "press Esc\nwait 100\n";
    std::ofstream(dir / "keys") << script;
    // (A cross build's recipe under its emulator, MAPWALK_TEST_EMULATOR.)
    const char* emulator = std::getenv("MAPWALK_TEST_EMULATOR");
    const std::string command = std::string(emulator ? emulator : "") + " '" + program + "' --headless --keys '" + (dir / "keys").string() +
                                "' > '" + (dir / "out").string() + "' 2> '" + (dir / "err").string() + "'";
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << program << ": " << read_text(dir / "err");
    EXPECT_EQ(read_text(dir / "out"), "");
    std::vector<Shot> got;
    for (std::size_t k = 0; k < times.size(); ++k) {
      const std::string bytes = read_text(shot_path(k));
      if (bytes.size() != 64768) {
        ADD_FAILURE() << "the shot at " << times[k] << " ms has " << bytes.size() << " bytes";
        return {};
      }
      Shot& s = got.emplace_back(Shot{times[k], {bytes.begin(), bytes.begin() + 64000}});
      std::copy(bytes.begin() + 64000, bytes.end(), s.dac.begin());
    }
    return got;
  }

  fs::path shot_path(std::size_t k) const {
    char name[32];
    std::snprintf(name, sizeof name, "%05zu.raw", k);
    return dir / name;
  }

  std::vector<Seen> seen(const std::vector<Shot>& shots, const Scene& scene) {
    std::vector<Seen> out;
    for (const Shot& s : shots) {
      out.push_back(scene.see(s));
      out.back().ms = s.ms;
    }
    return out;
  }

  fs::path dir;
  int before_index = -1;
};

TEST_F(Recipe, fadein_fades_the_power_on_colours_out_and_the_picture_in) {
  const auto shots = run(FADEIN, {{"", 10, 300}, {"Space"}, {"", 10, 3500}});
  ASSERT_FALSE(shots.empty());
  Scene scene;
  scene.before = &shots[before_index];
  EXPECT_NE(scene.see(shots[before_index]).kind, Kind::black) << "nothing on the screen before Space";
  EXPECT_EQ(story(seen(shots, scene), {{Kind::before, -1}, {Kind::harbour, +1}}), "");
}

TEST_F(Recipe, bufshow_shows_the_read_picture_in_no_colours_but_its_own_and_fades_it_in) {
  // Shots a millisecond apart where the picture is read and drawn.
  const auto shots = run(BUFSHOW, {{"", 10, 300}, {"Space"}, {"", 1, 300}, {"", 10, 1700}});
  ASSERT_FALSE(shots.empty());
  Scene scene;
  scene.before = &shots[before_index];
  EXPECT_NE(scene.see(shots[before_index]).kind, Kind::black) << "nothing on the screen before Space";
  EXPECT_EQ(story(seen(shots, scene), {{Kind::before, 0}, {Kind::harbour, +1}}), "");
}

TEST_F(Recipe, twopics_fades_each_picture_in_to_its_own_colours) {
  // Shots a millisecond apart where the second picture is read and drawn,
  // after the first has faded out (101 frames, 1.44 s).
  const auto shots = run(TWOPICS, {{"", 10, 2000}, {"Space"}, {"", 10, 1350}, {"", 1, 350}, {"", 10, 1800}});
  ASSERT_FALSE(shots.empty());
  EXPECT_EQ(story(seen(shots, Scene{}), {{Kind::harbour, +1}, {Kind::harbour, -1}, {Kind::plasma, +1}}), "");
}

}  // namespace
