// Writes small 256-colour PCX pictures for the tests and the fuzzers: the
// 128-byte header, run-length coded lines and the 769-byte palette record.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace pcx_writer {

using Bytes = std::vector<std::uint8_t>;

inline void put16(Bytes& out, std::size_t at, std::uint16_t value) {
  out[at] = std::uint8_t(value);
  out[at + 1] = std::uint8_t(value >> 8);
}

// The header of a picture of width x height pixels, one plane, lines of
// bytes_per_line bytes (0: the width).
inline Bytes header(std::uint16_t width, std::uint16_t height, std::uint16_t bytes_per_line = 0) {
  Bytes h(128, 0);
  h[0] = 0x0A;  // manufacturer
  h[1] = 5;     // version
  h[2] = 1;     // run-length encoding
  h[3] = 8;     // bits per pixel
  put16(h, 8, std::uint16_t(width - 1));
  put16(h, 10, std::uint16_t(height - 1));
  h[65] = 1;  // planes
  put16(h, 66, bytes_per_line ? bytes_per_line : width);
  return h;
}

// One line, run-length coded: equal neighbours as runs of at most 63, single
// bytes below C0h as themselves, single bytes from C0h on as runs of one.
inline void encode_line(Bytes& out, const std::uint8_t* pixels, std::size_t count) {
  for (std::size_t i = 0; i < count;) {
    std::size_t run = 1;
    while (i + run < count && run < 63 && pixels[i + run] == pixels[i]) ++run;
    if (run > 1 || pixels[i] >= 0xC0) out.push_back(std::uint8_t(0xC0 | run));
    out.push_back(pixels[i]);
    i += run;
  }
}

// The palette record: marker 0Ch and 256 colours of 8-bit components.
inline Bytes palette_record(const std::uint8_t (&rgb)[768]) {
  Bytes p(769);
  p[0] = 0x0C;
  std::memcpy(p.data() + 1, rgb, 768);
  return p;
}

// A whole picture: header, lines of `pixels` (width x height, row-major), palette record.
inline Bytes picture(std::uint16_t width, std::uint16_t height, const Bytes& pixels, const std::uint8_t (&rgb)[768]) {
  Bytes out = header(width, height);
  for (std::size_t row = 0; row < height; ++row) encode_line(out, pixels.data() + row * width, width);
  const Bytes p = palette_record(rgb);
  out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

}  // namespace pcx_writer
