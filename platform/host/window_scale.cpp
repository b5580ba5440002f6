#include "platform/host/window_scale.h"

#include <algorithm>
#include <cstring>

namespace pc::host {
namespace {

constexpr int kOne = 128;  // a weight of 1, in 7 bits

// Linear filtering between two pixels, each channel on its own, the weight
// of `b` out of 128, rounded down: two channels at a time, 16 bits apart.
inline std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
  const std::uint32_t keep = kOne - weight;
  const std::uint32_t blue_red = (((a & 0x00FF00FFu) * keep + (b & 0x00FF00FFu) * weight) >> 7) & 0x00FF00FFu;
  const std::uint32_t green_alpha = ((((a >> 8) & 0x00FF00FFu) * keep + ((b >> 8) & 0x00FF00FFu) * weight) >> 7) & 0x00FF00FFu;
  return blue_red | green_alpha << 8;
}

// Filtering between four pixels (a, b on the upper row, c, d on the lower),
// across by `across` and down by `down`: the rows first, kept in full, and
// rounded down once, as SDL's SSE2 stretch does.
inline std::uint32_t mix4(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t across,
                          std::uint32_t down) {
  std::uint32_t result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    auto channel = [shift](std::uint32_t p) { return (p >> shift) & 0xFFu; };
    const std::uint32_t left = channel(a) * (kOne - down) + channel(c) * down;
    const std::uint32_t right = channel(b) * (kOne - down) + channel(d) * down;
    result |= ((left * (kOne - across) + right * across) >> 14) << shift;
  }
  return result;
}

}  // namespace

// Along one axis, SDL's mapping of a stretch from `factor * screen_length`
// pixels to `picture_length`: in 16.16 fixed point, a step of source over
// destination, the first pixel's centre at half a step less half a pixel;
// before the first source pixel and past the last but one the edge pixel
// alone. Source pixels are then screen pixels, `factor` each.
std::vector<PictureScale::Tap> PictureScale::taps(int screen_length, int factor, int picture_length) {
  const int source = screen_length * factor;
  const std::int32_t step = std::int32_t((std::int64_t(source) << 16) / picture_length);
  const std::int32_t start = std::int32_t((std::int64_t(step) * 0x8000 + 0x8000) >> 16) - 0x8000;
  std::vector<Tap> out(static_cast<std::size_t>(picture_length));
  for (int j = 0; j < picture_length; ++j) {
    const std::int32_t at = start + j * step;
    int first = 0, second = 0, weight = 0;
    if (at >= 0) {
      const int index = at >> 16;
      if (index > source - 2) {
        first = second = source - 1;
      } else {
        first = index;
        second = index + 1;
        weight = (at >> 9) & (kOne - 1);
      }
    }
    Tap& t = out[std::size_t(j)];
    t.first = std::uint16_t(first / factor);
    t.second = std::uint16_t(second / factor);
    t.weight = t.first == t.second ? 0 : std::uint8_t(weight);
    if (t.weight == 0) t.second = t.first;
  }
  return out;
}

void PictureScale::set(Size upscale, Size picture) {
  picture_ = picture;
  columns_ = taps(kScreenSize.width, upscale.width / kScreenSize.width, picture.width);
  rows_ = taps(kScreenSize.height, upscale.height / kScreenSize.height, picture.height);
}

Rect PictureScale::reach(Area changed) const {
  if (changed.empty() || picture_.width <= 0 || picture_.height <= 0) return {};
  // The output pixels that take from screen pixels [from, to): the taps
  // only grow along an axis, so they are one run.
  auto run = [](const std::vector<Tap>& taps, int from, int to) {
    auto begin = std::find_if(taps.begin(), taps.end(), [&](Tap t) { return t.second >= from; });
    auto end = std::find_if(begin, taps.end(), [&](Tap t) { return t.first >= to; });
    return std::pair<int, int>(int(begin - taps.begin()), int(end - begin));
  };
  const auto [x, width] = run(columns_, changed.x, changed.x + changed.width);
  const auto [y, height] = run(rows_, changed.y, changed.y + changed.height);
  if (width <= 0 || height <= 0) return {};
  return {x, y, width, height};
}

void PictureScale::draw(const std::uint32_t* screen, Rect part, std::uint32_t* out, std::ptrdiff_t pitch) const {
  const Tap* columns = columns_.data() + part.x;
  const int width = part.width;
  for (int y = part.y; y < part.y + part.height; ++y) {
    std::uint32_t* to = out + pitch * y + part.x;
    const Tap row = rows_[std::size_t(y)];
    // A row that takes from the same screen rows as the one above: a copy.
    if (y > part.y && row == rows_[std::size_t(y - 1)]) {
      std::memcpy(to, to - pitch, std::size_t(width) * 4);
      continue;
    }
    const std::uint32_t* upper = screen + kScreenSize.width * row.first;
    if (row.weight == 0) {
      // One screen row: across only.
      for (int x = 0; x < width; ++x) {
        const Tap c = columns[x];
        to[x] = c.weight == 0 ? upper[c.first] : mix(upper[c.first], upper[c.second], c.weight);
      }
      continue;
    }
    const std::uint32_t* lower = screen + kScreenSize.width * row.second;
    for (int x = 0; x < width; ++x) {
      const Tap c = columns[x];
      to[x] = c.weight == 0 ? mix(upper[c.first], lower[c.first], row.weight)
                            : mix4(upper[c.first], upper[c.second], lower[c.first], lower[c.second], c.weight,
                                   row.weight);
    }
  }
}

}  // namespace pc::host
