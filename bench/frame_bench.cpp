// One frame through the DAC to 32-bit colour, beside SDL2 converting an 8-bit
// surface of the same frame: the whole frame, and what a present converts
// during a step of a move (the 180 x 100 window that the step wrote).
#include <SDL.h>

#include <cstring>

#include "bench/bench.h"
#include "graphics/graphics.h"
#include "picture/loadpcx.h"
#include "platform/dos.h"
#include "platform/host/capture.h"
#include "platform/machine.h"

namespace bench {
namespace {

constexpr char kRow[] = "one frame through the DAC to ARGB8888 (to_argb)";
constexpr char kStepRow[] = "one present during a step of a move: the 180 x 100 window (update_frame)";

void frame_ours(benchmark::State& state) {
  show_test_picture();
  std::vector<std::uint32_t> argb(pc::kScreenBytes);
  for (auto _ : state) {
    pc::host::to_argb(pc::machine().screen(), std::span<std::uint32_t, pc::kScreenBytes>(argb.data(), pc::kScreenBytes));
    benchmark::ClobberMemory();
  }
}

// The present of a step: the window that the step wrote to the screen, as
// the record of what changed names it, converted into the frame last shown.
void step_ours(benchmark::State& state) {
  show_test_picture();
  std::vector<std::uint32_t> frame(pc::kScreenBytes), full(pc::kScreenBytes);
  const std::span<std::uint32_t, pc::kScreenBytes> into(frame.data(), pc::kScreenBytes);
  pc::host::to_argb(pc::machine().screen(), into);
  FarPtr buffer = dos::farmalloc(64000);
  const std::vector<std::uint8_t> picture = test_picture();
  for (std::size_t i = 0; i < picture.size(); ++i)
    pc::Memory::raw()[buffer.linear() + i] = std::uint8_t(picture[i] + 1);
  pc::machine().screen_changes.clear();
  virtualscreen2(75, 50, 254, 149, 70, 50, 1, buffer);
  const pc::ScreenChanges changes = pc::machine().screen_changes;
  if (pc::host::update_frame(pc::machine().screen(), changes, into) != pc::Area{70, 50, 180, 100})
    return fail(state, kStepRow, "the step did not change the 180 x 100 window");
  pc::host::to_argb(pc::machine().screen(), std::span<std::uint32_t, pc::kScreenBytes>(full.data(), pc::kScreenBytes));
  if (frame != full) return fail(state, kStepRow, "the frame kept from the record differs from the full conversion");
  for (auto _ : state) {
    benchmark::DoNotOptimize(pc::host::update_frame(pc::machine().screen(), changes, into));
    benchmark::ClobberMemory();
  }
  dos::farfree(buffer);
}

void frame_sdl(benchmark::State& state) {
  show_test_picture();
  const pc::DacTable& dac = pc::machine().dac.registers();
  SDL_Surface* indexed = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 8, SDL_PIXELFORMAT_INDEX8);
  for (int r = 0; r < kHeight; ++r)
    std::memcpy(static_cast<std::uint8_t*>(indexed->pixels) + r * indexed->pitch,
                pc::Memory::screen().data() + r * kWidth, kWidth);
  SDL_Color colours[256];
  for (int k = 0; k < 256; ++k)
    colours[k] = {pc::host::widen6(dac[k][0]), pc::host::widen6(dac[k][1]), pc::host::widen6(dac[k][2]), 255};
  SDL_SetPaletteColors(indexed->format->palette, colours, 0, 256);

  // Both sides must give the same colours.
  std::vector<std::uint32_t> ours(pc::kScreenBytes);
  pc::host::to_argb(pc::machine().screen(), std::span<std::uint32_t, pc::kScreenBytes>(ours.data(), pc::kScreenBytes));
  SDL_Surface* converted = SDL_ConvertSurfaceFormat(indexed, SDL_PIXELFORMAT_ARGB8888, 0);
  bool same = converted != nullptr;
  for (int r = 0; same && r < kHeight; ++r)
    same = std::memcmp(static_cast<std::uint8_t*>(converted->pixels) + r * converted->pitch, &ours[r * kWidth],
                       kWidth * 4) == 0;
  SDL_FreeSurface(converted);
  if (!same) {
    SDL_FreeSurface(indexed);
    return fail(state, kRow, "SDL's colours differ from ours");
  }

  for (auto _ : state) SDL_FreeSurface(SDL_ConvertSurfaceFormat(indexed, SDL_PIXELFORMAT_ARGB8888, 0));
  SDL_FreeSurface(indexed);
}

}  // namespace

void add_frame_rows(std::vector<Row>& rows) {
  rows.push_back({kRow, "SDL_ConvertSurfaceFormat of an 8-bit surface", frame_ours, frame_sdl, Goal::speed_at_least,
                  1.0});
  rows.push_back({kStepRow, "SDL_ConvertSurfaceFormat of the whole 8-bit frame", step_ours, frame_sdl,
                  Goal::speed_at_least, 3.0});
}

}  // namespace bench
