// Writing 256-colour PCX pictures, and reading the indexed PNGs they are
// made from.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace art {

// A picture of palette indices, row-major, with 256 colours of 8-bit red,
// green and blue.
struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  std::array<std::uint8_t, 768> palette{};
};

constexpr std::uint8_t kPaletteMarker = 0x0C;
constexpr std::size_t kHeaderBytes = 128;
constexpr std::size_t kPaletteRecordBytes = 769;

// Bytes per encoded line for a picture `width` pixels wide: the format wants
// an even count, so odd widths get one padding byte.
constexpr int bytes_per_line(int width) { return width + (width & 1); }

// Run-length codes of one line of pixels. Runs hold at most 63 bytes and
// never go past the end of the line; values of 0xC0 and above are always
// written as runs, of one if need be.
std::vector<std::uint8_t> encode_line(std::span<const std::uint8_t> line);

// A whole picture: the 128-byte header, every line padded to
// bytes_per_line() with colour 0, and the 769-byte palette record.
std::vector<std::uint8_t> encode_pcx(const IndexedImage& image);

// What read_indexed_png throws for a picture larger than it was told to take.
struct PictureTooLarge : std::runtime_error {
  PictureTooLarge(const std::string& what, long width, long height)
      : std::runtime_error(what), width(width), height(height) {}
  long width, height;  // as the header gives them
};

// Reads an indexed PNG (any bit depth up to 8) of at most `most_width` x
// `most_height` pixels: the header's size is checked before any memory is
// taken for the pixels (PictureTooLarge). Throws std::runtime_error saying
// what is wrong with the file.
IndexedImage read_indexed_png(const std::filesystem::path& path, long most_width = 0x7FFFFFFF,
                              long most_height = 0x7FFFFFFF);

// Writes `image` as an 8-bit indexed PNG; throws std::runtime_error.
void write_indexed_png(const std::filesystem::path& path, const IndexedImage& image);

}  // namespace art
