// readpcxfilebuf beside SDL2_image decoding the same file, beside Pillow
// decoding the same bytes in memory, timed by bench/pillow_timer.py in a
// Python process of its own (the command is MAPWALK_PILLOW_TIMER, which
// bench/run sets), and beside a plain decoder of the bench's own on the
// bytes in a host array, which shows how near the limit the library is: on
// the benchmark's picture and on three photograph-like ones.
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

// The pictures, each in a file of its own.
enum Kind { kBenchmark, kPhotograph, kPlasma, kGradient, kKinds };

struct Sample {
  const char* file_name;
  const char* what;  // as the rows name it
  Picture picture;
  std::vector<std::uint8_t> file;
};

const Sample& sample(int kind) {
  static const std::vector<Sample> samples = [] {
    std::vector<Sample> s;
    s.push_back({"BENCH.PCX", "the same picture", {test_picture(), test_palette()}, {}});
    s.push_back({"PHOTO.PCX", "a dithered photograph", dithered_photograph(), {}});
    s.push_back({"PLASMA.PCX", "a plasma, not dithered", plasma(), {}});
    s.push_back({"GRADIENT.PCX", "a horizontal gradient", horizontal_gradient(), {}});
    for (Sample& one : s) one.file = encode_pcx(one.picture.pixels, one.picture.palette);
    return s;
  }();
  return samples[std::size_t(kind)];
}

constexpr char kRow[] = "readpcxfilebuf: one 320 x 200 picture, file cached";

std::string row_name(int kind, const char* peer) {
  if (kind == kBenchmark && std::strcmp(peer, "SDL2_image") == 0) return kRow;
  const Sample& s = sample(kind);
  return std::string("readpcxfilebuf: ") + s.what + " (" + std::to_string(s.file.size()) + " bytes), beside " + peer;
}

// A folder of the host's temporary directory holding the picture files, the
// program's current directory while the benchmark runs; removed at exit.
const std::filesystem::path& picture_folder() {
  // Never destroyed, so that it is still there when the folder is removed.
  static const std::filesystem::path* const folder = [] {
    const auto* dir = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                                ("mapwalk-bench-" + std::to_string(::getpid())));
    std::filesystem::create_directories(*dir);
    for (int kind = 0; kind < kKinds; ++kind)
      if (std::FILE* f = std::fopen((*dir / sample(kind).file_name).c_str(), "wb")) {
        std::fwrite(sample(kind).file.data(), 1, sample(kind).file.size(), f);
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

void decode(benchmark::State& state, int kind, const std::string& row) {
  boot_machine();
  pc::machine().files.set_current_directory(picture_folder());
  const Sample& s = sample(kind);
  FarPtr buffer;
  readpcxfilebuf(s.file_name, &buffer, 0);  // once before timing: the file is in the cache
  const bool same = std::memcmp(pc::Memory::raw() + buffer.linear(), s.picture.pixels.data(), s.picture.pixels.size()) == 0;
  dos::farfree(buffer);
  if (!same) return fail(state, row, "our decoded pixels are wrong");
  for (auto _ : state) {
    readpcxfilebuf(s.file_name, &buffer, 0);
    dos::farfree(buffer);
  }
  state.SetLabel(std::to_string(s.file.size()) + " bytes");
}

template <int kind>
void ours_beside_sdl(benchmark::State& state) { decode(state, kind, row_name(kind, "SDL2_image")); }
template <int kind>
void ours_beside_pillow(benchmark::State& state) { decode(state, kind, row_name(kind, "Pillow")); }
template <int kind>
void ours_beside_plain(benchmark::State& state) { decode(state, kind, row_name(kind, "a plain decoder")); }

void decode_sdl_image(benchmark::State& state) {
  const Sample& s = sample(kBenchmark);
  SDL_Surface* surface = IMG_Load_RW(SDL_RWFromConstMem(s.file.data(), int(s.file.size())), 1);
  bool same = surface && surface->w == kWidth && surface->h == kHeight && surface->format->BytesPerPixel == 1;
  for (int r = 0; same && r < kHeight; ++r)
    same = std::memcmp(static_cast<std::uint8_t*>(surface->pixels) + r * surface->pitch, &s.picture.pixels[r * kWidth],
                       kWidth) == 0;
  SDL_FreeSurface(surface);
  if (!same) return fail(state, kRow, "SDL2_image decodes other pixels");
  for (auto _ : state) SDL_FreeSurface(IMG_Load_RW(SDL_RWFromConstMem(s.file.data(), int(s.file.size())), 1));
}

// The plain decoder: the file's bytes in a host array, a 320 x 200 picture
// and its palette out into host arrays, nothing charged, nothing checked
// beyond the line's end. A run is one store of 64 copies into a line with
// room behind it, a single pixel one store. (An inner loop over a stretch of
// single pixels was slower on every picture here: it mispredicts where each
// stretch ends.)
void plain_decode(const std::uint8_t* file, std::uint8_t* pixels, std::uint8_t* palette) {
  const std::uint8_t* in = file + 128;
  typedef std::uint8_t Block16 __attribute__((vector_size(16)));
  alignas(16) std::uint8_t line[kWidth + 64];
  for (int y = 0; y < kHeight; ++y) {
    unsigned x = 0;
    while (x < unsigned(kWidth)) {
      const std::uint8_t code = *in++;
      if (code >= 0xC0) {
        Block16 copies;
        std::memset(&copies, *in++, sizeof copies);
        for (unsigned k = 0; k < 64; k += 16) std::memcpy(line + x + k, &copies, sizeof copies);
        x += code & 0x3F;
      } else line[x++] = code;
    }
    std::memcpy(pixels + y * kWidth, line, kWidth);
  }
  std::memcpy(palette, in + 1, 768);
}

template <int kind>
void decode_plain(benchmark::State& state) {
  const Sample& s = sample(kind);
  std::vector<std::uint8_t> pixels(kWidth * kHeight), palette(768);
  plain_decode(s.file.data(), pixels.data(), palette.data());
  if (pixels != s.picture.pixels || palette != s.picture.palette)
    return fail(state, row_name(kind, "a plain decoder"), "the plain decoder decodes other pixels");
  for (auto _ : state) {
    plain_decode(s.file.data(), pixels.data(), palette.data());
    benchmark::ClobberMemory();
  }
}

std::uint32_t fnv1a(const std::vector<std::uint8_t>& bytes) {
  std::uint32_t h = 2166136261u;
  for (std::uint8_t b : bytes) h = (h ^ b) * 16777619u;
  return h;
}

// One repetition: the timer decodes the file's bytes for a repetition's time
// of its own CPU time and says what one decode took.
template <int kind>
void decode_pillow(benchmark::State& state) {
  const std::string row = row_name(kind, "Pillow");
  const char* timer = std::getenv("MAPWALK_PILLOW_TIMER");
  if (!timer || !*timer) return fail(state, row, "MAPWALK_PILLOW_TIMER is not set (bench/run sets it)");
  const std::string command = std::string(timer) + " '" + (picture_folder() / sample(kind).file_name).string() + "' " +
                              std::to_string(kProcessRepetitionSeconds);
  double ns = 0;
  unsigned long hash = 0;
  for (auto _ : state) {
    std::FILE* out = ::popen(command.c_str(), "r");
    if (!out) return fail(state, row, "cannot run " + command);
    char line[128];
    while (std::fgets(line, sizeof line, out)) {
      std::sscanf(line, "fnv %lu", &hash);
      std::sscanf(line, "ns %lf", &ns);
    }
    if (::pclose(out) != 0 || ns <= 0) return fail(state, row, "the Pillow timer failed: " + command);
  }
  if (hash != fnv1a(sample(kind).picture.pixels)) return fail(state, row, "Pillow decodes other pixels");
  state.counters[kPeerTime] = ns;
}

constexpr char kPillow[] = "Pillow Image.open + load from memory (python3-pil)";
constexpr char kPlain[] = "a plain decoder on a host array (the bench's own)";

template <int kind>
void add_picture_rows(std::vector<Row>& rows, bool beside_pillow) {
  if (beside_pillow)
    rows.push_back({row_name(kind, "Pillow"), kPillow, ours_beside_pillow<kind>, decode_pillow<kind>,
                    Goal::speed_at_least, 2, true});
  rows.push_back({row_name(kind, "a plain decoder"), kPlain, ours_beside_plain<kind>, decode_plain<kind>,
                  Goal::time_at_most, 2});
}

}  // namespace

void add_pcx_rows(std::vector<Row>& rows) {
  rows.push_back({kRow, "SDL2_image IMG_Load_RW from memory", ours_beside_sdl<kBenchmark>, decode_sdl_image,
                  Goal::speed_at_least, 2});
  add_picture_rows<kBenchmark>(rows, true);
  add_picture_rows<kPhotograph>(rows, true);
  add_picture_rows<kPlasma>(rows, true);
  add_picture_rows<kGradient>(rows, true);
}

}  // namespace bench
