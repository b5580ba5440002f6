/*
 * Works a byte at a time through a 256-entry table built at compile time; the file and screen
 * functions chain calls, handing each result to the next as its start.
 */
#include "platform/host/crc32.h"

#include <array>
#include <cstdio>
#include <vector>

namespace pc::host {
namespace {

constexpr std::array<std::uint32_t, 256> kCrcTable = [] {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}();

}  // namespace

std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
  // Undoes the inversion made on return, so input split across calls gives the same result as one
  // run; empty input returns `crc` unchanged.
  std::uint32_t c = crc ^ 0xFFFFFFFFu;
  for (const std::uint8_t b : bytes) c = kCrcTable[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

bool file_crc32(const std::filesystem::path& path, std::uintmax_t& size, std::uint32_t& crc) {
  // A C stream rather than an ifstream: the page links no iostreams.
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) return false;
  crc = 0;
  size = 0;
  std::vector<std::uint8_t> buffer(65536);
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0; size += n)
    crc = crc32({buffer.data(), n}, crc);
  // fread gives 0 both at the end and on an error; after an error size and crc cover only what was
  // read.
  const bool read = !std::ferror(in);
  std::fclose(in);
  return read;
}

std::uint32_t screen_crc32(const Screen& screen) {
  const std::uint32_t crc = crc32(screen.pixels);
  return crc32({&screen.dac[0][0], screen.dac.size() * 3}, crc);
}

}  // namespace pc::host
