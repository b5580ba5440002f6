// The page's map editor (map_editor.h) for a program that has one
// (ProgramInfo::editor): what the page's editor.js calls (page_api.h). The
// model, its keys, its pictures and the map's rule are all here; the script
// only forwards the browser's events and shows what it is given.
//
// The map being edited is kept in the page's file system as kEditedMap
// (the page remembers it from one visit to the next), and whenever the walk
// can be played on it, it is the program's map file too: what "walk", a
// reload and "copy link" use.
#include <emscripten.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/map_editor.h"
#include "platform/host/map_files.h"
#include "platform/host/printable.h"
#include "platform/host/web/page_api.h"

extern "C" const char* page_data_dir();  // page_main.cpp: where the program's data files are

namespace {

using namespace pc::host;

constexpr char kEditedMap[] = "/edited-map";  // the editor's map, any map, even one that cannot be walked

std::optional<MapEditor> editor;
TileSheet sheet;
MapBytes written{};  // what the editor last put into the program's map file
MapTool tool = MapTool::paint;
std::vector<std::uint32_t> map_rgba(kMapPicturePixels * kMapPicturePixels);
std::vector<std::uint32_t> palette_rgba(kTileSheetWidth * kTileSheetHeight);
std::string state, refusal, walk_line;
char key_text[32], file_name[256];
std::vector<std::uint8_t> file_bytes;

const MapEditing& editing() { return page_map_editing(); }

std::vector<std::uint8_t> read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write_all(const std::string& path, const MapBytes& map) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(map.data()), std::streamsize(map.size()));
}

std::string data_path(const std::string& file) { return std::string(page_data_dir()) + "/" + file; }

// The editor's map kept, and made the program's map when it can be walked.
void keep_map() {
  write_all(kEditedMap, editor->map());
  if (!editor->fault() && editor->map() != written) {
    write_all(data_path(editing().map_file), editor->map());
    written = editor->map();
  }
}

std::optional<MapBytes> map_in(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() < std::size_t(kMapCells)) return std::nullopt;
  MapBytes map;
  std::copy_n(bytes.begin(), map.size(), map.begin());
  return map;
}

}  // namespace

extern "C" {

// Opens the editor on the map: the one edited before (on an earlier visit
// too), or the program's map file. A map file that has changed since the
// editor last wrote it (the user's own file given, the built-in files back)
// comes in as one step of the history. 0: the program has no editor.
EMSCRIPTEN_KEEPALIVE int page_editor_open() {
  if (editing().map_file.empty()) return 0;
  std::string why;
  sheet = tile_sheet_of(read_all(data_path(editing().picture_sheet)), why);
  const auto file = map_in(read_all(data_path(editing().map_file)));
  if (!editor) {
    // The map file stays as the page put it (the user's own files
    // remembered, the built-in ones) until the edited map changes.
    const auto kept = map_in(read_all(kEditedMap));
    editor.emplace(kept ? *kept : file ? *file : MapBytes{});
    written = file ? *file : MapBytes{};
    write_all(kEditedMap, editor->map());
    return 1;
  }
  if (file && *file != written) {
    editor->load(*file);
    written = *file;
  }
  keep_map();
  return 1;
}

EMSCRIPTEN_KEEPALIVE char* page_editor_key_text() { return key_text; }

// A key (its KeyboardEvent.key in page_editor_key_text) with Shift and
// Ctrl or Command: what it asks the page to do (EditorKey: 0 not the
// editor's, 1 done, 2 walk, 3 save). Ctrl+S offers the map file at once.
EMSCRIPTEN_KEEPALIVE int page_editor_key(int shift, int ctrl) {
  if (!editor) return 0;
  key_text[sizeof key_text - 1] = 0;
  const EditorKey result = editor->key(key_text, shift != 0, ctrl != 0);
  if (result == EditorKey::save)
    page_download(editing().map_file.c_str(), editor->map().data(), int(editor->map().size()));
  keep_map();
  return int(result);
}

// The pointer on the map picture at (x, y), its pixels: kind 0 down, 1
// moved while down, 2 up, with the tool chosen.
EMSCRIPTEN_KEEPALIVE void page_editor_pointer(int kind, int x, int y) {
  if (!editor) return;
  editor->pointer(kind, {x / kTilePixels, y / kTilePixels}, tool);
  keep_map();
}

// The pointer's tool (MapTool: 0 paint, 1 rectangle fill, 2 flood fill, 3
// replace all, 4 eyedropper, 5 select, 6 paste).
EMSCRIPTEN_KEEPALIVE void page_editor_tool(int chosen) {
  if (chosen >= 0 && chosen < kMapTools) tool = MapTool(chosen);
}

EMSCRIPTEN_KEEPALIVE void page_editor_tile(int tile) {
  if (editor) editor->choose_tile(tile);
}

// The tool bar's commands: 0 undo, 1 redo, 2 copy the selection (or the
// cursor's cell), 3 paste at the cursor, 4 fill the selection.
EMSCRIPTEN_KEEPALIVE void page_editor_command(int command) {
  if (!editor) return;
  static constexpr const char* kKeys[] = {"z", "y", "c", "v"};
  if (command >= 0 && command < 4) editor->key(kKeys[command], false, true);
  if (command == 4) editor->key("b", false, false);
  keep_map();
}

// The map as the editor draws it: 320 x 320, red, green, blue, alpha.
EMSCRIPTEN_KEEPALIVE const std::uint32_t* page_editor_map_picture() {
  if (editor) draw_map_editor(*editor, sheet, map_rgba);
  return map_rgba.data();
}

// The 48 tiles, 320 x 60, the chosen one outlined.
EMSCRIPTEN_KEEPALIVE const std::uint32_t* page_editor_palette_picture() {
  if (editor) draw_tile_palette(*editor, sheet, palette_rgba);
  return palette_rgba.data();
}

// What the page shows beside the pictures, a line each: "tile N", "tool N",
// "cursor C R", "undo N", "redo N", and "check LINE" (LINE empty when the
// walk can be played on the map).
EMSCRIPTEN_KEEPALIVE const char* page_editor_state() {
  state.clear();
  if (!editor) return state.c_str();
  const MapCell c = editor->cursor();
  state = "tile " + std::to_string(editor->tile()) + "\ntool " + std::to_string(int(tool)) + "\ncursor " +
          std::to_string(c.column) + " " + std::to_string(c.row) + "\nundo " + std::to_string(editor->undo_steps()) +
          "\nredo " + std::to_string(editor->redo_steps()) + "\ncheck " +
          (editor->fault() ? editor->fault()->why : std::string()) + "\n";
  return state.c_str();
}

// The 256 bytes of the map being edited.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* page_editor_bytes() { return editor ? editor->map().data() : nullptr; }

// The walk on the edited map: empty when the map is the program's map file
// and the page may start the program, or the line that says why the walk
// cannot be played on it.
EMSCRIPTEN_KEEPALIVE const char* page_editor_walk() {
  walk_line.clear();
  if (!editor) return walk_line.c_str();
  editor->end_stroke();
  keep_map();
  if (editor->fault()) walk_line = editor->fault()->why;
  return walk_line.c_str();
}

EMSCRIPTEN_KEEPALIVE char* page_editor_file_name() { return file_name; }

EMSCRIPTEN_KEEPALIVE std::uint8_t* page_editor_file_bytes(int size) {
  file_bytes.assign(std::size_t(size > 0 ? size : 0), 0);
  return file_bytes.data();
}

// A map in another form given to the page (.tmj, .csv), read as maptool
// import reads it: 1 when it is the editor's map now (one step of the
// history), 0 when refused, the line then in page_editor_refusal().
EMSCRIPTEN_KEEPALIVE int page_editor_import() {
  file_name[sizeof file_name - 1] = 0;
  refusal.clear();
  const MapImport read = import_map_file(
      file_name, std::string_view(reinterpret_cast<const char*>(file_bytes.data()), file_bytes.size()));
  file_bytes = {};
  if (!read.error.empty() || !editor) {
    refusal = printable(file_name) + ": " + (editor ? read.error : "this page has no map editor");
    return 0;
  }
  editor->load(read.map);
  keep_map();
  return 1;
}

EMSCRIPTEN_KEEPALIVE const char* page_editor_refusal() { return refusal.c_str(); }

}  // extern "C"
