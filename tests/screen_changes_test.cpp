// The record of what changed on the screen: which writes it notes, and that
// a picture kept up to date from it alone is the full conversion, frame by
// frame, over a whole walk.
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "fixture.h"
#include "graphics/graphics.h"
#include "platform/dos.h"
#include "platform/host/capture.h"
#include "platform/host/gif.h"
#include "platform/host/session.h"
#include "scene/maps.h"

namespace {

namespace fs = std::filesystem;
using pc::Area;
using pc::FarPtr;
using pc::ScreenChanges;
using Span = ScreenChanges::Span;

// Each case holds its write as a closure, so the loop can clear the record first and then run that
// one write on its own.
struct Written {
  const char* what;
  std::function<void()> write;
  std::vector<std::pair<int, Span>> rows;  // the rows noted, with their columns; every other row none
};

using MachineChanges = MachineTest;

// Offsets into video memory are 320 * y + x, and both columns of a span are included. The fill of
// 700 bytes from row 10, column 300 shows the split: 20 bytes end row 10, 640 fill rows 11 and 12,
// and the last 40 reach column 39 of row 13. A write that begins outside the screen is noted only
// for the part that lands in it: of 16 bytes from 9FFF:0008, 8 lie below A000:0000 and 8 take
// columns 0 to 7.
TEST_F(MachineChanges, every_write_into_the_screen_notes_its_rows_and_columns_and_no_other) {
  pc::Memory& memory = m.memory;
  const FarPtr video(pc::kVideoSegment, 0), ram(0x2000, 0);
  const std::vector<Written> cases = {
      {"one byte", [&] { memory.write8(video + (320 * 5 + 7), 9); }, {{5, {7, 7}}}},
      {"a word across a row's end", [&] { memory.write16(video + 319, 0x0101); }, {{0, {319, 319}}, {1, {0, 0}}}},
      {"a row of the window", [&] { memory.copy(video + (320 * 50 + 70), ram, 180, pc::Copy::opaque); },
       {{50, {70, 249}}}},
      {"a transparent copy counts as written",
       [&] { memory.copy(video + (320 * 60 + 10), ram, 5, pc::Copy::transparent); }, {{60, {10, 14}}}},
      {"a fill over four rows",
       [&] { memory.fill(video + (320 * 10 + 300), 3, 700); },
       {{10, {300, 319}}, {11, {0, 319}}, {12, {0, 319}}, {13, {0, 39}}}},
      {"a copy that runs from below the screen into it",
       [&] { memory.copy(FarPtr(0x9FFF, 8), ram, 16, pc::Copy::opaque); }, {{0, {0, 7}}}},
      {"a fill that wraps its segment to offset 0", [&] { memory.fill(video + 0xFFF8, 1, 16); }, {{0, {0, 7}}}},
      {"a copy that wraps its segment",
       [&] { memory.copy(video + 0xFFFC, ram, 8, pc::Copy::opaque); }, {{0, {0, 3}}}},
      {"past the 64 000 bytes of the screen", [&] { memory.fill(video + 64000, 1, 100); }, {}},
      {"the last byte of the screen", [&] { memory.write8(video + 63999, 1); }, {{199, {319, 319}}}},
      {"memory outside video memory", [&] { memory.copy(ram + 1000, ram, 400, pc::Copy::opaque); }, {}},
      {"a load from the host", [&] {
         const std::uint8_t bytes[3] = {1, 2, 3};
         memory.load(video + 640, bytes, 3);
       }, {{2, {0, 2}}}},
      {"two writes in one row make one span",
       [&] {
         // The right-hand column goes first, so the span has to grow leftwards. A row keeps one
         // span, not a list, so columns 4 to 29 count as changed though nothing wrote them.
         memory.write8(video + 320 * 7 + 30, 1);
         memory.write8(video + 320 * 7 + 3, 1);
       },
       {{7, {3, 30}}}},
  };
  for (const Written& c : cases) {
    // Without the clear, a case would also see the rows noted by the cases before it.
    m.screen_changes.clear();
    c.write();
    const ScreenChanges& changes = m.screen_changes;
    EXPECT_FALSE(changes.everything()) << c.what;
    EXPECT_EQ(changes.none(), c.rows.empty()) << c.what;
    std::vector<Span> expected(200);
    Area area;
    for (const auto& [y, span] : c.rows) {
      expected[std::size_t(y)] = span;
      // Both ends of a span are included, hence the + 1. The area starts empty, so a case without
      // rows expects an empty one; for the fill over four rows it ends as {0, 10, 320, 4}.
      area = pc::enclosing(area, {span.first, y, span.last - span.first + 1, 1});
    }
    for (int y = 0; y < 200; ++y) {
      EXPECT_EQ(changes.row(y).first, expected[std::size_t(y)].first) << c.what << ", row " << y;
      EXPECT_EQ(changes.row(y).last, expected[std::size_t(y)].last) << c.what << ", row " << y;
    }
    EXPECT_EQ(changes.area(), area) << c.what;
  }
}

TEST(ScreenChanges, records_add_up_and_a_cleared_one_holds_nothing) {
  ScreenChanges a, b;
  EXPECT_TRUE(a.everything());  // a new record knows nothing of what was shown
  EXPECT_EQ(a.area(), pc::kWholeScreen);
  a.clear();
  b.clear();
  EXPECT_TRUE(a.none());
  EXPECT_EQ(a.area(), Area{});
  // These five bytes cover columns 10 to 14 of row 3 and the other record has column 100 alone, so
  // the sum must widen the row to 10 to 100.
  a.note_written(320 * 3 + 10, 5);
  b.note_written(320 * 3 + 100, 1);
  b.note_written(320 * 9, 320);
  a.add(b);
  EXPECT_EQ(a.row(3).first, 10);
  EXPECT_EQ(a.row(3).last, 100);
  EXPECT_EQ(a.row(9).first, 0);
  EXPECT_EQ(a.row(9).last, 319);
  EXPECT_TRUE(a.row(4).empty());
  // Rows 3 and 9 are the outermost, so the height is 9 - 3 + 1 = 7, with the untouched rows
  // between them counted in.
  EXPECT_EQ(a.area(), (Area{0, 3, 320, 7}));
  b.note_everything();
  a.add(b);
  EXPECT_TRUE(a.everything());
  EXPECT_EQ(a.row(4).first, 0);
  // The record has held spans of its own as well as the everything state, and clear has to drop
  // both. Row 9 is checked because it had a span.
  a.clear();
  EXPECT_TRUE(a.none());
  EXPECT_TRUE(a.row(9).empty());
}

// The program passed to m.run captures nothing, so it reaches the test's local vector through this
// pointer, which has to be set before the run.
std::vector<pc::Nanoseconds>* step_times;

// Eight steps each make one change, or none, and let time pass. The host logs the two flags of
// each present, and afterwards the presents are sorted into steps by their time.
TEST_F(MachineChanges, a_present_notes_everything_when_the_dac_or_picture_on_off_changed) {
  struct Presents : pc::Host {
    void present(const pc::Screen& screen, std::uint64_t frame) override {
      // The flags are copied during the call, so the checks after the run don't depend on what the
      // record holds by then.
      seen.push_back({pc::frame_start(frame), screen.changes->everything(), screen.changes->none()});
    }
    pc::Nanoseconds service(pc::Machine&, pc::Nanoseconds now) override { return now + 1'000'000'000; }
    struct Seen {
      pc::Nanoseconds at;
      bool everything, none;
    };
    std::vector<Seen> seen;
  } host;
  std::vector<pc::Nanoseconds> times;
  step_times = &times;
  m.run(
      [] {
        // Each step, then a frame's time and more: at least one present.
        const auto step = [] {
          // The change is made before this mark and the wait comes after it, so the presents that
          // show step i fall between times[i] and times[i + 1]. A mode 13h frame lasts about 14.3
          // ms, so 20 ms hold one present and sometimes two.
          step_times->push_back(pc::machine().clock.now());
          pc::machine().idle_for(20'000'000);
        };
        setvmode(0x13);
        step();                    // the first present: everything
        step();                    // nothing at all
        dos::outportb(0x3C8, 5);   // a colour changes
        // Port 3C8h picks the register, and the DAC takes red, green and blue from three writes to
        // 3C9h, so one colour needs three rounds.
        for (int k = 0; k < 3; ++k) dos::outportb(0x3C9, 40);
        step();
        dos::outportb(0x3C8, 5);   // the same colour again: nothing changed
        for (int k = 0; k < 3; ++k) dos::outportb(0x3C9, 40);
        step();
        monitor_onoff(1);
        step();
        fill_box(0, 0, 9, 9, 4);   // drawn while dark
        step();
        monitor_onoff(0);
        step();
        fill_box(0, 0, 9, 9, 5);
        step();
        // A ninth mark closes the eighth step; without it times[i + 1] would run past the end.
        step_times->push_back(pc::machine().clock.now());
      },
      &host);
  // Entry i belongs to step i. For the box drawn while dark, step 5, both lists say false: the
  // write is still noted by rows, although the picture is off.
  const std::vector<bool> everything = {true, false, true, false, true, false, true, false};
  const std::vector<bool> none = {false, true, false, true, false, false, false, false};
  ASSERT_EQ(times.size(), everything.size() + 1);
  for (std::size_t i = 0; i < everything.size(); ++i) {
    bool any_everything = false, all_none = true;
    int presents = 0;
    for (const auto& s : host.seen) {
      // Open at the start and closed at the end, so a present right on a mark counts once, for the
      // step that ends there.
      if (s.at <= times[i] || s.at > times[i + 1]) continue;
      ++presents;
      // A step can hold two presents, the first with the change and the second with nothing. One
      // present with everything is therefore enough, while none must hold for all of them.
      any_everything |= s.everything;
      all_none &= s.none;
    }
    EXPECT_GE(presents, 1) << "step " << i;
    EXPECT_EQ(any_everything, everything[i]) << "step " << i;
    EXPECT_EQ(all_none, none[i]) << "step " << i;
  }
}

// Keeps a picture of the screen up to date from the records alone, looking
// at every `every`-th present and adding up the records of those between,
// as the window does when the display is slower than the VGA.
struct Follower {
  Follower(int every_, pc::host::PixelOrder order_) : every(every_), order(order_) {}
  int every;
  pc::host::PixelOrder order;
  // A new record starts as everything, so the first conversion covers the whole screen. The zeros
  // in frame would otherwise stay wherever no write was noted.
  ScreenChanges pending;
  std::vector<std::uint32_t> frame = std::vector<std::uint32_t>(pc::kScreenBytes, 0);
  int presents = 0, compared = 0, mismatches = 0, steps = 0, idle = 0, whole = 0;

  void present(const pc::Screen& screen, const std::vector<std::uint32_t>& full) {
    // Added before the early return, so a skipped present still leaves its changes behind. With
    // every = 3, the third present converts what three records noted.
    pending.add(*screen.changes);
    if (++presents % every != 0) return;
    const Area area = pc::host::update_frame(
        screen, pending, std::span<std::uint32_t, pc::kScreenBytes>(frame.data(), pc::kScreenBytes), order);
    if (pending.none()) ++idle;
    if (pending.everything()) ++whole;
    if (area == Area{70, 50, 180, 100}) ++steps;
    // Cleared only once update_frame and the counters have read it; the next records then add up
    // from nothing.
    pending.clear();
    ++compared;
    for (std::size_t i = 0; i < full.size(); ++i) {
      const std::uint32_t c = full[i];
      // The full picture is in argb order, so for abgr red and blue change places: 0xFF112233
      // becomes 0xFF332211.
      const std::uint32_t want = order == pc::host::PixelOrder::argb
                                     ? c
                                     : (c & 0xFF00FF00u) | (c >> 16 & 0xFF) | (c & 0xFF) << 16;
      if (frame[i] != want) {
        ++mismatches;
        // One wrong pixel settles it, so mismatches counts frames, not pixels.
        break;
      }
    }
  }
};

const fs::path kData = fs::path(MAPWALK_BINARY_DIR) / "data";

// Down into the open row, right, left, up, with the brightness keys between
// and during the moves.
constexpr char kWalk[] =
    "wait 700\n"
    "press Down 400\nwait 100\n"
    "press Tab\nwait 200\npress Tab\nwait 200\n"
    "down Right\nwait 300\ndown LShift\nwait 150\nup LShift\nwait 300\nup Right\nwait 100\n"
    "press RShift\nwait 200\npress LShift\nwait 200\n"
    "down Left\nwait 200\npress Tab\nwait 400\nup Left\nwait 100\n"
    "press Up 300\nwait 300\n"
    "press Esc\n";

// Plays kWalk through MAPS::main, hands the frames to on_frame and returns the program's status.
// The machine outlives the run, so its output is silenced first and sent back to stdout
// afterwards.
int run_walk(const std::function<void(const pc::Screen&, std::uint64_t)>& on_frame) {
  std::istringstream in(kWalk);
  auto parsed = pc::host::parse_key_script(in);
  EXPECT_EQ(parsed.error, "");
  pc::host::Session host(parsed.script, "changes-test");
  host.on_frame = on_frame;
  pc::machine().set_output([](std::string_view) {});
  pc::machine().files.set_current_directory(kData);
  const int status = pc::machine().run(MAPS::main, &host);
  pc::machine().set_output([](std::string_view t) { std::fwrite(t.data(), 1, t.size(), stdout); });
  return status;
}

TEST(ScreenChangesWalk, a_picture_kept_from_the_records_is_the_full_conversion_at_every_frame) {
  ASSERT_TRUE(fs::exists(kData / "gwmap.001")) << kData;
  // The second and third followers skip presents, which tests the adding up of records; the third
  // also tests the other pixel order.
  std::vector<Follower> followers = {{1, pc::host::PixelOrder::argb}, {3, pc::host::PixelOrder::argb},
                                     {2, pc::host::PixelOrder::abgr}};
  std::vector<std::uint32_t> full(pc::kScreenBytes);
  EXPECT_EQ(run_walk([&](const pc::Screen& screen, std::uint64_t) {
              // A failed ASSERT leaves only this lambda, not the test: the walk goes on, and that
              // frame is not compared.
              ASSERT_NE(screen.changes, nullptr);
              pc::host::to_argb(screen, std::span<std::uint32_t, pc::kScreenBytes>(full.data(), pc::kScreenBytes));
              for (Follower& f : followers) f.present(screen, full);
            }),
            0);
  for (const Follower& f : followers) {
    SCOPED_TRACE("every " + std::to_string(f.every) + " presents");
    EXPECT_GT(f.compared, 50);
    EXPECT_EQ(f.mismatches, 0);
    EXPECT_GT(f.idle, 10);  // frames in which nothing changed: nothing converted
    EXPECT_GT(f.whole, 5);  // the brightness keys and the picture going on and off
  }
  // At every present, each step of a move shows as the 180 x 100 window.
  EXPECT_GT(followers[0].steps, 20);
}

TEST(ScreenChangesWalk, the_recording_from_the_records_is_the_one_from_whole_frames) {
  ASSERT_TRUE(fs::exists(kData / "gwmap.001")) << kData;
  // The process id keeps test programs running at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("mapwalk-changes-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  pc::host::GifRecorder with_records, whole;
  ASSERT_EQ(with_records.start(dir / "records.gif"), "");
  ASSERT_EQ(whole.start(dir / "whole.gif"), "");
  EXPECT_EQ(run_walk([&](const pc::Screen& screen, std::uint64_t frame) {
              EXPECT_EQ(with_records.add(screen, pc::frame_start(frame)), "");
              // The same picture without a record, so this recorder has only the pixels to go by.
              // Both get the same times, so the files can be compared byte for byte.
              const pc::Screen unknown{screen.pixels, screen.dac, screen.shown, nullptr};
              EXPECT_EQ(whole.add(unknown, pc::frame_start(frame)), "");
            }),
            0);
  // Both recordings are finished before their files are read back, and at the same clock time, so
  // the last frame can't make them differ.
  EXPECT_EQ(with_records.finish(pc::machine().clock.now()), "");
  EXPECT_EQ(whole.finish(pc::machine().clock.now()), "");
  auto bytes = [](const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), {});
  };
  const std::string a = bytes(dir / "records.gif"), b = bytes(dir / "whole.gif");
  EXPECT_GT(with_records.frames_written(), 20u);
  EXPECT_GT(a.size(), 1000u);
  // Compared as a bool, so a failure doesn't print two binary files.
  EXPECT_TRUE(a == b) << "the two recordings differ";
  fs::remove_all(dir);
}

}  // namespace
