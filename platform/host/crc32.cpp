#include "platform/host/crc32.h"

#include <array>
#include <fstream>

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
  std::uint32_t c = crc ^ 0xFFFFFFFFu;
  for (const std::uint8_t b : bytes) c = kCrcTable[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

bool file_crc32(const std::filesystem::path& path, std::uintmax_t& size, std::uint32_t& crc) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  crc = 0;
  size = 0;
  char buffer[65536];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    crc = crc32({reinterpret_cast<const std::uint8_t*>(buffer), std::size_t(in.gcount())}, crc);
    size += std::uintmax_t(in.gcount());
  }
  return !in.bad();
}

std::uint32_t screen_crc32(const Screen& screen) {
  const std::uint32_t crc = crc32(screen.pixels);
  return crc32({&screen.dac[0][0], screen.dac.size() * 3}, crc);
}

}  // namespace pc::host
