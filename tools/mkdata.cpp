// mkdata: builds the scene's map file and the two picture sheets from the
// art's text sources.
//
//   mkdata ASSETS OUT
//
// reads ASSETS/palette.txt, tiles.txt, figures.txt and map.txt and writes
// OUT/gwmap.001 (256 bytes), OUT/tiles.png and OUT/figures.png (indexed,
// 320 x 200, one palette for both), from which pcxtool makes gwpic.dat, and
// OUT/map.png, the whole map in one picture for looking it over, and
// OUT/favicon.png, the page's icon: the figure on its start cell.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "platform/host/capture.h"
#include "platform/host/map_rule.h"
#include "platform/host/printable.h"
#include "tools/art_sources.h"

namespace fs = std::filesystem;

namespace {

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + pc::host::printable(path.string()) + ": no such file or no access");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The figure as the scene first shows it, standing on the start cell: its
// 16 x 16 square cut out of the map preview, each pixel doubled (32 x 32, the
// size browsers show a page's icon at, so that its pixels stay sharp).
art::IndexedImage page_icon(const art::IndexedImage& preview) {
  constexpr int kScale = 2;
  art::IndexedImage icon;
  icon.width = icon.height = art::kFigureSize * kScale;
  icon.palette = preview.palette;
  const int left = art::kTileSize * art::kStartColumn, top = art::kTileSize * art::kStartRow;
  for (int y = 0; y < icon.height; ++y)
    for (int x = 0; x < icon.width; ++x)
      icon.pixels.push_back(preview.pixels[std::size_t((top + y / kScale) * preview.width + left + x / kScale)]);
  return icon;
}

void build(const fs::path& assets, const fs::path& out) {
  const auto palette_path = assets / "palette.txt";
  const auto tiles_path = assets / "tiles.txt";
  const auto figures_path = assets / "figures.txt";
  const auto map_path = assets / "map.txt";

  const auto palette = art::parse_palette(read_text(palette_path), palette_path.string());
  const auto tiles = art::parse_cells(read_text(tiles_path), tiles_path.string(), "tile", art::kTileSize,
                                      art::kTileCount, true, palette);
  const auto figures = art::parse_cells(read_text(figures_path), figures_path.string(), "figure", art::kFigureSize,
                                        art::kFigureCount, false, palette);
  const auto map = art::parse_map(read_text(map_path), map_path.string(), tiles);
  if (const auto why = pc::host::walk_map_fault(map); !why.empty())
    throw std::runtime_error(pc::host::printable(map_path.string()) + ": the map does not suit the scene: " + why);

  std::error_code ec;
  fs::create_directories(out, ec);
  if (ec) throw std::runtime_error("cannot make " + pc::host::printable(out.string()) + ": " + ec.message());
  art::write_indexed_png(out / "tiles.png", art::tile_sheet(tiles, palette));
  art::write_indexed_png(out / "figures.png", art::figure_sheet(figures, palette));
  const auto preview = art::map_preview(map, tiles, figures, palette);
  art::write_indexed_png(out / "map.png", preview);
  art::write_indexed_png(out / "favicon.png", page_icon(preview));
  const auto why = pc::host::write_file_atomically(out / "gwmap.001", [&](std::FILE* f) {
    return std::fwrite(map.data(), 1, map.size(), f) == map.size();
  });
  if (!why.empty()) throw std::runtime_error(why);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mkdata ASSETS OUT\n");
    return 2;
  }
  try {
    build(argv[1], argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mkdata: %s\n", e.what());
    return 1;
  }
  return 0;
}
