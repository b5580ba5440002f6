/*
 * Turns window settings into text and back, and carries that text to and from a file. Reading goes
 * through a bounded buffer to a line parser, which splits each line into words and checks numbers
 * against a range; one bad line discards everything parsed before it. Writing formats the settings
 * and hands the bytes to the atomic file writer. Failures come back as text in the result, with
 * file names and unknown setting names passed through printable() first.
 */
#include "platform/host/settings.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/host/output_file.h"
#include "platform/host/printable.h"

namespace pc::host {
namespace {

// The largest window and the farthest place on a desktop that SDL takes.
constexpr int kLargest = 16384, kFarthest = 32767;

std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (true) {
    at = line.find_first_not_of(" \t", at);
    if (at == std::string_view::npos) return out;
    // With no blank after the last word the search gives npos, which min() turns into the end of
    // the line.
    const std::size_t end = std::min(line.find_first_of(" \t", at), line.size());
    out.push_back(line.substr(at, end - at));
    at = end;
  }
}

// The whole word must be the number: "40x" fails because parsing stops before its end. `out` may
// already be changed when the range check fails, so callers use it only on true.
bool number(std::string_view text, int low, int high, int& out) {
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && ptr == text.data() + text.size() && out >= low && out <= high;
}

}  // namespace

ParsedSettings parse_settings(std::string_view text) {
  ParsedSettings parsed;
  WindowSettings& s = parsed.settings;
  int number_of_line = 0;
  while (!text.empty()) {
    const std::size_t eol = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, eol);
    // A last line without a newline has eol equal to the size; the clamp keeps remove_prefix
    // within the text and ends the loop.
    text.remove_prefix(std::min(eol + 1, text.size()));
    ++number_of_line;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Without a '#', find() gives npos and substr() keeps the whole line.
    line = line.substr(0, line.find('#'));
    const std::vector<std::string_view> w = words(line);
    if (w.empty()) continue;
    // Resetting `parsed` also empties `s`, which refers into it, so no setting from an earlier
    // line survives an error.
    auto fail = [&](const std::string& what) {
      parsed = {};
      parsed.error = "line " + std::to_string(number_of_line) + ": " + what;
      return parsed;
    };
    const std::string name(w[0]);
    if (name == "size" || name == "position") {
      const bool size = name == "size";
      std::optional<WindowSettings::Pair>& pair = size ? s.size : s.position;
      if (pair) return fail(name + " is given twice");
      const int low = size ? 1 : -kFarthest, high = size ? kLargest : kFarthest;
      WindowSettings::Pair p;
      if (w.size() != 3 || !number(w[1], low, high, p.x) || !number(w[2], low, high, p.y))
        return fail(name + " takes two whole numbers from " + std::to_string(low) + " to " + std::to_string(high));
      // Stored only once both numbers pass; a filled optional is also what marks a second line of
      // the same name as a repeat.
      pair = p;
    } else if (name == "fullscreen") {
      if (s.fullscreen) return fail("fullscreen is given twice");
      if (w.size() != 2 || (w[1] != "yes" && w[1] != "no")) return fail("fullscreen takes yes or no");
      s.fullscreen = w[1] == "yes";
    } else {
      return fail("unknown setting '" + printable(name) + "' (size, position, fullscreen)");
    }
  }
  return parsed;
}

std::string settings_text(const WindowSettings& s, const std::string& program) {
  std::string text = "# " + program + "'s window, as it was when it last closed\n";
  if (s.size) text += "size " + std::to_string(s.size->x) + " " + std::to_string(s.size->y) + "\n";
  if (s.position) text += "position " + std::to_string(s.position->x) + " " + std::to_string(s.position->y) + "\n";
  if (s.fullscreen) text += std::string("fullscreen ") + (*s.fullscreen ? "yes" : "no") + "\n";
  return text;
}

std::filesystem::path settings_file(const std::string& program) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::filesystem::path base;
  if (config && std::filesystem::path(config).is_absolute()) {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return {};
    base = std::filesystem::path(home) / ".config";
  }
  return base / program / "settings";
}

ParsedSettings read_settings(const std::filesystem::path& file) {
  ParsedSettings parsed;
  const std::string name = printable(file.string());
  std::error_code ec;
  const auto status = std::filesystem::status(file, ec);
  if (status.type() == std::filesystem::file_type::not_found) return parsed;
  if (status.type() != std::filesystem::file_type::regular) {
    parsed.error = name + ": not a file";
    return parsed;
  }
  std::ifstream in(file, std::ios::binary);
  // One byte more than the limit, so a file that is too long shows itself without being read
  // whole.
  std::string text(kLongestSettings + 1, '\0');
  in.read(text.data(), std::streamsize(text.size()));
  // A file shorter than the buffer sets both eof and fail, which is the normal case; only a
  // failure without eof is an error.
  if (in.bad() || (!in && !in.eof())) {
    parsed.error = name + ": cannot read it";
    return parsed;
  }
  text.resize(std::size_t(in.gcount()));
  if (text.size() > kLongestSettings) {
    parsed.error = name + ": longer than the " + std::to_string(kLongestSettings) + " bytes a settings file holds";
    return parsed;
  }
  parsed = parse_settings(text);
  if (!parsed.error.empty()) parsed.error = name + ": " + parsed.error;
  return parsed;
}

std::string write_settings(const std::filesystem::path& file, const WindowSettings& settings,
                           const std::string& program) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return printable(file.string()) + ": cannot write: " + ec.message();
  const std::string text = settings_text(settings, program);
  // A short fwrite makes the callback return false, which tells the writer that the contents are
  // incomplete.
  return write_file_atomically(file, [&](std::FILE* out) { return std::fwrite(text.data(), 1, text.size(), out) == text.size(); });
}

}  // namespace pc::host
