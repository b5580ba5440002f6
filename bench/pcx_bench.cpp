// readpcxfilebuf beside SDL2_image decoding the same file.
#include <SDL.h>
#include <SDL_image.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/bench.h"
#include "picture/loadpcx.h"
#include "platform/dos.h"
#include "platform/machine.h"

namespace bench {
namespace {

constexpr char kRow[] = "readpcxfilebuf: one 320 x 200 picture, file cached";
constexpr char kFileName[] = "BENCH.PCX";

const std::vector<std::uint8_t>& pcx_file() {
  static const std::vector<std::uint8_t> file = encode_pcx(test_picture(), test_palette());
  return file;
}

// A folder of the host's temporary directory holding the picture file, the
// program's current directory while the benchmark runs; removed at exit.
const std::filesystem::path& picture_folder() {
  // Never destroyed, so that it is still there when the folder is removed.
  static const std::filesystem::path* const folder = [] {
    const auto* dir = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                                ("mapwalk-bench-" + std::to_string(::getpid())));
    std::filesystem::create_directories(*dir);
    if (std::FILE* f = std::fopen((*dir / kFileName).c_str(), "wb")) {
      std::fwrite(pcx_file().data(), 1, pcx_file().size(), f);
      std::fclose(f);
    }
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(picture_folder(), ignored);
    });
    return dir;
  }();
  return *folder;
}

void decode_ours(benchmark::State& state) {
  boot_machine();
  pc::machine().files.set_current_directory(picture_folder());
  const std::vector<std::uint8_t> picture = test_picture();
  FarPtr buffer;
  readpcxfilebuf(kFileName, &buffer, 0);  // once before timing: the file is in the cache
  const bool same = std::memcmp(pc::Memory::raw() + buffer.linear(), picture.data(), picture.size()) == 0;
  dos::farfree(buffer);
  if (!same) return fail(state, kRow, "our decoded pixels are wrong");
  for (auto _ : state) {
    readpcxfilebuf(kFileName, &buffer, 0);
    dos::farfree(buffer);
  }
  state.SetLabel(std::to_string(pcx_file().size()) + " bytes");
}

void decode_sdl_image(benchmark::State& state) {
  const std::vector<std::uint8_t>& file = pcx_file();
  const std::vector<std::uint8_t> picture = test_picture();
  SDL_Surface* s = IMG_Load_RW(SDL_RWFromConstMem(file.data(), int(file.size())), 1);
  bool same = s && s->w == kWidth && s->h == kHeight && s->format->BytesPerPixel == 1;
  for (int r = 0; same && r < kHeight; ++r)
    same = std::memcmp(static_cast<std::uint8_t*>(s->pixels) + r * s->pitch, &picture[r * kWidth], kWidth) == 0;
  SDL_FreeSurface(s);
  if (!same) return fail(state, kRow, "SDL2_image decodes other pixels");
  for (auto _ : state) SDL_FreeSurface(IMG_Load_RW(SDL_RWFromConstMem(file.data(), int(file.size())), 1));
}

}  // namespace

void add_pcx_rows(std::vector<Row>& rows) {
  rows.push_back({kRow, "SDL2_image IMG_Load_RW from memory", decode_ours, decode_sdl_image, Goal::speed_at_least, 2});
}

}  // namespace bench
