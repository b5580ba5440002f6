#include "platform/host/capture.h"

#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/host/printable.h"

namespace pc::host {

void to_argb(const Screen& screen, std::span<std::uint32_t, kScreenBytes> out) {
  if (!screen.shown) {
    std::fill(out.begin(), out.end(), 0xFF000000u);
    return;
  }
  std::uint32_t colours[256];
  for (int k = 0; k < 256; ++k) {
    const auto& c = screen.dac[k];
    colours[k] = 0xFF000000u | std::uint32_t{widen6(c[0])} << 16 | std::uint32_t{widen6(c[1])} << 8 | widen6(c[2]);
  }
  // Eight pixels a step: one load of their indices, eight lookups, one run of stores.
  static_assert(std::endian::native == std::endian::little, "index k is byte k of the load");
  const std::uint8_t* pixels = screen.pixels.data();
  std::uint32_t* dest = out.data();
  for (std::uint32_t i = 0; i < kScreenBytes; i += 8) {
    std::uint64_t eight;
    std::memcpy(&eight, pixels + i, 8);
    std::uint32_t argb[8];
    for (int k = 0; k < 8; ++k) argb[k] = colours[(eight >> (8 * k)) & 0xFF];
    std::memcpy(dest + i, argb, sizeof argb);
  }
}

std::string write_file_atomically(const std::filesystem::path& path,
                                  const std::function<bool(std::FILE*)>& write) {
  std::filesystem::path temp = path;
  temp += ".part-" + std::to_string(::getpid());
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return printable(path.string()) + ": cannot write: " + std::strerror(errno);
  errno = 0;  // a writer that fails without a reason of the system's is "write failed"
  const bool written = write(f);
  const bool closed = std::fclose(f) == 0;
  std::error_code ec;
  if (!written || !closed) {
    const std::string why = errno ? std::strerror(errno) : "write failed";
    std::filesystem::remove(temp, ec);
    return printable(path.string()) + ": cannot write: " + why;
  }
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    const std::string why = ec.message();  // before the removal reuses ec
    std::filesystem::remove(temp, ec);
    return printable(path.string()) + ": cannot write: " + why;
  }
  return {};
}

std::vector<std::uint8_t> raw_bytes(const Screen& screen) {
  std::vector<std::uint8_t> bytes(screen.pixels.begin(), screen.pixels.end());
  for (const auto& c : screen.dac) bytes.insert(bytes.end(), c.begin(), c.end());
  return bytes;
}

std::string write_raw(const std::filesystem::path& path, const Screen& screen) {
  const std::vector<std::uint8_t> bytes = raw_bytes(screen);
  return write_file_atomically(path,
                               [&](std::FILE* f) { return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size(); });
}

}  // namespace pc::host
