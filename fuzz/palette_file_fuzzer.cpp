// Palette files of arbitrary bytes and lengths, missing, or directories in
// their place, through the loaders (loadrgb, loadrgb2) and through a save
// over an existing file followed by a load of it.
//
// Input: one byte, then the file's content.
//   bits 0-1  0: loadrgb; 1: loadrgb2; 2: savergb2 then loadrgb2; 3: savergb then loadrgb
//   bit 2     no file under the name;  bit 3: a directory under the name
//
// Before each run the DAC, the master palette and the palette record hold a
// pattern of their own, so that what a loader must leave alone can be told
// from what it wrote.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "graphics/graphics.h"
#include "picture/loadpcx.h"
#include "picture/loadpcx_state.h"
#include "platform/machine.h"

namespace {

constexpr char kName[] = "colours.pal";
std::string output;

std::uint8_t dac_pattern(int k, int c) { return std::uint8_t((k * 7 + c * 13 + 1) & 63); }
std::uint8_t record_pattern(int i) { return std::uint8_t(i * 31 + 5); }
std::uint8_t master_pattern(int k, int c) { return std::uint8_t((k * 3 + c * 11 + 2) & 63); }

void fill_patterns() {
  for (int k = 0; k < 256; ++k) {
    pc::machine().dac.set(std::uint8_t(k), dac_pattern(k, 0), dac_pattern(k, 1), dac_pattern(k, 2));
    R_[k] = master_pattern(k, 0);
    G_[k] = master_pattern(k, 1);
    B_[k] = master_pattern(k, 2);
  }
  auto* record = reinterpret_cast<std::uint8_t*>(&Color256Palette);
  for (int i = 0; i < 769; ++i) record[i] = record_pattern(i);
}

std::uint8_t dac(int k, int c) { return pc::machine().dac.registers()[k][c]; }
std::uint8_t record(int i) { return reinterpret_cast<const std::uint8_t*>(&Color256Palette)[i]; }

void check_dac_is_pattern(const std::string& w) {
  for (int k = 0; k < 256; ++k)
    for (int c = 0; c < 3; ++c) fuzz::check(dac(k, c) == dac_pattern(k, c), w + ": the DAC changed");
}
void check_master_is_pattern(const std::string& w) {
  for (int k = 0; k < 256; ++k)
    fuzz::check(R_[k] == master_pattern(k, 0) && G_[k] == master_pattern(k, 1) && B_[k] == master_pattern(k, 2),
                w + ": the master palette changed");
}
void check_master_is_record(const std::string& w) {
  for (int k = 0; k < 256; ++k)
    fuzz::check(R_[k] == record(1 + 3 * k) && G_[k] == record(2 + 3 * k) && B_[k] == record(3 + 3 * k),
                w + ": the master palette is not the record's colours");
}

std::vector<std::uint8_t> read_back(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return -1;
  const int operation = data[0] & 3;
  const bool missing = data[0] & 4, directory = data[0] & 8;
  const std::vector<std::uint8_t> content(data + 1, data + size);
  const std::filesystem::path path = fuzz::scratch() / kName;

  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  fuzz::fresh_machine(output);
  setvmode(0x13);
  if (directory) std::filesystem::create_directory(path);
  else if (!missing) fuzz::write_file(path, content);
  fill_patterns();
  if (operation == 2) {  // the record to be saved: the content, the pattern where it ends
    auto* r = reinterpret_cast<std::uint8_t*>(&Color256Palette);
    for (std::size_t i = 0; i < content.size() && i < 769; ++i) r[i] = content[i];
  }
  std::uint8_t saved_record[769];
  std::memcpy(saved_record, &Color256Palette, 769);
  const std::int16_t rgb_before = rgb_check;

  const int descriptors = fuzz::open_descriptors();
  fuzz::MemoryGuard guard;
  guard.allow_picture_state();
  guard.allow(pc::Heap::kBase, pc::Heap::kEnd - pc::Heap::kBase);  // the loaders' own buffer
  guard.allow_display();  // the fatal errors' return to text mode
  const char* names[] = {"loadrgb", "loadrgb2", "savergb2 + loadrgb2", "savergb + loadrgb"};
  const std::string w = names[operation];
  const auto status = fuzz::exit_status([&] {
    switch (operation) {
      case 0: loadrgb(kName); break;
      case 1: loadrgb2(kName); break;
      case 2: savergb2(kName); loadrgb2(kName); break;
      case 3: savergb(kName); loadrgb(kName); break;
    }
  });
  guard.check(w.c_str());
  fuzz::check(rgb_check == rgb_before, w + ": rgb_check changed");

  if (missing || directory) {
    const bool saves = operation >= 2;
    if (saves && !directory) {
      // The save creates the file, so the load finds it: a plain round trip below.
    } else {
      fuzz::check(status == 255, w + ": no file under the name did not end the program with -1");
      fuzz::check(output == (saves ? "File open error!\n" : "File not found!\n"), w + ": the message was '" + output + "'");
      fuzz::check(pc::machine().vga.mode() == 0x03, w + ": the fatal error did not return to text mode");
      return 0;
    }
  }
  fuzz::check(!status, w + ": ended the program with '" + output + "'");
  fuzz::check(pc::machine().heap.blocks().empty(), w + ": memory left on the heap");
  fuzz::check(output.empty(), w + ": printed '" + output + "'");
  fuzz::check(fuzz::open_descriptors() == descriptors, w + ": a file descriptor was left open");
  const std::size_t n = missing ? 0 : content.size();

  switch (operation) {
    case 0:  // the DAC takes the file's first 768 bytes, 6 bits of each
      for (std::size_t i = 0; i < n && i < 768; ++i)
        fuzz::check(dac(int(i / 3), int(i % 3)) == (content[i] & 63), w + ": DAC byte " + std::to_string(i));
      check_master_is_pattern(w);
      fuzz::check(std::memcmp(&Color256Palette, saved_record, 769) == 0, w + ": the palette record changed");
      break;
    case 1:  // the record takes the file's first 769 bytes and keeps its own beyond them
      for (std::size_t i = 0; i < 769; ++i)
        fuzz::check(record(int(i)) == (i < n ? content[i] : saved_record[i]), w + ": record byte " + std::to_string(i));
      check_master_is_record(w);
      check_dac_is_pattern(w);
      break;
    case 2: {  // saved and loaded again: the record as it was, the file starting with it
      fuzz::check(std::memcmp(&Color256Palette, saved_record, 769) == 0, w + ": the record did not survive the round trip");
      check_master_is_record(w);
      check_dac_is_pattern(w);
      const auto file = read_back(path);
      fuzz::check(file.size() >= 769 && std::memcmp(file.data(), saved_record, 769) == 0,
                  w + ": the file does not start with the record");
      for (std::size_t i = 769; i < file.size(); ++i)
        fuzz::check(i < n && file[i] == content[i], w + ": the save changed the file beyond its 769 bytes");
      break;
    }
    case 3: {  // the DAC saved and loaded again: unchanged
      check_dac_is_pattern(w);
      check_master_is_pattern(w);
      const auto file = read_back(path);
      fuzz::check(file.size() >= 768, w + ": the file is shorter than 768 bytes");
      for (std::size_t i = 0; i < 768; ++i)
        fuzz::check(file[i] == dac_pattern(int(i / 3), int(i % 3)), w + ": the file is not the DAC");
      for (std::size_t i = 768; i < file.size(); ++i)
        fuzz::check(i < n && file[i] == content[i], w + ": the save changed the file beyond its 768 bytes");
      break;
    }
  }
  return 0;
}
