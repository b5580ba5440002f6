// One complete move of the walk, to the right: the new column of tiles, the
// saved rectangle, four steps (figure into the scene buffer, the window to the
// screen, the saved rectangle back) and the re-alignment. Ours makes the
// scene's calls of the library on the emulated PC in virtual time, without a
// window; beside it the same draws on flat host arrays with memcpy and a plain
// loop.
#include <cstring>
#include <memory>

#include "bench/bench.h"
#include "graphics/graphics.h"
#include "picture/loadpcx.h"
#include "platform/dos.h"
#include "platform/machine.h"

namespace bench {
namespace {

constexpr char kRow[] = "one complete move of the walk (right), virtual time, no window";

constexpr int kTiles = 48, kFigures = 12, kTileSize = 20, kFigSize = 16;
// The tiles of the first view and of the column that a move brings in.
int view_tile(int r, int c) { return (7 * r + 3 * c) % kTiles; }
int strip_tile(int k) { return (5 * k + 11) % kTiles; }

// --- ours: the library on the emulated PC ---

struct Scene {
  FarPtr tile[kTiles];
  FarPtr player_pic[kFigures];
  FarPtr back_pic;
  int number = 1;
};

// Cuts tiles and figures out of the test picture as the scene does and shows
// the first view in the scene buffer.
Scene set_up_scene() {
  boot_machine();
  Scene scene;
  const std::vector<std::uint8_t> picture = test_picture();
  FarPtr sheet = dos::farmalloc(64000);
  std::memcpy(pc::Memory::raw() + sheet.linear(), picture.data(), picture.size());
  for (std::uint16_t k = 0; k < kFigures; ++k) {
    imagesize256(16 * k, kFigureRow, 16 * k + 15, kFigureRow + 15, &scene.player_pic[k]);
    getimagevirtual(16 * k, kFigureRow, 16 * k + 15, kFigureRow + 15, scene.player_pic[k], sheet);
  }
  for (std::uint16_t r = 0; r < 3; ++r) {
    for (std::uint16_t c = 0; c < 16; ++c) {
      const int n = 16 * r + c;
      imagesize256(20 * c, 20 * r, 20 * c + 19, 20 * r + 19, &scene.tile[n]);
      getimagevirtual(20 * c, 20 * r, 20 * c + 19, 20 * r + 19, scene.tile[n], sheet);
    }
  }
  dos::farfree(sheet);
  imagesize256(0, 0, 319, 199, &scene.back_pic);
  memtomem(scene.back_pic.segment(), scene.back_pic.offset(), pc::kVideoSegment, 0, 64000, 1);
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 9; ++c)
      getcomposition(scene.tile[view_tile(r, c)], std::uint16_t(70 + 20 * c), std::uint16_t(50 + 20 * r),
                     scene.back_pic, 1);
  return scene;
}

void move_right(Scene& scene) {
  if (++scene.number > 2) scene.number = 0;
  const FarPtr figure = scene.player_pic[9 + scene.number];
  for (int k = 0; k < 5; ++k)
    getcomposition(scene.tile[strip_tile(k)], 250, std::uint16_t(50 + 20 * k), scene.back_pic, 1);
  FarPtr backup_back_pic;
  imagesize256(70, 50, 269, 149, &backup_back_pic);
  getimagevirtual(70, 50, 269, 149, backup_back_pic, scene.back_pic);
  for (int s = 5; s <= 20; s += 5) {
    getcomposition(figure, std::uint16_t(150 + s), 90, scene.back_pic, 0);
    virtualscreen2(std::uint16_t(70 + s), 50, std::uint16_t(249 + s), 149, 70, 50, 1, scene.back_pic);
    getcomposition(backup_back_pic, 70, 50, scene.back_pic, 1);
  }
  getcomposition(backup_back_pic, 50, 50, scene.back_pic, 1);
  dos::farfree(backup_back_pic);
}

// --- the direct version: flat host arrays ---

struct Flat {
  std::uint8_t tile[kTiles][kTileSize * kTileSize];
  std::uint8_t figure[kFigures][kFigSize * kFigSize];
  std::uint8_t back[64000];
  std::uint8_t screen[64000];
  int number = 1;
};

void put_opaque(std::uint8_t* buffer, int x, int y, const std::uint8_t* block, int w, int h) {
  for (int r = 0; r < h; ++r) std::memcpy(buffer + 320 * (y + r) + x, block + w * r, std::size_t(w));
}

void put_keyed(std::uint8_t* buffer, int x, int y, const std::uint8_t* block, int w, int h) {
  for (int r = 0; r < h; ++r) {
    std::uint8_t* dst = buffer + 320 * (y + r) + x;
    const std::uint8_t* src = block + w * r;
    for (int i = 0; i < w; ++i)
      if (src[i] != 0) dst[i] = src[i];
  }
}

std::unique_ptr<Flat> set_up_flat() {
  auto flat = std::make_unique<Flat>();
  const std::vector<std::uint8_t> picture = test_picture();
  for (int k = 0; k < kFigures; ++k)
    for (int r = 0; r < kFigSize; ++r)
      std::memcpy(&flat->figure[k][kFigSize * r], &picture[320 * (kFigureRow + r) + 16 * k], kFigSize);
  for (int n = 0; n < kTiles; ++n)
    for (int r = 0; r < kTileSize; ++r)
      std::memcpy(&flat->tile[n][kTileSize * r], &picture[320 * (20 * (n / 16) + r) + 20 * (n % 16)], kTileSize);
  std::memset(flat->back, 0, sizeof flat->back);
  std::memset(flat->screen, 0, sizeof flat->screen);
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 9; ++c) put_opaque(flat->back, 70 + 20 * c, 50 + 20 * r, flat->tile[view_tile(r, c)], 20, 20);
  return flat;
}

void move_right(Flat& flat) {
  if (++flat.number > 2) flat.number = 0;
  const std::uint8_t* figure = flat.figure[9 + flat.number];
  for (int k = 0; k < 5; ++k) put_opaque(flat.back, 250, 50 + 20 * k, flat.tile[strip_tile(k)], 20, 20);
  const std::unique_ptr<std::uint8_t[]> saved(new std::uint8_t[200 * 100]);
  for (int r = 0; r < 100; ++r) std::memcpy(&saved[200 * r], flat.back + 320 * (50 + r) + 70, 200);
  for (int s = 5; s <= 20; s += 5) {
    put_keyed(flat.back, 150 + s, 90, figure, kFigSize, kFigSize);
    for (int r = 0; r < 100; ++r) std::memcpy(flat.screen + 320 * (50 + r) + 70, flat.back + 320 * (50 + r) + 70 + s, 180);
    put_opaque(flat.back, 70, 50, saved.get(), 200, 100);
  }
  put_opaque(flat.back, 50, 50, saved.get(), 200, 100);
}

void move_ours(benchmark::State& state) {
  Scene scene = set_up_scene();
  // Both versions must draw the same: one move from the same first view.
  auto flat = set_up_flat();
  move_right(scene);
  move_right(*flat);
  const std::uint8_t* ram = pc::Memory::raw();
  if (std::memcmp(ram + scene.back_pic.linear(), flat->back, 64000) != 0 ||
      std::memcmp(ram + pc::kVideoBase, flat->screen, 64000) != 0)
    return fail(state, kRow, "the library's move and the direct one differ");
  for (auto _ : state) move_right(scene);
}

void move_direct(benchmark::State& state) {
  auto flat = set_up_flat();
  for (auto _ : state) {
    move_right(*flat);
    benchmark::ClobberMemory();
  }
}

// The charge that every operation makes to the emulated clock.
constexpr int kTicks = 1000;
void clock_ticks(benchmark::State& state) {
  boot_machine();
  pc::Clock& clock = pc::machine().clock;
  for (auto _ : state) {
    for (int k = 0; k < kTicks; ++k) clock.tick(pc::cost::kRamByte);
    benchmark::DoNotOptimize(clock.now());
  }
}

}  // namespace

void add_clock_notes(std::vector<Note>& notes) {
  notes.push_back({"the emulated clock's charge (Clock::tick)", clock_ticks, kTicks});
}

void add_move_rows(std::vector<Row>& rows) {
  rows.push_back({kRow, "the same draws on host arrays", move_ours, move_direct, Goal::time_at_most, 1.2});
}

}  // namespace bench
