// maptool: the map-walk map ("gwmap.001", 256 bytes of tile numbers) checked
// against the walk's rule, and carried to and from Tiled's JSON map format,
// CSV and a picture.
//
//   maptool check FILE
//   maptool export FILE [--sheet gwpic.dat] -o OUT.tmj|OUT.csv|OUT.png
//   maptool import IN.tmj|IN.csv -o OUT
//   maptool --help | --version
//
// The rule and the forms are the page editor's own (platform/host/map_rule.h,
// map_files.h): a map is refused by maptool and by the page for the same
// reason in the same words. Every output goes through write_file_atomically.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/capture.h"
#include "platform/host/map_files.h"
#include "platform/host/map_rule.h"
#include "platform/host/output_file.h"
#include "platform/host/printable.h"
#include "platform/host/run.h"
#include "platform/host/standard_output.h"
#include "platform/host/stop_signals.h"
#include "tools/input_file.h"

namespace {

namespace fs = std::filesystem;
using pc::host::printable;
using Args = std::vector<std::string>;

// Process statuses.
constexpr int kOk = 0;
constexpr int kFailed = 1;    // a file that cannot be read or written
constexpr int kBadUsage = 2;  // a bad command line
constexpr int kRefused = 3;   // a map that cannot be walked, or cannot be the map

// The largest input read: a picture sheet is about 26 KB, a map 256 bytes.
constexpr std::size_t kLargestInput = 16 << 20;

int fail(int status, const std::string& what) {
  std::fprintf(stderr, "maptool: %s\n", what.c_str());
  return status;
}

void print_usage(std::FILE* to) {
  std::fputs(
      "Usage: maptool COMMAND ...\n"
      "maptool: check, export and import maps of the walk.\n\n"
      "  maptool check FILE\n"
      "      whether the walk can be played on the map FILE, in one line\n"
      "  maptool export FILE [--sheet SHEET] -o OUT.tmj|OUT.csv|OUT.png\n"
      "      the map in Tiled's JSON map format (with OUT-tiles.png, the sheet's 48 tiles,\n"
      "      beside it), as CSV (16 lines of 16 tile numbers) or as a 320 x 320 picture\n"
      "  maptool import IN.tmj|IN.csv -o OUT\n"
      "      a map of Tiled's or a CSV as the 256 bytes of a map file\n"
      "  maptool --help | --version\n\n"
      "FILE is a map file (its first 256 bytes: the tile of cell (column, row) at byte 16 x row +\n"
      "column, 0 to 47; below 10 walkable) or a .tmj or .csv, read as import reads it. SHEET is the\n"
      "picture sheet whose tiles draw the map (default: mapwalk's own gwpic.dat).\n"
      "The rule: every cell holds a tile that exists, the start cell (4, 2) can be walked on, and\n"
      "every cell the walker can reach from it, diagonal steps included, lies in columns 4 to 11\n"
      "and rows 2 to 13, so that the 9 x 5 view never needs a cell beyond the map's edge.\n"
      "import refuses, in one line, a map of another size, more than one layer or tileset, a\n"
      "tile outside 0 to 47, an empty, flipped or rotated cell, tiles other than 20 x 20 pixels.\n"
      "Exit status: 0 done (check: the map can be played), 1 a file cannot be read or written,\n"
      "2 a bad command line, 3 the map cannot be played (check) or refused (export, import).\n",
      to);
}

// A verb's words: the positional ones and the options (each taking a value).
struct CommandLine {
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;
  std::string error;
};

CommandLine parse(const Args& args, const std::vector<std::string>& options) {
  CommandLine line;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word.size() < 2 || word[0] != '-') {
      line.positional.push_back(word);
      continue;
    }
    if (std::find(options.begin(), options.end(), word) == options.end()) {
      line.error = "unknown option " + printable(word);
    } else if (line.options.count(word)) {
      line.error = word + " given twice";
    } else if (i + 1 == args.size()) {
      line.error = word + " needs a value";
    } else {
      line.options[word] = args[++i];
      continue;
    }
    return line;
  }
  return line;
}

// A whole input file of at most kLargestInput bytes, or the reason it cannot
// be read in `why`.
std::vector<std::uint8_t> read_input(const std::string& path, std::string& why) {
  return tools::read_input_file(path, kLargestInput, "a map", std::to_string(kLargestInput) + " bytes maptool reads",
                                why);
}

bool ends_with(const std::string& name, const std::string& end) {
  if (name.size() < end.size()) return false;
  for (std::size_t i = 0; i < end.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(name[name.size() - end.size() + i])) != end[i]) return false;
  return true;
}

bool other_form(const std::string& name) { return ends_with(name, ".tmj") || ends_with(name, ".json") || ends_with(name, ".csv"); }

// The map of FILE: a map file's first 256 bytes, or a .tmj or .csv read as
// import reads it. Sets `status` and says why when there is none.
std::optional<pc::host::MapBytes> map_of(const std::string& verb, const std::string& file, int& status) {
  std::string why;
  const std::vector<std::uint8_t> bytes = read_input(file, why);
  if (!why.empty()) {
    status = fail(kFailed, verb + ": " + why);
    return std::nullopt;
  }
  if (other_form(file)) {
    const pc::host::MapImport read =
        pc::host::import_map_file(file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!read.error.empty()) {
      status = fail(kRefused, verb + ": " + printable(file) + ": " + read.error);
      return std::nullopt;
    }
    return read.map;
  }
  if (bytes.size() < std::size_t(pc::host::kMapCells)) {
    status = fail(kRefused, verb + ": " + printable(file) + ": it has " + std::to_string(bytes.size()) +
                                " bytes, and a map has " + std::to_string(pc::host::kMapCells));
    return std::nullopt;
  }
  pc::host::MapBytes map;
  std::copy_n(bytes.begin(), map.size(), map.begin());
  return map;
}

std::string write_text(const fs::path& path, const std::string& text) {
  return pc::host::write_file_atomically(path, [&](std::FILE* f) {
    return std::fwrite(text.data(), 1, text.size(), f) == text.size();
  });
}

// maptool check: the verdict in one line on standard output.
int check(const Args& args) {
  const CommandLine line = parse(args, {});
  if (!line.error.empty()) return fail(kBadUsage, "check: " + line.error);
  if (line.positional.size() != 1)
    return fail(kBadUsage, std::string("check: ") + (line.positional.empty() ? "no FILE given" : "more than one FILE given") +
                               " (see 'maptool --help')");
  const std::string& file = line.positional[0];
  int status = kOk;
  const auto map = map_of("check", file, status);
  if (!map) return status;
  if (const auto fault = pc::host::check_walk_map(*map)) {
    std::printf("%s: cannot be walked: %s\n", printable(file).c_str(), fault->why.c_str());
    return kRefused;
  }
  std::printf("%s: the walk can be played on it\n", printable(file).c_str());
  return kOk;
}

// maptool export: the map as OUT.tmj (and its tileset's picture), OUT.csv or OUT.png.
int export_map(const Args& args) {
  const CommandLine line = parse(args, {"-o", "--sheet"});
  if (!line.error.empty()) return fail(kBadUsage, "export: " + line.error);
  if (line.positional.size() != 1)
    return fail(kBadUsage, std::string("export: ") + (line.positional.empty() ? "no FILE given" : "more than one FILE given") +
                               " (see 'maptool --help')");
  if (!line.options.count("-o")) return fail(kBadUsage, "export: no output given (-o OUT.tmj, OUT.csv or OUT.png)");
  const fs::path out = line.options.at("-o");
  const std::string kind = ends_with(out.string(), ".tmj") ? "tmj" : ends_with(out.string(), ".csv") ? "csv"
                           : ends_with(out.string(), ".png") ? "png" : "";
  if (kind.empty())
    return fail(kBadUsage, "export: -o " + printable(out.string()) + ": the name must end in .tmj, .csv or .png");

  int status = kOk;
  const auto map = map_of("export", line.positional[0], status);
  if (!map) return status;
  for (int at = 0; at < pc::host::kMapCells; ++at)
    if ((*map)[std::size_t(at)] >= pc::host::kMapTiles)
      return fail(kRefused, "export: " + printable(line.positional[0]) + ": " + pc::host::check_walk_map(*map)->why);
  if (kind == "csv") {
    const std::string error = write_text(out, pc::host::map_csv(*map));
    return error.empty() ? kOk : fail(kFailed, "export: " + error);
  }

  const fs::path sheet_path =
      line.options.count("--sheet") ? fs::path(line.options.at("--sheet")) : pc::host::default_data_dir("mapwalk") / "gwpic.dat";
  std::string why;
  const std::vector<std::uint8_t> sheet_bytes = read_input(sheet_path.string(), why);
  if (!why.empty()) return fail(kFailed, "export: " + why);
  const pc::host::TileSheet sheet = pc::host::tile_sheet_of(sheet_bytes, why);
  if (!why.empty()) return fail(kRefused, "export: " + printable(sheet_path.string()) + ": " + why);

  if (kind == "png") {
    const std::string error = pc::host::write_indexed_png(out, pc::host::kMapPicturePixels, pc::host::kMapPicturePixels,
                                                          pc::host::map_picture(*map, sheet), sheet.palette);
    return error.empty() ? kOk : fail(kFailed, "export: " + error);
  }
  // The tileset's picture beside the map, named after it.
  const fs::path tiles = out.parent_path() / (out.stem().string() + "-tiles.png");
  if (std::string error = pc::host::write_indexed_png(tiles, pc::host::kTileSheetWidth, pc::host::kTileSheetHeight,
                                                      sheet.pixels, sheet.palette);
      !error.empty())
    return fail(kFailed, "export: " + error);
  const std::string error = write_text(out, pc::host::map_tmj(*map, tiles.filename().string()));
  return error.empty() ? kOk : fail(kFailed, "export: " + error);
}

// maptool import: a map of Tiled's or a CSV as the 256 bytes of a map file.
int import_map(const Args& args) {
  const CommandLine line = parse(args, {"-o"});
  if (!line.error.empty()) return fail(kBadUsage, "import: " + line.error);
  if (line.positional.size() != 1)
    return fail(kBadUsage, std::string("import: ") + (line.positional.empty() ? "no IN given" : "more than one IN given") +
                               " (see 'maptool --help')");
  const std::string& in = line.positional[0];
  if (!other_form(in)) return fail(kBadUsage, "import: " + printable(in) + ": the name must end in .tmj or .csv");
  if (!line.options.count("-o")) return fail(kBadUsage, "import: no output given (-o OUT)");
  int status = kOk;
  const auto map = map_of("import", in, status);
  if (!map) return status;
  const std::string error = pc::host::write_file_atomically(line.options.at("-o"), [&](std::FILE* f) {
    return std::fwrite(map->data(), 1, map->size(), f) == map->size();
  });
  return error.empty() ? kOk : fail(kFailed, "import: " + error);
}

struct Verb {
  const char* name;
  int (*run)(const Args&);
};
constexpr Verb kVerbs[] = {{"check", check}, {"export", export_map}, {"import", import_map}};

}  // namespace

int main(int argc, char** argv) {
  pc::host::guard_standard_streams();
  pc::host::end_at_once_on_stop_signals();  // nothing to finish; no temporary left
  auto finished = [](int status) {
    return pc::host::standard_output_finished("maptool") || status != kOk ? status : kFailed;
  };
  const Args words(argv + 1, argv + argc);
  if (words.empty()) return fail(kBadUsage, "no command given (see 'maptool --help')");
  if (words[0] == "--help" || words[0] == "-h" || words[0] == "help") {
    print_usage(stdout);
    return finished(kOk);
  }
  if (words[0] == "--version") {
    std::printf("maptool %s\n", MAPWALK_VERSION);
    return finished(kOk);
  }
  for (const Verb& v : kVerbs) {
    if (words[0] != v.name) continue;
    try {
      return finished(v.run(Args(words.begin() + 1, words.end())));
    } catch (const std::exception& e) {
      return fail(kFailed, std::string(v.name) + ": " + e.what());
    }
  }
  return fail(kBadUsage, "unknown command '" + printable(words[0]) + "' (commands: check, export, import; see 'maptool --help')");
}
