/*
 * Gives the harnesses a scratch folder, a rebooted machine and a before-and-after comparison of
 * memory. The folder is made on the first call of scratch(), and fresh_machine() makes it the
 * machine's current directory. A MemoryGuard copies emulated memory when built, is then told which
 * ranges may change, and compares only when check() is called. Failing to make the folder or a
 * file exits with status 1, while a finding aborts through fail().
 */
#include "fuzz_support.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "picture/loadpcx.h"
#include "picture/loadpcx_state.h"
#include "platform/program_data.h"

namespace fuzz {

void fail(const std::string& what) {
  std::fprintf(stderr, "finding: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

namespace {

std::filesystem::path make_scratch() {
  // In memory where the system keeps a tmpfs for it: each input is a file
  // written, opened and read again.
  std::error_code ec;
  const std::filesystem::path base =
      std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0
          ? std::filesystem::path("/dev/shm")
          : std::filesystem::temp_directory_path();
  std::string pattern = (base / "mapwalk-fuzz-XXXXXX").string();
  // mkdtemp replaces the X's in place, so from here on pattern holds the real folder name.
  if (!::mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  // Static because the exit handler captures nothing; constructed before atexit is called, so it
  // is destroyed only after the handler has run.
  static std::filesystem::path removed_at_exit;
  removed_at_exit = pattern;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(removed_at_exit, ec);
  });
  return pattern;
}

}  // namespace

const std::filesystem::path& scratch() {
  static const std::filesystem::path dir = make_scratch();
  return dir;
}

void write_file(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  // An empty file skips fwrite, so data may be null then; fclose is checked because buffered bytes
  // may fail to reach the disk only there.
  if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

void fresh_machine(std::string& output) {
  pc::machine().boot();
  pc::machine().files.set_current_directory(scratch());
  output.clear();
  // The sink keeps a reference, so output must outlive the machine's use of it.
  pc::machine().set_output([&output](std::string_view text) { output += text; });
}

// The count includes the descriptor opendir itself holds, so only the difference between two calls
// means something.
int open_descriptors() {
  DIR* d = ::opendir("/proc/self/fd");
  if (!d) return -1;
  int n = 0;
  while (const dirent* e = ::readdir(d))
    if (e->d_name[0] != '.') ++n;
  ::closedir(d);
  return n;
}

namespace {

std::uint8_t before[pc::kMemorySize];  // the copy of the guard alive
bool guarding = false;

}  // namespace

MemoryGuard::MemoryGuard() {
  if (guarding) fail("a second MemoryGuard while one is alive");
  guarding = true;
  std::memcpy(before, pc::Memory::raw(), pc::kMemorySize);
}

MemoryGuard::~MemoryGuard() { guarding = false; }

void MemoryGuard::allow(std::uint32_t linear_start, std::uint32_t size) {
  allowed_.emplace_back(linear_start, linear_start + size);
}

void MemoryGuard::allow_picture_state() {
  allow(pc::far_address(&PCXData), sizeof(PCX_File));
  allow(pc::far_address(&rgb_check), sizeof(std::int16_t));
  allow(pc::far_address(&PCXFile), sizeof(dos::FILE*));
  allow(pc::far_address(ScanLine), sizeof ScanLine);
  allow(pc::far_address(PixelColorNum), sizeof PixelColorNum);
  allow(pc::far_address(&Color256Palette), sizeof(ExtendedPalette));
  allow(pc::far_address(R_), 256);
  allow(pc::far_address(G_), 256);
  allow(pc::far_address(B_), 256);
}

void MemoryGuard::allow_display() {
  allow(0xA0000, 0x20000);  // A000h graphics and B800h text
  allow(0x400, 0x100);      // BIOS data area
}

void MemoryGuard::check(const char* operation) const {
  // Every stretch outside the allowed places is compared whole; only a stretch
  // that differs is searched for its first changed byte.
  auto allowed = allowed_;
  std::sort(allowed.begin(), allowed.end());
  const std::uint8_t* now = pc::Memory::raw();
  auto compare = [&](std::uint32_t from, std::uint32_t to) {
    if (from >= to || std::memcmp(now + from, before + from, to - from) == 0) return;
    // Needs no bound: memcmp has already found a difference in this stretch.
    std::uint32_t a = from;
    while (now[a] == before[a]) ++a;
    char what[160];
    std::snprintf(what, sizeof what, "%s changed emulated memory at %05X (%02X -> %02X), outside what it may write",
                  operation, a, before[a], now[a]);
    fail(what);
  };
  std::uint32_t at = 0;
  for (const auto& [start, end] : allowed) {
    compare(at, std::min(start, pc::kMemorySize));
    // max keeps overlapping or nested ranges from moving back. With 400-4FF and A0000-BFFFF
    // allowed, the stretches compared are 0-3FF, 500-9FFFF and C0000 to the end.
    at = std::max(at, end);
  }
  compare(at, pc::kMemorySize);
}

}  // namespace fuzz
