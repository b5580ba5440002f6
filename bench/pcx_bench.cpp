// readpcxfilebuf beside SDL2_image decoding the same file, and beside Pillow
// decoding the same bytes in memory, timed by bench/pillow_timer.py in a
// Python process of its own (the command is MAPWALK_PILLOW_TIMER, which
// bench/run sets).
#include <SDL.h>
#include <SDL_image.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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
constexpr char kPillowRow[] = "readpcxfilebuf: the same picture, beside Pillow";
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

void decode(benchmark::State& state, const char* row) {
  boot_machine();
  pc::machine().files.set_current_directory(picture_folder());
  const std::vector<std::uint8_t> picture = test_picture();
  FarPtr buffer;
  readpcxfilebuf(kFileName, &buffer, 0);  // once before timing: the file is in the cache
  const bool same = std::memcmp(pc::Memory::raw() + buffer.linear(), picture.data(), picture.size()) == 0;
  dos::farfree(buffer);
  if (!same) return fail(state, row, "our decoded pixels are wrong");
  for (auto _ : state) {
    readpcxfilebuf(kFileName, &buffer, 0);
    dos::farfree(buffer);
  }
  state.SetLabel(std::to_string(pcx_file().size()) + " bytes");
}

void decode_ours(benchmark::State& state) { decode(state, kRow); }
void decode_ours_beside_pillow(benchmark::State& state) { decode(state, kPillowRow); }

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

std::uint32_t fnv1a(const std::vector<std::uint8_t>& bytes) {
  std::uint32_t h = 2166136261u;
  for (std::uint8_t b : bytes) h = (h ^ b) * 16777619u;
  return h;
}

// One repetition: the timer decodes the file's bytes for a quarter of a
// second of its own CPU time and says what one decode took.
void decode_pillow(benchmark::State& state) {
  const char* timer = std::getenv("MAPWALK_PILLOW_TIMER");
  if (!timer || !*timer) return fail(state, kPillowRow, "MAPWALK_PILLOW_TIMER is not set (bench/run sets it)");
  const std::string command = std::string(timer) + " '" + (picture_folder() / kFileName).string() + "' 0.25";
  double ns = 0;
  unsigned long hash = 0;
  for (auto _ : state) {
    std::FILE* out = ::popen(command.c_str(), "r");
    if (!out) return fail(state, kPillowRow, "cannot run " + command);
    char line[128];
    while (std::fgets(line, sizeof line, out)) {
      std::sscanf(line, "fnv %lu", &hash);
      std::sscanf(line, "ns %lf", &ns);
    }
    if (::pclose(out) != 0 || ns <= 0) return fail(state, kPillowRow, "the Pillow timer failed: " + command);
  }
  if (hash != fnv1a(test_picture())) return fail(state, kPillowRow, "Pillow decodes other pixels");
  state.counters[kPeerTime] = ns;
}

}  // namespace

void add_pcx_rows(std::vector<Row>& rows) {
  rows.push_back({kRow, "SDL2_image IMG_Load_RW from memory", decode_ours, decode_sdl_image, Goal::speed_at_least, 2});
  rows.push_back({kPillowRow, "Pillow Image.open + load from memory (python3-pil)", decode_ours_beside_pillow,
                  decode_pillow, Goal::speed_at_least, 2, true});
}

}  // namespace bench
