#include "platform/host/capture.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace pc::host {

namespace {

// The 256 DAC registers as 32-bit pixels of the host's order.
void colour_table(const DacTable& dac, PixelOrder order, std::uint32_t (&colours)[256]) {
  const int red = order == PixelOrder::argb ? 16 : 0, blue = order == PixelOrder::argb ? 0 : 16;
  for (int k = 0; k < 256; ++k) {
    const auto& c = dac[std::size_t(k)];
    colours[k] = 0xFF000000u | std::uint32_t{widen6(c[0])} << red | std::uint32_t{widen6(c[1])} << 8 |
                 std::uint32_t{widen6(c[2])} << blue;
  }
}

// `count` pixels through the colour table, eight a step: one load of their
// indices, eight lookups, one run of stores; the last few one by one.
void convert_run(const std::uint32_t (&colours)[256], const std::uint8_t* pixels, std::uint32_t* dest,
                 std::uint32_t count) {
  static_assert(std::endian::native == std::endian::little, "index k is byte k of the load");
  std::uint32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    std::uint64_t eight;
    std::memcpy(&eight, pixels + i, 8);
    std::uint32_t argb[8];
    for (int k = 0; k < 8; ++k) argb[k] = colours[(eight >> (8 * k)) & 0xFF];
    std::memcpy(dest + i, argb, sizeof argb);
  }
  for (; i < count; ++i) dest[i] = colours[pixels[i]];
}

// The whole screen as shown.
void convert_all(const Screen& screen, std::span<std::uint32_t, kScreenBytes> frame, PixelOrder order) {
  if (!screen.shown) {
    std::fill(frame.begin(), frame.end(), 0xFF000000u);  // black in either order
    return;
  }
  std::uint32_t colours[256];
  colour_table(screen.dac, order, colours);
  convert_run(colours, screen.pixels.data(), frame.data(), kScreenBytes);
}

}  // namespace

void to_argb(const Screen& screen, std::span<std::uint32_t, kScreenBytes> out) {
  convert_all(screen, out, PixelOrder::argb);
}

Area update_frame(const Screen& screen, const ScreenChanges& changes, std::span<std::uint32_t, kScreenBytes> frame,
                  PixelOrder order) {
  if (changes.everything()) {
    convert_all(screen, frame, order);
    return changes.area();
  }
  if (changes.none() || !screen.shown) return {};  // what was written while dark is not seen
  std::uint32_t colours[256];
  colour_table(screen.dac, order, colours);
  changes.for_each_run([&](std::uint32_t at, std::uint32_t n) {
    convert_run(colours, screen.pixels.data() + at, frame.data() + at, n);
  });
  return changes.area();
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
