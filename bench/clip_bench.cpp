// The clip's cost at each frame, beside --record's: the presents of a walk,
// the 180 x 100 window scrolled a step at every other retrace, into the
// clip's ring (which encodes them as --record does and, about once a second,
// a whole picture besides) and into a GifRecorder writing its file.
#include <filesystem>

#include "bench/bench.h"
#include "platform/clock.h"
#include "platform/host/clip.h"
#include "platform/host/gif.h"

namespace bench {
namespace {

constexpr char kRow[] = "a step of a move into the clip's ring, a second of them (ClipRecorder::add)";
constexpr int kSteps = 4;         // the 5-pixel steps of a move
constexpr int kPresents = 2 * 70;  // a second of the PC's retraces, a step at every other one

// The screen at each step of a move to the right: the window shows the
// picture 5 pixels further on at each, and the record says only the window changed.
struct Walk {
  std::vector<std::vector<std::uint8_t>> screens;
  pc::DacTable dac{};
  pc::ScreenChanges window;

  Walk() {
    const std::vector<std::uint8_t> picture = test_picture(), palette = test_palette();
    for (std::size_t k = 0; k < 256; ++k)
      for (std::size_t c = 0; c < 3; ++c) dac[k][c] = std::uint8_t(palette[3 * k + c] >> 2);
    for (int s = 0; s < kSteps; ++s) {
      std::vector<std::uint8_t> screen = picture;
      for (int y = 50; y < 150; ++y)
        for (int x = 70; x < 250; ++x) screen[std::size_t(320 * y + x)] = picture[std::size_t(320 * y + (x + 5 * s + 5) % 320)];
      screens.push_back(std::move(screen));
    }
    window.note_columns(50, 100, 70, 180);
  }
  pc::Screen screen(std::uint64_t present) const {
    return {std::span<const std::uint8_t, pc::kScreenBytes>(screens[present / 2 % kSteps].data(), pc::kScreenBytes),
            dac, true, present ? &window : nullptr};
  }
};

// A second of the walk's presents, again and again on the PC's clock.
template <class Recording>
void walk(benchmark::State& state, Recording& recording) {
  const Walk w;
  std::uint64_t present = 0;
  for (auto _ : state)
    for (int i = 0; i < kPresents; ++i, ++present) recording.add(w.screen(present), pc::frame_start(present));
}

void clip_ours(benchmark::State& state) {
  pc::host::ClipRecorder clip;
  walk(state, clip);
  state.SetLabel(std::to_string(clip.ring_bytes() / 1024) + " KB in the ring");
}

void record_peer(benchmark::State& state) {
  const std::filesystem::path file = temp_file("clip", "gif");
  pc::host::GifRecorder gif;
  if (!gif.start(file).empty()) return fail(state, kRow, "the GIF file cannot be written");
  walk(state, gif);
  gif.finish(0);
  std::filesystem::remove(file);
}

}  // namespace

void add_clip_rows(std::vector<Row>& rows) {
  rows.push_back({kRow, "the same into --record's GifRecorder, written to a file", clip_ours, record_peer,
                  Goal::time_at_most, 1.3});
}

}  // namespace bench
