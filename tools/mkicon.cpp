// mkicon: the page's app icon, drawn from the art: the walker standing on
// the start cell of the map, with the cells around it.
//
//   mkicon MAP.png OUT.png SIZE
//
// MAP.png is mkdata's picture of the whole map (the walker on its start
// cell); the icon is the 32 x 32 pixels around the walker, each enlarged to
// a square of SIZE / 32 pixels with sharp edges.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>

#include "tools/art_sources.h"

namespace {

constexpr int kIconArt = 32;  // the pixels of the art across the icon

art::IndexedImage icon(const art::IndexedImage& map, int size) {
  const int scale = size / kIconArt;
  // The walker's figure stands on the start cell's top left corner.
  const int left = art::kTileSize * art::kStartColumn + art::kFigureSize / 2 - kIconArt / 2;
  const int top = art::kTileSize * art::kStartRow + art::kFigureSize / 2 - kIconArt / 2;
  art::IndexedImage out;
  out.width = out.height = size;
  out.palette = map.palette;
  out.pixels.resize(std::size_t(size) * std::size_t(size));
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      out.pixels[std::size_t(y * size + x)] = map.pixels[std::size_t((top + y / scale) * map.width + left + x / scale)];
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int size = argc == 4 ? std::atoi(argv[3]) : 0;
  if (size < kIconArt || size % kIconArt != 0) {
    std::fprintf(stderr, "usage: mkicon MAP.png OUT.png SIZE (SIZE a multiple of %d)\n", kIconArt);
    return 2;
  }
  try {
    const art::IndexedImage map = art::read_indexed_png(argv[1]);
    if (map.width != art::kMapSize * art::kTileSize || map.height != map.width)
      throw std::runtime_error("the map's picture is not 320 x 320 pixels");
    art::write_indexed_png(argv[2], icon(map, size));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mkicon: %s\n", e.what());
    return 1;
  }
  return 0;
}
