#include "platform/host/crc32.h"

#include <array>
#include <cstdio>
#include <vector>

namespace pc::host {
namespace {

// The CRC of each byte, and for slicing by eight (eight bytes a step, each
// through a table of its own), table k: the CRC of a byte followed by k zeros.
constexpr std::array<std::array<std::uint32_t, 256>, 8> kCrcTables = [] {
  std::array<std::array<std::uint32_t, 256>, 8> tables{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    tables[0][n] = c;
  }
  for (std::size_t k = 1; k < 8; ++k)
    for (std::uint32_t n = 0; n < 256; ++n)
      tables[k][n] = tables[0][tables[k - 1][n] & 0xFF] ^ (tables[k - 1][n] >> 8);
  return tables;
}();

}  // namespace

std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
  const auto& t = kCrcTables;
  std::uint32_t c = crc ^ 0xFFFFFFFFu;
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  for (; n >= 8; n -= 8, p += 8) {
    const std::uint32_t low = c ^ (std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                   std::uint32_t(p[3]) << 24);
    c = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^ t[3][p[4]] ^
        t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
  }
  for (; n > 0; --n, ++p) c = t[0][(c ^ *p) & 0xFF] ^ (c >> 8);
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

void FramesCrc::add(Nanoseconds at, std::uint32_t screen) {
  if (shown_ == screen) return;
  shown_ = screen;
  std::uint8_t change[12];
  for (int i = 0; i < 8; ++i) change[i] = std::uint8_t(at >> (8 * i));
  for (int i = 0; i < 4; ++i) change[8 + i] = std::uint8_t(screen >> (8 * i));
  crc_ = crc32(change, crc_);
}

}  // namespace pc::host
