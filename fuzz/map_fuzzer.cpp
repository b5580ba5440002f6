// The whole program on a map file of arbitrary bytes and length, with a
// small valid picture sheet, driven by a few key presses and then Esc.
//
// Input: two bytes of the map file's length (little-endian, modulo 512), the
// map file, then one byte per key press:
//   bits 0-2  the key: End, Home, PgUp, PgDn, Right, Left, Down, Up
//   bits 3-4  held 60, 150, 300 or 600 ms
//   bits 5-7  1: Tab, 2: left Shift, 3: right Shift pressed with it; else none
//
// A map of 256 or more bytes whose first 256 name tiles 0 to 47 must give a
// normal run that ends with the credit line and leaves nothing on the heap;
// any other must end with "Map file error!" and exit code -1. The page takes
// a file of the user's as the map exactly when it is one of the first kind
// and the walk can be played on it (map_rule.h), and refuses the others in
// one line.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/host/data_file_kind.h"
#include "platform/host/map_rule.h"
#include "platform/host/session.h"
#include "platform/host/key_names.h"
#include "platform/machine.h"
#include "scene/mapwalk_program.h"
#include "tests/hardening/pcx_writer.h"

namespace {

constexpr std::size_t kMaxPresses = 12;
const char* const kDirections[8] = {"End", "Home", "PgUp", "PgDn", "Right", "Left", "Down", "Up"};
const char* const kBrightness[4] = {nullptr, "Tab", "LShift", "RShift"};

// Figures and tiles that differ from one another, in two palettes.
std::vector<std::uint8_t> picture_sheet() {
  pcx_writer::Bytes figures(64000, 0), tiles(64000, 0);
  for (int k = 0; k < 12; ++k)
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) figures[320 * (50 + y) + 16 * k + x] = (x + y) % 3 ? std::uint8_t(200 + k) : 0;
  for (int n = 0; n < 48; ++n)
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x)
        tiles[320 * (20 * (n / 16) + y) + 20 * (n % 16) + x] = std::uint8_t(x < 2 || y < 2 ? 1 : 10 + n);
  std::uint8_t rgb1[768], rgb2[768];
  for (int i = 0; i < 768; ++i) {
    rgb1[i] = std::uint8_t(i * 3);
    rgb2[i] = std::uint8_t(255 - i);
  }
  pcx_writer::Bytes sheet = pcx_writer::picture(320, 200, figures, rgb1);
  if (sheet.size() > 13167) fuzz::fail("the figure sheet does not fit before offset 13167");
  sheet.resize(13167, 0);
  pcx_writer::append(sheet, pcx_writer::picture(320, 200, tiles, rgb2));
  return sheet;
}

pc::ScanKey key(const char* name) {
  const auto k = pc::host::key_by_name(name);
  if (!k) fuzz::fail(std::string("no key named ") + name);
  return *k;
}

void press(pc::host::KeyScript& s, pc::Nanoseconds& t, const std::vector<pc::ScanKey>& keys, pc::Nanoseconds hold) {
  for (const pc::ScanKey& k : keys) s.events.push_back({t, pc::host::ScriptEvent::Kind::down, k, {}});
  t += hold;
  for (const pc::ScanKey& k : keys) s.events.push_back({t, pc::host::ScriptEvent::Kind::up, k, {}});
  t += 20'000'000;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return -1;
  static const bool sheet_written = [] {
    fuzz::write_file(fuzz::scratch() / "gwpic.dat", picture_sheet());
    return true;
  }();
  (void)sheet_written;

  std::size_t length = (data[0] | data[1] << 8) % 512;
  if (length > size - 2) length = size - 2;
  const std::uint8_t* map = data + 2;
  fuzz::write_file(fuzz::scratch() / "gwmap.001", map, length);
  bool valid = length >= 256;
  for (std::size_t i = 0; i < 256 && i < length; ++i) valid &= map[i] < 48;
  const pc::host::Placement placed = pc::host::place_user_file(kMapwalkProgram, {.name = "map", .bytes = {map, length}});
  const bool playable = valid && pc::host::walk_map_fault({map, length}).empty();
  fuzz::check((placed.data_file == "gwmap.001") == playable, "the page's rule and the map's rule disagree on a map");
  fuzz::check(playable || placed.refusal.find('\n') == std::string::npos, "a refusal of more than one line");
  fuzz::check(valid || placed.refusal.starts_with("map: not a map or a picture sheet"),
              "a bad map was refused with '" + placed.refusal + "'");
  fuzz::check(!valid || playable || placed.refusal.starts_with("map: a map that mapwalk cannot use: "),
              "a map that cannot be played was refused with '" + placed.refusal + "'");

  pc::host::KeyScript script;
  pc::Nanoseconds t = 500'000'000;  // the program is up and has its keyboard handler
  const std::uint8_t* presses = map + length;
  const std::size_t count = size - 2 - length;
  for (std::size_t i = 0; i < count && i < kMaxPresses; ++i) {
    const std::uint8_t b = presses[i];
    std::vector<pc::ScanKey> keys{key(kDirections[b & 7])};
    if (const char* extra = (b >> 5) < 4 ? kBrightness[b >> 5] : nullptr) keys.push_back(key(extra));
    static constexpr pc::Nanoseconds holds[4] = {60'000'000, 150'000'000, 300'000'000, 600'000'000};
    press(script, t, keys, holds[(b >> 3) & 3]);
  }
  script.events.push_back({t, pc::host::ScriptEvent::Kind::down, key("Esc"), {}});
  script.end = t;

  static std::string output;
  fuzz::fresh_machine(output);
  std::vector<std::uint8_t> vectors(pc::Memory::raw(), pc::Memory::raw() + 0x400);
  const int descriptors = fuzz::open_descriptors();
  pc::host::Session host(std::move(script), "map_fuzzer");
  const int status = pc::machine().run(MAPS::main, &host);

  fuzz::check(pc::machine().vga.mode() == 0x03, "the program did not end in text mode");
  fuzz::check(fuzz::open_descriptors() == descriptors, "a file descriptor was left open");
  if (!valid) {
    fuzz::check(status == 255, "a bad map file did not end the program with -1 (status " + std::to_string(status) + ")");
    fuzz::check(output == "Map file error!\n", "a bad map file gave the output '" + output + "'");
    return 0;
  }
  fuzz::check(status == 0, "a good map file ended with status " + std::to_string(status) + " and '" + output + "'");
  fuzz::check(output == "Programmed by : Mirel Wunako (Trelk)", "a good run printed '" + output + "'");
  fuzz::check(pc::machine().heap.blocks().empty(), "the walk left blocks on the heap");
  fuzz::check(std::memcmp(vectors.data(), pc::Memory::raw(), 0x400) == 0,
              "the interrupt vectors differ from the boot's after a normal run");
  return 0;
}
