/*
 * Turns a window's size, position and fullscreen state into a small text file, one setting per
 * line, and back. read_settings takes the bytes from disk, has parse_settings interpret them, and
 * notes in `found` what stood under the name. That note must be kept and passed to write_settings,
 * which writes the output of settings_text only while the name still holds the same thing.
 * Failures come back as text naming the file, and an unreadable or malformed file yields no
 * settings at all.
 */
#include "platform/host/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/host/output_file.h"
#include "platform/host/printable.h"

namespace pc::host {
namespace {

// The largest window and the farthest place on a desktop that SDL takes.
constexpr int kLargest = 16384, kFarthest = 32767;

// The words are views into `line`, so the text behind it must outlive them. A blank line gives an
// empty vector.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (true) {
    at = line.find_first_not_of(" \t", at);
    if (at == std::string_view::npos) return out;
    // The last word has no blank after it, so the npos is clamped to the line's end; the next
    // search then starts there, finds nothing and returns.
    const std::size_t end = std::min(line.find_first_of(" \t", at), line.size());
    out.push_back(line.substr(at, end - at));
    at = end;
  }
}

// The whole text must be the number: "640x" fails because parsing stops before the x. `out` may
// already be overwritten when this returns false, as with 640 against a limit of 100.
bool number(std::string_view text, int low, int high, int& out) {
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && ptr == text.data() + text.size() && out >= low && out <= high;
}

// A file as the system tells it apart: its device and inode, and the last
// change of its inode, since a file made in the place of a removed one may
// get the same inode number.
std::array<std::uint64_t, 4> identity(const struct stat& status) {
  return {std::uint64_t(status.st_dev), std::uint64_t(status.st_ino), std::uint64_t(status.st_ctim.tv_sec),
          std::uint64_t(status.st_ctim.tv_nsec)};
}

}  // namespace

ParsedSettings parse_settings(std::string_view text) {
  ParsedSettings parsed;
  WindowSettings& s = parsed.settings;
  int number_of_line = 0;
  while (!text.empty()) {
    const std::size_t eol = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, eol);
    // Skips the newline too, clamped for a last line without one: with 8 characters left and no
    // newline, eol is 8 and 8 are removed, not 9.
    text.remove_prefix(std::min(eol + 1, text.size()));
    ++number_of_line;
    // words() splits at spaces and tabs only, so a carriage return left here would make "yes\r"
    // differ from "yes".
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = line.substr(0, line.find('#'));
    const std::vector<std::string_view> w = words(line);
    if (w.empty()) continue;
    // Drops the settings already taken from earlier lines, so a caller gets everything or nothing.
    // The line number counts blank and comment lines too.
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
      // The count is tested first, so w[1] and w[2] exist when they are read.
      if (w.size() != 3 || !number(w[1], low, high, p.x) || !number(w[2], low, high, p.y))
        return fail(name + " takes two whole numbers from " + std::to_string(low) + " to " + std::to_string(high));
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

// A setting without a value gets no line, so parsing the text again leaves it unset. `program`
// must hold no newline, which would end the comment line early.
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
  // A relative or empty XDG_CONFIG_HOME is passed over for HOME: with HOME=/home/u and program
  // "game" the result is /home/u/.config/game/settings.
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
  auto damaged = [&](std::string what) {
    parsed = {};
    parsed.error = name + ": " + what;
    return parsed;
  };
  struct stat name_itself {};
  // lstat does not follow a link, so a dangling one is not mistaken for a free name; it fails at
  // the open below instead.
  if (::lstat(file.c_str(), &name_itself) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) return damaged(std::string("cannot read it: ") + std::strerror(errno));
    parsed.found.writable = true;  // nothing there: the window makes the file
    return parsed;
  }
  // Only a regular file is opened (opening a device may do something), and
  // that without waiting, should it be a FIFO by then: looked at again as
  // opened.
  struct stat target {};
  if (::stat(file.c_str(), &target) == 0 && !S_ISREG(target.st_mode)) return damaged("not a file");
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return damaged("a link to nothing");
    return damaged(std::string("cannot read it: ") + std::strerror(errno));
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat status {};
  if (::fstat(fd, &status) != 0) return damaged(std::string("cannot read it: ") + std::strerror(errno));
  if (!S_ISREG(status.st_mode)) return damaged("not a file");
  // One byte more than allowed, so that a file over the limit shows itself without being read to
  // its end.
  std::string text(kLongestSettings + 1, '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return damaged(std::string("cannot read it: ") + std::strerror(errno));
    if (n == 0) break;
    got += std::size_t(n);
  }
  text.resize(got);
  if (text.size() > kLongestSettings)
    return damaged("longer than the " + std::to_string(kLongestSettings) + " bytes a settings file holds");
  parsed = parse_settings(text);
  // damaged() takes its text by value, since it clears `parsed`, and this error with it, before
  // using the text.
  if (!parsed.error.empty()) return damaged(parsed.error);
  // Set after parsing, which replaces `parsed` whole. The identity comes from the opened
  // descriptor, so it belongs to the file whose bytes were read.
  parsed.found = {.writable = true, .existed = true, .file = identity(status)};
  return parsed;
}

std::string write_settings(const std::filesystem::path& file, const WindowSettings& settings,
                           const std::string& program, const SettingsFound& found) {
  if (!found.writable) return {};  // said when it was read
  const std::string name = printable(file.string());
  // The name still holds what was read: the same file, or still nothing at
  // all (not even a link).
  struct stat now {};
  if (found.existed) {
    // stat follows links, as the open did. The inode's change time is part of the identity, so an
    // edit in place or a chmod also counts as another file.
    if (::stat(file.c_str(), &now) != 0 || !S_ISREG(now.st_mode) || identity(now) != found.file)
      return name + ": another file since the window opened; left as it is";
  } else if (::lstat(file.c_str(), &now) == 0 || (errno != ENOENT && errno != ENOTDIR)) {
    return name + ": made by something else since the window opened; left as it is";
  }
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return name + ": cannot write: " + ec.message();
  const std::string text = settings_text(settings, program);
  return write_file_atomically(file, [&](std::FILE* out) { return std::fwrite(text.data(), 1, text.size(), out) == text.size(); });
}

}  // namespace pc::host
