// One frame through the DAC to 32-bit colour: the conversion the window makes
// at every retrace, beside SDL2 converting an 8-bit surface of the same frame.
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

// The test picture on the screen in mode 13h, its palette in the DAC.
void show_test_picture() {
  boot_machine();
  setvmode(0x13);
  const std::vector<std::uint8_t> picture = test_picture(), palette = test_palette();
  std::memcpy(pc::Memory::raw() + pc::kVideoBase, picture.data(), picture.size());
  for (int k = 0; k < 256; ++k)
    pc::machine().dac.set(std::uint8_t(k), std::uint8_t(palette[3 * k] >> 2), std::uint8_t(palette[3 * k + 1] >> 2),
                          std::uint8_t(palette[3 * k + 2] >> 2));
}

void frame_ours(benchmark::State& state) {
  show_test_picture();
  std::vector<std::uint32_t> argb(pc::kScreenBytes);
  for (auto _ : state) {
    pc::host::to_argb(pc::machine().screen(), std::span<std::uint32_t, pc::kScreenBytes>(argb.data(), pc::kScreenBytes));
    benchmark::ClobberMemory();
  }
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
                  1.5});
}

}  // namespace bench
