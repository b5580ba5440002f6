// The picture show against what it must show: each picture at its place on
// a cleared screen (or over the picture before it, colour 0 letting that show
// through), in its own palette once faded in, faded out to black before the
// next; Space steps once per press, Esc fades out and leaves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "examples/picshow/picshow.h"
#include "examples/picshow/pictures.h"
#include "platform/host/session.h"
#include "platform/machine.h"

namespace {

namespace fs = std::filesystem;
using Palette = std::array<std::uint8_t, 768>;  // 6-bit red, green, blue of 256 registers

const art::IndexedImage& picture(const std::string& file) {
  static std::map<std::string, art::IndexedImage> drawn;
  if (!drawn.count(file))
    for (const pictures::Picture& p : pictures::kPictures)
      if (file == p.file) drawn[file] = p.draw();
  return drawn.at(file);
}

// The screen once slide s has been drawn over `screen`.
std::vector<std::uint8_t> compose(std::vector<std::uint8_t> screen, const PICSHOW::Slide& s) {
  if (s.clear) std::fill(screen.begin(), screen.end(), 0);
  const art::IndexedImage& im = picture(s.name);
  for (int y = 0; y < im.height; ++y)
    for (int x = 0; x < im.width; ++x)
      if (const std::uint8_t p = im.pixels[std::size_t(y) * im.width + x]; s.mode != 0 || p != 0)
        screen[320 * (s.y + y) + s.x + x] = p;
  return screen;
}

// The picture's palette as the DAC holds it at the given brightness.
Palette in_dac(const PICSHOW::Slide& s, int factor = 100) {
  Palette p{};
  for (int i = 0; i < 768; ++i) p[i] = std::uint8_t((picture(s.name).palette[i] >> 2) * factor / 100);
  return p;
}

// "" when the two screens agree, else how many pixels differ and the first of them.
std::string differences(const std::vector<std::uint8_t>& got, const std::vector<std::uint8_t>& want) {
  int count = 0;
  std::string first;
  for (std::size_t i = 0; i < want.size(); ++i)
    if (got.at(i) != want[i] && count++ == 0)
      first = " first at (" + std::to_string(i % 320) + ", " + std::to_string(i / 320) +
              "): " + std::to_string(got[i]) + " instead of " + std::to_string(want[i]);
  return count ? std::to_string(count) + " pixels differ;" + first : "";
}

class PictureShow : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("picshow-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs the show on its built pictures; "shot K" writes K.raw into the
  // test's folder. Keeps the DAC of every frame shown.
  int run(const std::string& script) {
    std::string full;
    std::istringstream lines(script);
    for (std::string line; std::getline(lines, line);)
      full += (line.rfind("shot ", 0) == 0 ? "shot " + (dir / (line.substr(5) + ".raw")).string() : line) + "\n";
    std::istringstream in(full);
    auto parsed = pc::host::parse_key_script(in);
    EXPECT_EQ(parsed.error, "");
    pc::host::Session host(parsed.script, "picshow-test");
    host.on_frame = [this](const pc::Screen& s, std::uint64_t) {
      Frame f{{}, s.shown};
      for (int k = 0; k < 256; ++k)
        for (int c = 0; c < 3; ++c) f.dac[3 * k + c] = s.dac[k][c];
      frames.push_back(f);
    };
    pc::machine().files.set_current_directory(PICSHOW_DATA_DIR);
    return pc::machine().run(PICSHOW::main, &host);
  }

  struct Shot {
    std::vector<std::uint8_t> pixels;
    Palette dac{};
  };
  Shot shot(int k) {
    std::ifstream f(dir / (std::to_string(k) + ".raw"), std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), {});
    EXPECT_EQ(bytes.size(), 64768u) << "shot " << k;
    bytes.resize(64768);
    Shot s;
    std::copy(bytes.begin() + 64000, bytes.end(), s.dac.begin());
    bytes.resize(64000);
    s.pixels = std::move(bytes);
    return s;
  }

  // Finds, from frame `from` on, the first frame shown with exactly this DAC;
  // returns its index, or frames.size() if there is none.
  std::size_t find_frame(std::size_t from, const Palette& dac) const {
    while (from < frames.size() && !(frames[from].shown && frames[from].dac == dac)) ++from;
    return from;
  }

  struct Frame {
    Palette dac;
    bool shown;
  };
  fs::path dir;
  std::vector<Frame> frames;
};

constexpr char kShown[] = "wait 2000\n";  // the first picture is drawn and faded in
constexpr char kNext[] = "wait 3500\n";   // the picture fades out, the next is drawn and fades in
constexpr char kLeave[] = "wait 2500\n";  // the picture fades out and the show ends
const Palette kBlack{};

TEST(PictureShowSlides, every_picture_is_there_and_fits_the_screen_at_its_place) {
  ASSERT_GE(PICSHOW::slide_count, 4);
  const auto over = std::find_if(PICSHOW::slides, PICSHOW::slides + PICSHOW::slide_count,
                                 [](const PICSHOW::Slide& s) { return !s.clear && s.mode == 0; });
  EXPECT_NE(over, PICSHOW::slides + PICSHOW::slide_count) << "no cut-out goes over a picture with colour 0 transparent";
  for (int k = 0; k < PICSHOW::slide_count; ++k) {
    const PICSHOW::Slide& s = PICSHOW::slides[k];
    const art::IndexedImage& im = picture(s.name);
    EXPECT_LE(s.x + im.width, 320) << s.name;
    EXPECT_LE(s.y + im.height, 200) << s.name;
    EXPECT_TRUE(fs::is_regular_file(fs::path(PICSHOW_DATA_DIR) / s.name)) << s.name;
    // A picture drawn over the one before must be in that one's colours.
    if (!s.clear) {
      ASSERT_GT(k, 0) << s.name;
      EXPECT_EQ(im.palette, picture(PICSHOW::slides[k - 1].name).palette) << s.name;
    }
  }
}

TEST_F(PictureShow, each_picture_fades_in_in_its_own_palette_and_out_to_black_and_the_show_goes_round) {
  const int n = PICSHOW::slide_count;
  std::string script = std::string(kShown) + "shot 0\n";
  for (int k = 1; k <= n; ++k) script += "press Space\n" + std::string(kNext) + "shot " + std::to_string(k) + "\n";
  script += "down Esc\n" + std::string(kLeave);
  ASSERT_EQ(run(script), 0);

  std::vector<std::uint8_t> screen(64000, 0);
  std::size_t at = 0;
  for (int k = 0; k <= n; ++k) {
    const PICSHOW::Slide& s = PICSHOW::slides[k % n];
    screen = compose(screen, s);
    const Shot got = shot(k);
    EXPECT_EQ(differences(got.pixels, screen), "") << "picture " << k << ", " << s.name;
    EXPECT_TRUE(got.dac == in_dac(s)) << "picture " << k << ", " << s.name << " is not in its palette";

    // In order: black, half way up, the full palette, half way down, black.
    at = find_frame(at, kBlack);
    for (const int factor : {50, 100, 50}) {
      at = find_frame(at, in_dac(s, factor));
      EXPECT_LT(at, frames.size()) << s.name << " never shown at " << factor << " % on its way";
    }
    at = find_frame(at, kBlack);
    EXPECT_LT(at, frames.size()) << s.name << " did not fade out to black";
  }
}

TEST_F(PictureShow, a_held_space_steps_once) {
  ASSERT_EQ(run(std::string(kShown) + "down Space\nwait 8000\nshot 0\nup Space\ndown Esc\n" + kLeave), 0);
  const std::vector<std::uint8_t> second =
      compose(compose(std::vector<std::uint8_t>(64000, 0), PICSHOW::slides[0]), PICSHOW::slides[1]);
  EXPECT_EQ(differences(shot(0).pixels, second), "");
  EXPECT_TRUE(shot(0).dac == in_dac(PICSHOW::slides[1]));
}

TEST_F(PictureShow, esc_fades_the_picture_out_and_leaves_in_text_mode) {
  ASSERT_EQ(run(std::string(kShown) + "press Esc 100\n" + kLeave), 0);
  EXPECT_EQ(pc::machine().vga.mode(), 0x03) << "the show did not go back to text mode";
  const auto last_shown = std::find_if(frames.rbegin(), frames.rend(), [](const Frame& f) { return f.shown; });
  ASSERT_NE(last_shown, frames.rend());
  EXPECT_TRUE(last_shown->dac == kBlack) << "the last picture was not faded out before the end";
  EXPECT_LT(find_frame(find_frame(0, in_dac(PICSHOW::slides[0])), in_dac(PICSHOW::slides[0], 50)), frames.size())
      << "the first picture did not fade out";
  EXPECT_EQ(find_frame(0, in_dac(PICSHOW::slides[1], 50)), frames.size()) << "the second picture was shown";
}

TEST_F(PictureShow, esc_held_through_a_fade_leaves_once_the_picture_is_in) {
  ASSERT_EQ(run("wait 500\ndown Esc\n" + std::string(kShown) + kLeave), 0);
  const std::size_t in = find_frame(0, in_dac(PICSHOW::slides[0]));
  EXPECT_LT(in, frames.size()) << "the first picture did not fade in all the way";
  EXPECT_LT(find_frame(in, kBlack), frames.size()) << "nor out again";
  EXPECT_EQ(pc::machine().vga.mode(), 0x03);
}

}  // namespace
