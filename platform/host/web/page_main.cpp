// What the page calls (page_api.h): the program's description, a run of it
// live or from a key script, the page's input, its recording, the screen as
// bytes. The page's scripts forward the browser's events here and show what
// they are given.
//
// The program is the one whose main calls pc::host::run, as natively: in the
// page, run() only keeps the description. The browser calls main as the
// module starts, main returns at once, and the module stays for the page's
// calls, which run the program as often as the page asks.
#include <emscripten.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/capture.h"
#include "platform/host/data_file_kind.h"
#include "platform/host/frame_geometry.h"
#include "platform/host/hotkeys.h"
#include "platform/host/gif.h"
#include "platform/host/key_codes.h"
#include "platform/host/key_recorder.h"
#include "platform/host/key_script.h"
#include "platform/host/printable.h"
#include "platform/host/run.h"
#include "platform/host/session.h"
#include "platform/host/touch_pad.h"
#include "platform/host/web/page_api.h"
#include "platform/host/web/page_frontend.h"
#include "platform/machine.h"

namespace {

using namespace pc;
using namespace pc::host;

std::optional<ProgramInfo> registered;  // what the program's main handed to run()
constexpr char kDataDir[] = "data";     // in the page's own file system, filled by the page
constexpr char kRemedy[] = "give them with \"use your own files\"";

Session* live = nullptr;
std::string output;
std::vector<std::uint8_t> shot_bytes;
// The texts of page_data_files, page_touch_pad, page_key_line, page_hotkeys, page_quoted.
std::string data_files, touch_places, key_line, hotkey_lines, quoted;
std::vector<std::uint8_t> quote_bytes;  // what page_quoted quotes
// The page writes a key's KeyboardEvent.code and .key here, then calls
// page_key: keys come while the program sleeps, when ccall cannot pass strings.
char key_code[32], key_text[32];

// A file of the user's as the page hands it over (its name, its bytes), the
// data files that the files given with it took, and the line of the last one
// refused.
char file_name[256];
std::vector<std::uint8_t> file_bytes;
std::vector<std::string> files_taken;
std::string refusal;
std::size_t file_kept = 0;  // of the last file placed, the bytes the program reads

// The key script of the next run as the page hands it over, its bytes as the
// file or the link holds them. A script of any size passes through here: a
// string argument of ccall is put on the module's stack (5 MB, and four
// bytes a character), which a script of more than about 1.3 MB overruns.
std::vector<std::uint8_t> script_bytes;

// The script handed over, taken out of script_bytes.
std::string take_script() {
  std::string text(script_bytes.begin(), script_bytes.end());
  script_bytes = {};
  return text;
}

// The key events of the live run from its power-on (under their header),
// and whether the page is recording them.
KeyRecorder keys;
std::string keys_header;
std::string link_script;  // the text of page_link_script
bool recording = false;
int recordings = 0;

// The program's description; a program without one is a nameless program
// that does nothing, which the page says it cannot run.
const ProgramInfo& program() {
  static const ProgramInfo kNone{.name = ""};
  return registered ? *registered : kNone;
}

// The PC's time now, which goes on while its program is halted.
Nanoseconds pc_now() { return live ? live->pc_time() : machine().clock.now(); }

// Offers the key script of the run so far as a download: up to now, with
// `off` there unless the program ended by itself.
void download_keys(bool switched_off) {
  const std::string text = keys.text(pc_now(), switched_off);
  const std::string name = recording_name(program().name, ++recordings, ".keys");
  page_download(name.c_str(), text.data(), int(text.size()));
}

// The GIF of the run, kept from power-on as the native --record keeps it,
// in the page's own file system.
constexpr char kGifFile[] = "/session.gif";
GifRecorder gif;

// Offers the GIF, finished by then, under the name of the key script just offered.
void download_gif() {
  // The page's file system keeps new files from their own reader (its
  // umask takes every bit): this one is the page's to read.
  ::chmod(kGifFile, 0600);
  std::FILE* in = std::fopen(kGifFile, "rb");
  if (!in) return;
  std::vector<std::uint8_t> bytes;
  std::uint8_t block[65536];
  for (std::size_t n; (n = std::fread(block, 1, sizeof block, in)) > 0;) bytes.insert(bytes.end(), block, block + n);
  std::fclose(in);
  const std::string name = recording_name(program().name, recordings, ".gif");
  page_download(name.c_str(), bytes.data(), int(bytes.size()));
}

// Checks the data files and runs the program in `session`; returns the
// status as the native host's.
int run_program(Session& session) {
  output.clear();
  if (!use_data_folder(program(), kDataDir, kRemedy)) return status_code(ExitStatus::usage);
  machine().set_output([](std::string_view text) { output += text; });
  const int status = session.run();
  report_end(program(), status);
  return status;
}

}  // namespace

namespace pc::host {

// The program's main hands its description here, as it does to the native
// host, which would run it; the page keeps it for its runs.
int run(int, char**, const ProgramInfo& info) {
  page_api_link();
  registered = info;
  return 0;
}

}  // namespace pc::host

const pc::host::MapEditing& page_map_editing() { return program().editor; }

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* page_program_name() { return program().name.c_str(); }

EMSCRIPTEN_KEEPALIVE const char* page_data_dir() { return kDataDir; }

EMSCRIPTEN_KEEPALIVE const char* page_data_files() {
  data_files.clear();
  for (const std::string& name : program().data_files) data_files += name + "\n";
  return data_files.c_str();
}

// The program's keys in one line, each in a few words: "Space: the next picture · Esc: leave".
EMSCRIPTEN_KEEPALIVE const char* page_key_line() {
  key_line.clear();
  for (const KeyHelp& help : program().keys) {
    if (!key_line.empty()) key_line += " \u00b7 ";
    key_line += help.brief.empty() ? help.keys + ": " + help.meaning : help.brief;
  }
  return key_line.c_str();
}

// The hotkeys that have a row of --help, one a line, for the page's buttons:
// "COMMAND\tCODE\tALT\tCTRL\tKEYS\tBRIEF" (CODE a KeyboardEvent.code, ALT and
// CTRL 1 where the key is pressed with them).
EMSCRIPTEN_KEEPALIVE const char* page_hotkeys() {
  hotkey_lines.clear();
  for (const HotkeyRow& row : hotkey_rows(program().name))
    hotkey_lines += std::string(command_name(row.command)) + "\t" + std::string(code_for_usage(row.usage)) + "\t" +
                    (row.alt ? "1" : "0") + "\t" + (row.ctrl ? "1" : "0") + "\t" + row.help.keys + "\t" +
                    row.help.brief + "\n";
  return hotkey_lines.c_str();
}

// Where the picture goes on a stage of width x height device pixels, as in
// the window (frame_geometry.h): the letterbox at 4:3 (x, y, width, height),
// then the size of the sharp whole-number enlargement (width, height) that
// the browser smooths the rest of the way.
EMSCRIPTEN_KEEPALIVE const int* page_place(int width, int height) {
  static std::array<int, 6> placed;
  const Rect box = letterbox({width, height}, true);
  const Size sharp = upscale_size({box.width, box.height}, {});
  placed = {box.x, box.y, box.width, box.height, sharp.width, sharp.height};
  return placed.data();
}

// The number of a gamepad's standard buttons that the session reads.
EMSCRIPTEN_KEEPALIVE int page_pad_buttons() { return kPadButtons; }

EMSCRIPTEN_KEEPALIVE std::uint8_t* page_quote_bytes(int size) {
  quote_bytes.assign(std::size_t(size > 0 ? size : 0), 0);
  return quote_bytes.data();
}

// The bytes written at page_quote_bytes as the host's messages quote them (printable.h).
EMSCRIPTEN_KEEPALIVE const char* page_quoted() {
  quoted = printable(std::string_view(reinterpret_cast<const char*>(quote_bytes.data()), quote_bytes.size()));
  quote_bytes = {};
  return quoted.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* page_touch_pad() {
  touch_places.clear();
  for (const TouchButton& b : touch_pad(program())) touch_places += b.code.empty() ? "\n" : b.code + " " + b.label + "\n";
  return touch_places.c_str();
}

// The program in real time, until it ends or the page stops it; with a
// recorded session (a key script, its name for messages), that one first,
// run as fast as the page allows, and then on from where it ended.
EMSCRIPTEN_KEEPALIVE int page_run_live(const char* resume_name) {
  std::optional<KeyScript> script;
  if (const std::string resume = take_script(); !resume.empty()) {
    ParsedScript parsed = parse_key_script(resume);
    if (!parsed.error.empty()) {
      std::fprintf(stderr, "%s: %s: %s\n", program().name.c_str(), printable(resume_name).c_str(),
                   parsed.error.c_str());
      return status_code(ExitStatus::usage);
    }
    std::fputs(other_data_files(parsed.script, printable(resume_name), program(), kDataDir).c_str(), stderr);
    script = std::move(parsed.script);
  }
  PageFrontend frontend(false);
  Session session({.program = program(),
                   .frontend = &frontend,
                   .script = std::move(script),
                   .script_name = printable(resume_name ? resume_name : ""),
                   .resume = true});
  keys_header = session_header(program().name, MAPWALK_VERSION, kDataDir, program().data_files);
  keys.start({}, keys_header);  // kept in memory: download_keys offers it
  session.record_keys(&keys);
  if (const std::string error = gif.start(kGifFile); error.empty()) session.record_frames(&gif);
  else std::fprintf(stderr, "%s: record: %s\n", program().name.c_str(), error.c_str());
  live = &session;
  const int status = run_program(session);  // the recordings finished with it
  live = nullptr;
  frontend.draw();
  if (recording) {
    download_keys(machine().switched_off());
    download_gif();
  }
  recording = false;
  return status;
}

// The program driven by a key script, in virtual time, as its native --headless --keys runs it.
EMSCRIPTEN_KEEPALIVE int page_run_script(const char* url) {
  output.clear();
  ParsedScript parsed = parse_key_script(take_script());
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "%s: %s: %s\n", program().name.c_str(), printable(url).c_str(), parsed.error.c_str());
    return status_code(ExitStatus::usage);
  }
  std::fputs(other_data_files(parsed.script, printable(url), program(), kDataDir).c_str(), stderr);
  PageFrontend frontend(true);
  Session session({.program = program(),
                   .frontend = &frontend,
                   .virtual_time = true,
                   .script = std::move(parsed.script),
                   .script_name = printable(url),
                   .write_shot = [](const std::string& file, const Screen& screen) {
                     const std::vector<std::uint8_t> bytes = raw_bytes(screen);
                     page_shot(file.c_str(), bytes.data(), int(bytes.size()));
                     return std::string();
                   }});
  const int status = run_program(session);
  frontend.draw();
  return status;
}

// The key script of ?keys= could not be fetched: the line that says so.
EMSCRIPTEN_KEEPALIVE int page_script_unreadable(const char* url, const char* reason) {
  std::fprintf(stderr, "%s: cannot read the key script %s (%s)\n", program().name.c_str(), printable(url).c_str(),
               printable(reason).c_str());
  return status_code(ExitStatus::usage);
}

EMSCRIPTEN_KEEPALIVE std::uint8_t* page_script_bytes(int size) {
  script_bytes.assign(std::size_t(size > 0 ? size : 0), 0);
  return script_bytes.data();
}

// Why the key script in script_bytes, from the file named in file_name,
// cannot be played: the line that says so, or empty. The script stays for the run.
EMSCRIPTEN_KEEPALIVE const char* page_script_error() {
  file_name[sizeof file_name - 1] = 0;
  const ParsedScript parsed = parse_key_script(std::string_view(reinterpret_cast<const char*>(script_bytes.data()),
                                                                script_bytes.size()));
  refusal = parsed.error.empty() ? "" : printable(file_name) + ": " + parsed.error;
  return refusal.c_str();
}

EMSCRIPTEN_KEEPALIVE char* page_key_code() { return key_code; }

EMSCRIPTEN_KEEPALIVE char* page_key_text() { return key_text; }

// The browser's own shortcuts reach the PC as well, but are not kept from the browser.
EMSCRIPTEN_KEEPALIVE int page_key(int down, int repeat, int alt, int ctrl, int meta) {
  key_code[sizeof key_code - 1] = key_text[sizeof key_text - 1] = 0;
  const auto usage = usage_for_code(key_code);
  const Modifiers held{.alt = alt != 0, .ctrl = ctrl != 0, .meta = meta != 0};
  return live && usage && live->key(*usage, down != 0, repeat != 0, held) && !browser_keeps(*usage, held, key_text);
}

EMSCRIPTEN_KEEPALIVE char* page_file_name() { return file_name; }

EMSCRIPTEN_KEEPALIVE std::uint8_t* page_file_bytes(int size) {
  file_bytes.assign(std::size_t(size > 0 ? size : 0), 0);
  return file_bytes.data();
}

EMSCRIPTEN_KEEPALIVE double page_largest_file() { return double(kLargestUserFile); }

EMSCRIPTEN_KEEPALIVE int page_place_file(int kind, int first, double size) {
  file_name[sizeof file_name - 1] = 0;
  if (first) files_taken.clear();
  const UserFile file{
      .name = file_name, .bytes = file_bytes, .kind = UserFile::Kind(kind), .size = std::uint64_t(size > 0 ? size : 0)};
  const Placement placed = place_user_file(program(), file, files_taken);
  file_bytes = {};
  refusal = placed.refusal;
  file_kept = placed.kept;
  if (placed.data_file.empty()) return -1;
  files_taken.push_back(placed.data_file);
  const auto& names = program().data_files;
  return int(std::find(names.begin(), names.end(), placed.data_file) - names.begin());
}

EMSCRIPTEN_KEEPALIVE const char* page_refusal() { return refusal.c_str(); }

EMSCRIPTEN_KEEPALIVE double page_file_kept() { return double(file_kept); }

EMSCRIPTEN_KEEPALIVE void page_pad(int index, int buttons, double x, double y) {
  if (!live) return;
  PadState state;
  for (int b = 0; b < kPadButtons; ++b) state.buttons[b] = (buttons >> b & 1) != 0;
  state.stick_x = x;
  state.stick_y = y;
  live->pad(index, state);
}

EMSCRIPTEN_KEEPALIVE void page_pad_gone(int index) {
  if (live) live->pad_gone(index);
}

EMSCRIPTEN_KEEPALIVE void page_focus_lost() {
  if (live) live->focus_lost();
}

EMSCRIPTEN_KEEPALIVE void page_stop() {
  if (live) live->close();
}

// Recording keeps nothing new: the key events are kept from power-on (a key
// script replays from there). Stopping offers the script of the run so far.
EMSCRIPTEN_KEEPALIVE void page_record(int on) {
  if (!live) return;
  if (recording && !on) {
    // The session so far, as a replay from power-on shows it; the GIF then
    // begins again with the run played to here once more, in virtual time.
    download_keys(true);
    if (const std::string error = gif.finish(pc_now()); error.empty())
      download_gif();
    else
      std::fprintf(stderr, "%s: record: %s\n", program().name.c_str(), error.c_str());
    live->replay_from_power_on();
  }
  recording = on != 0;
}

// The live run so far as a key script for a link: its key events from
// power-on to now, with `off` there, and none of the checks a recording
// carries. A link's replay only has to arrive where the run is; the checks
// would make up most of the link, and one that failed in another version of
// the page would end the walk the link was meant to go on with.
EMSCRIPTEN_KEEPALIVE const char* page_link_script() {
  link_script = live ? key_script_text(keys_header, keys.events(), pc_now(), true, {}, keys.halts_from()) : "";
  return link_script.c_str();
}

EMSCRIPTEN_KEEPALIVE void page_call_at(double ms, int id) {
  if (live) live->call_at(Nanoseconds(ms * 1e6), [id] { page_due(id); });
}

EMSCRIPTEN_KEEPALIVE const char* page_output() { return output.c_str(); }

// The screen now in the .raw layout: video memory, then the DAC.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* page_shot_bytes() {
  shot_bytes = raw_bytes(machine().screen());
  return shot_bytes.data();
}

EMSCRIPTEN_KEEPALIVE int page_shot_size() { return int(shot_bytes.size()); }

EMSCRIPTEN_KEEPALIVE double page_clock_ms() { return double(pc_now()) / 1e6; }

}  // extern "C"
