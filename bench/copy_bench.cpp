// memtomem, opaque and transparent, beside memcpy and SDL2's colour-keyed blit.
#include <SDL.h>

#include <cstring>
#include <memory>

#include "bench/bench.h"
#include "graphics/graphics.h"
#include "platform/dos.h"
#include "platform/machine.h"

namespace bench {
namespace {

// The same constant names the row in add_copy_rows and in each call of fail, because the table
// finds a failure by the row's exact name; a message filed under another spelling would not show.
constexpr char kScreenRow[] = "opaque memtomem: the 64 000-byte screen";
constexpr char kWindowRow[] = "opaque memtomem: 180 x 100 window, row by row";
constexpr char kFigureRowName[] = "transparent memtomem: 16 x 16 figure";
constexpr char kHalfRow[] = "transparent memtomem: 180 x 100, half colour 0";

// The window's rectangle: taken 5 pixels right of the view in a 320-wide
// buffer, as at the first step of a move to the right, put at (70, 50).
constexpr int kRectX = 75, kRectY = 50, kRectW = 180, kRectH = 100, kToX = 70, kToY = 50;
// The figure: 16 x 16, into a 320-wide buffer at (155, 90).
constexpr int kFigX = 155, kFigY = 90, kFigSize = 16;

// Turns an emulated far pointer into a host pointer, by its linear address in the PC's memory, so
// that plain memcpy and memcmp can reach it.
std::uint8_t* ram(FarPtr p) { return pc::Memory::raw() + p.linear(); }

// A 320 x 200 buffer of the emulated heap holding `pixels`.
FarPtr heap_buffer(const std::vector<std::uint8_t>& pixels) {
  // The machine must have been booted first: the block comes from the emulated heap, not the
  // host's.
  const FarPtr buffer = dos::farmalloc(std::uint32_t(pixels.size()));
  std::memcpy(ram(buffer), pixels.data(), pixels.size());
  return buffer;
}

// The plain rule that every transparent copy must match: a source byte of 0
// leaves the destination byte alone.
void keyed_rule(std::uint8_t* dst, const std::uint8_t* src, int n) {
  // For example, source bytes 0 7 0 over 1 2 3 leave 1 7 3.
  for (int i = 0; i < n; ++i)
    if (src[i] != 0) dst[i] = src[i];
}

// Cuts the fourth figure out of the test picture's band: columns 48 to 63 of rows 62 to 77, packed
// without gaps, so that its rows lie 16 bytes apart. Its body uses colours 153 to 156 on colour 0.
std::vector<std::uint8_t> figure_pixels() {
  const std::vector<std::uint8_t> picture = test_picture();
  std::vector<std::uint8_t> figure(kFigSize * kFigSize);
  for (int r = 0; r < kFigSize; ++r)
    std::memcpy(&figure[r * kFigSize], &picture[(kFigureRow + r) * kWidth + 3 * kFigSize], kFigSize);
  return figure;
}

// --- the whole screen ---

void screen_ours(benchmark::State& state) {
  boot_machine();
  const std::vector<std::uint8_t> picture = test_picture();
  const FarPtr buffer = heap_buffer(picture);
  // The last argument picks the kind of copy: 1 here copies every byte, while the transparent rows
  // below pass 0 and skip source bytes of 0.
  for (auto _ : state) memtomem(pc::kVideoSegment, 0, buffer.segment(), buffer.offset(), 64000, 1);
  // Checked after the timed loop, so that the comparison adds nothing to the figure.
  if (std::memcmp(pc::Memory::screen().data(), picture.data(), 64000) != 0) fail(state, kScreenRow, "wrong bytes");
  state.SetBytesProcessed(std::int64_t(state.iterations()) * 64000);
}

void screen_memcpy(benchmark::State& state) {
  const std::vector<std::uint8_t> picture = test_picture();
  std::vector<std::uint8_t> screen(64000);
  for (auto _ : state) {
    std::memcpy(screen.data(), picture.data(), 64000);
    // Nothing reads the copy afterwards, so without this barrier the compiler could drop the
    // memcpy and time an empty loop.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * 64000);
}

// --- the window, row by row ---

void window_ours(benchmark::State& state) {
  boot_machine();
  const std::vector<std::uint8_t> picture = test_picture();
  const FarPtr buffer = heap_buffer(picture);
  for (auto _ : state) {
    // One iteration is the whole window, 100 calls of 180 bytes. Row 0 goes from 320 * 50 + 75 =
    // 16075 in the buffer to 16070 on the screen.
    for (int r = 0; r < kRectH; ++r)
      memtomem(pc::kVideoSegment, std::uint16_t(320 * (kToY + r) + kToX), buffer.segment(),
               std::uint16_t(buffer.offset() + 320 * (kRectY + r) + kRectX), kRectW, 1);
  }
  // Only the window's own rows are compared; the rest of the screen is not looked at.
  for (int r = 0; r < kRectH; ++r)
    if (std::memcmp(&pc::Memory::screen()[320 * (kToY + r) + kToX], &picture[320 * (kRectY + r) + kRectX], kRectW))
      fail(state, kWindowRow, "wrong bytes");
}

void window_memcpy(benchmark::State& state) {
  const std::vector<std::uint8_t> picture = test_picture();
  std::vector<std::uint8_t> screen(64000);
  for (auto _ : state) {
    // The same offsets and row count as window_ours, so that one iteration is the same work on
    // both sides.
    for (int r = 0; r < kRectH; ++r)
      std::memcpy(&screen[320 * (kToY + r) + kToX], &picture[320 * (kRectY + r) + kRectX], kRectW);
    benchmark::ClobberMemory();
  }
}

// --- transparent copies ---

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// An 8-bit surface of w x h pixels, its own copy of `pixels` (pitch `stride`).
Surface indexed_surface(int w, int h, const std::uint8_t* pixels, int stride, SDL_Palette* palette) {
  Surface s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 8, SDL_PIXELFORMAT_INDEX8));
  // Row by row, because SDL may pad its rows: the surface's pitch can be larger than w.
  for (int r = 0; r < h; ++r)
    std::memcpy(static_cast<std::uint8_t*>(s->pixels) + r * s->pitch, pixels + r * stride, std::size_t(w));
  // The surface takes a reference of its own to the palette, so freeing the surface leaves the
  // shared palette alive for the next one.
  SDL_SetSurfacePalette(s.get(), palette);
  return s;
}

// One palette for both surfaces, so that SDL copies the indices as they are.
SDL_Palette* shared_palette() {
  // Built at the first call and kept for the rest of the process; later benchmarks get the same
  // pointer.
  static SDL_Palette* palette = [] {
    SDL_Palette* p = SDL_AllocPalette(256);
    const std::vector<std::uint8_t> rgb = test_palette();
    SDL_Color colours[256];
    for (int k = 0; k < 256; ++k) colours[k] = {rgb[3 * k], rgb[3 * k + 1], rgb[3 * k + 2], 255};
    SDL_SetPaletteColors(p, colours, 0, 256);
    return p;
  }();
  return palette;
}

// The byte rule applied to the background: what both sides must produce.
std::vector<std::uint8_t> expected_keyed(std::vector<std::uint8_t> background, const std::uint8_t* src, int stride,
                                         int w, int h, int to_x, int to_y) {
  // The background came by value, so the caller's copy stays as it was. Destination rows are 320
  // apart whatever the source's stride: the figure's first row lands at 320 * 90 + 155 = 28955.
  for (int r = 0; r < h; ++r) keyed_rule(&background[320 * (to_y + r) + to_x], src + r * stride, w);
  return background;
}

// Compares the whole 320 x 200 picture, not just the rectangle copied to, so a byte written
// outside it is found too. The pitch is a parameter because an SDL surface's rows may be padded.
bool same_as(const std::vector<std::uint8_t>& expected, const std::uint8_t* pixels, int pitch) {
  for (int r = 0; r < kHeight; ++r)
    if (std::memcmp(&expected[r * kWidth], pixels + r * pitch, kWidth) != 0) return false;
  return true;
}

void figure_ours(benchmark::State& state) {
  boot_machine();
  const std::vector<std::uint8_t> background = test_picture(), figure = figure_pixels();
  const FarPtr buffer = heap_buffer(background);
  // The figure lies packed in a block of its own, so its source offset moves on by 16 a row while
  // the destination's moves on by 320.
  const FarPtr block = dos::farmalloc(kFigSize * kFigSize);
  std::memcpy(ram(block), figure.data(), figure.size());
  for (auto _ : state) {
    for (int r = 0; r < kFigSize; ++r)
      memtomem(buffer.segment(), std::uint16_t(buffer.offset() + 320 * (kFigY + r) + kFigX), block.segment(),
               std::uint16_t(block.offset() + kFigSize * r), kFigSize, 0);
  }
  // One application of the rule is enough to compare with, however many iterations ran: the same
  // figure over its own result changes nothing.
  if (!same_as(expected_keyed(background, figure.data(), kFigSize, kFigSize, kFigSize, kFigX, kFigY), ram(buffer),
               kWidth))
    fail(state, kFigureRowName, "pixels differ from the byte rule");
}

void figure_sdl(benchmark::State& state) {
  const std::vector<std::uint8_t> background = test_picture(), figure = figure_pixels();
  Surface dst = indexed_surface(kWidth, kHeight, background.data(), kWidth, shared_palette());
  Surface src = indexed_surface(kFigSize, kFigSize, figure.data(), kFigSize, shared_palette());
  // Index 0 becomes the transparent colour, the counterpart of memtomem's rule. The key belongs to
  // the source surface.
  SDL_SetColorKey(src.get(), SDL_TRUE, 0);
  for (auto _ : state) {
    // Made afresh for each blit, since SDL writes the clipped rectangle back into it.
    SDL_Rect to{kFigX, kFigY, kFigSize, kFigSize};
    SDL_BlitSurface(src.get(), nullptr, dst.get(), &to);
  }
  if (!same_as(expected_keyed(background, figure.data(), kFigSize, kFigSize, kFigSize, kFigX, kFigY),
               static_cast<std::uint8_t*>(dst->pixels), dst->pitch))
    fail(state, kFigureRowName, "SDL's pixels differ from the byte rule");
}

void half_ours(benchmark::State& state) {
  boot_machine();
  const std::vector<std::uint8_t> source = half_transparent_picture(), background = test_picture();
  const FarPtr buffer = heap_buffer(source);
  // Here the screen is the destination and the heap buffer the source, so the background must be
  // put on the screen before the loop; the bytes under colour 0 have to survive from it.
  std::memcpy(pc::Memory::raw() + pc::kVideoBase, background.data(), 64000);
  for (auto _ : state) {
    for (int r = 0; r < kRectH; ++r)
      memtomem(pc::kVideoSegment, std::uint16_t(320 * (kToY + r) + kToX), buffer.segment(),
               std::uint16_t(buffer.offset() + 320 * (kRectY + r) + kRectX), kRectW, 0);
  }
  // The source pointer starts at the window's corner, (75, 50), and keeps the stride of 320, as
  // the window is part of a full-width buffer.
  if (!same_as(expected_keyed(background, &source[320 * kRectY + kRectX], kWidth, kRectW, kRectH, kToX, kToY),
               pc::Memory::screen().data(), kWidth))
    fail(state, kHalfRow, "pixels differ from the byte rule");
}

void half_sdl(benchmark::State& state) {
  const std::vector<std::uint8_t> source = half_transparent_picture(), background = test_picture();
  Surface dst = indexed_surface(kWidth, kHeight, background.data(), kWidth, shared_palette());
  // The source is the whole picture, and the rectangle `from` picks the window out of it, as the
  // offsets do in half_ours.
  Surface src = indexed_surface(kWidth, kHeight, source.data(), kWidth, shared_palette());
  SDL_SetColorKey(src.get(), SDL_TRUE, 0);
  for (auto _ : state) {
    SDL_Rect from{kRectX, kRectY, kRectW, kRectH}, to{kToX, kToY, kRectW, kRectH};
    SDL_BlitSurface(src.get(), &from, dst.get(), &to);
  }
  if (!same_as(expected_keyed(background, &source[320 * kRectY + kRectX], kWidth, kRectW, kRectH, kToX, kToY),
               static_cast<std::uint8_t*>(dst->pixels), dst->pitch))
    fail(state, kHalfRow, "SDL's pixels differ from the byte rule");
}

}  // namespace

void add_copy_rows(std::vector<Row>& rows) {
  // A target below 1 lets our side be slower: 0.8 allows 1.25 times memcpy's time, and 0.5 below
  // allows twice. The target of 2 for the transparent rows asks for at most half of SDL's time.
  rows.push_back({kScreenRow, "memcpy", screen_ours, screen_memcpy, Goal::speed_at_least, 0.8});
  rows.push_back({kWindowRow, "memcpy per row", window_ours, window_memcpy, Goal::speed_at_least, 0.5});
  rows.push_back({kFigureRowName, "SDL colour-keyed blit", figure_ours, figure_sdl, Goal::speed_at_least, 2});
  rows.push_back({kHalfRow, "SDL colour-keyed blit", half_ours, half_sdl, Goal::speed_at_least, 2});
}

}  // namespace bench
