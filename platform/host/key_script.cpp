#include "platform/host/key_script.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>

#include "platform/host/key_names.h"
#include "platform/host/output_file.h"
#include "platform/host/printable.h"

namespace pc::host {
namespace {

// The longest a script may run: 10^13 ms, about 317 years. The machine's
// clock counts 2^64 ns, 584 years; what lies beyond the limit leaves the
// program all the time it needs to end after the last command.
constexpr Nanoseconds kLongestScript = 10'000'000'000'000'000'000u;

constexpr char kTooLong[] = "the script runs longer than 10000000000000 ms";

// What a script may start with that is not part of its first line: the
// byte-order mark that some editors put before UTF-8.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

enum class Line { read, end, too_long };

// The next line of `in` into `line`, without its LF. A line longer than
// kLongestLine is not read past that point: an endless input without line
// breaks (a device, a binary file) costs no more than one line.
Line next_line(std::streambuf& in, std::string& line) {
  line.clear();
  for (bool any = false;; any = true) {
    const int c = in.sbumpc();
    if (c == std::char_traits<char>::eof()) return any ? Line::read : Line::end;
    if (c == '\n') return Line::read;
    if (line.size() == kLongestLine) return Line::too_long;
    line += char(c);
  }
}

// Whether `line` holds a CR with more than blanks after it: the line ends
// of a file written with CR alone, which make the whole file one line.
bool carriage_return_inside(std::string_view line) {
  const auto cr = line.find('\r');
  return cr != std::string_view::npos && line.find_first_not_of(" \t\r", cr) != std::string_view::npos;
}

// The whitespace-separated words of `line`, as a stream's >> reads them.
std::vector<std::string> words_of(std::string_view line) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  std::vector<std::string> words;
  for (std::size_t at = line.find_first_not_of(kSpace); at != std::string_view::npos;
       at = line.find_first_not_of(kSpace, at)) {
    const std::size_t end = std::min(line.find_first_of(kSpace, at), line.size());
    words.emplace_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

std::string too_long(int number) {
  return "line " + std::to_string(number) + ": longer than " + std::to_string(kLongestLine) +
         " bytes, the most a line of a key script holds";
}

// Milliseconds, whole or with a fraction, as nanoseconds (anything past the
// limit as one more than it); false if not a number.
bool parse_ms(const std::string& text, Nanoseconds& out) {
  double ms = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, ms);
  if (ec != std::errc() || ptr != end || !(ms >= 0)) return false;
  out = ms * 1e6 > double(kLongestScript) ? kLongestScript + 1 : Nanoseconds(std::round(ms * 1e6));
  return true;
}

// Moves the script's time on by `by`; false if that takes it past the limit.
bool advance(Nanoseconds& t, Nanoseconds by) {
  if (by > kLongestScript - t) return false;
  t += by;
  return true;
}

}  // namespace

bool recorder_header(std::string_view line) {
  if (!line.starts_with("# ")) return false;
  const std::size_t data = line.find(", --data ");
  if (data == std::string_view::npos || line.find(':', data) == std::string_view::npos) return false;
  // "# PROGRAM VERSION" before it: two words, the second a number.
  const std::vector<std::string> words = words_of(line.substr(2, data - 2));
  return words.size() == 2 && std::isdigit(static_cast<unsigned char>(words[1][0]));
}

ParsedScript parse_key_script(std::istream& in) {
  // Line by line, so that an endless input costs no more than one line.
  std::string text, line;
  std::streambuf* bytes = in.rdbuf();
  for (int number = 1; bytes; ++number) {
    const Line got = next_line(*bytes, line);
    if (got == Line::end) break;
    if (got == Line::too_long) return {{}, too_long(number)};
    text += line;
    text += '\n';
  }
  return parse_key_script(text);
}

ParsedScript parse_key_script(std::string_view text) {
  ScriptReader reader(text);
  return parse_key_script(reader);
}

ParsedScript parse_key_script(ScriptReader& reader) {
  ParsedScript parsed;
  while (const auto event = reader.next()) parsed.script.events.push_back(*event);
  parsed.error = reader.error();
  if (!parsed.error.empty()) return parsed;
  parsed.script.end = reader.end();
  parsed.script.header = reader.header();
  parsed.script.halts_from_start = reader.halts_from_start();
  return parsed;
}

ScriptReader::ScriptReader(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
ScriptReader::ScriptReader(std::string_view text, std::string name) : text_(text), name_(std::move(name)) {}

// The next line into `line`, without its LF. A line longer than
// kLongestLine is not read past that point: an endless input without line
// breaks (a device, a binary file) costs no more than one line.
ScriptReader::Line ScriptReader::next_line(std::string& line) {
  if (fd_ < 0) {
    if (text_.empty()) return Line::end;
    const std::size_t newline = text_.find('\n');
    line = text_.substr(0, newline);
    text_.remove_prefix(newline == std::string_view::npos ? text_.size() : newline + 1);
    return line.size() > kLongestLine ? Line::too_long : Line::read;
  }
  line.clear();
  for (bool any = false;; any = true) {
    if (taken_ == buffer_.size()) {
      buffer_.resize(1 << 16);
      taken_ = 0;
      ssize_t got;
      do got = ::read(fd_, buffer_.data(), buffer_.size());
      while (got < 0 && errno == EINTR);
      if (got < 0) {
        error_ = std::strerror(errno);
        read_failed_ = true;
        buffer_.clear();
        return Line::failed;
      }
      buffer_.resize(std::size_t(got));
      if (got == 0) return any ? Line::read : Line::end;
    }
    const std::size_t newline = buffer_.find('\n', taken_);
    const std::size_t until = newline == std::string::npos ? buffer_.size() : newline;
    if (line.size() + (until - taken_) > kLongestLine) return Line::too_long;
    line.append(buffer_, taken_, until - taken_);
    taken_ = newline == std::string::npos ? until : newline + 1;
    if (newline != std::string::npos) return Line::read;
  }
}

std::string ScriptReader::message(const std::string& program) const {
  if (read_failed_) return program + ": cannot read the key script " + name_ + ": " + error_ + "\n";
  return program + ": " + name_ + ": " + error_ + "\n";
}

bool ScriptReader::start() {
  if (number_ == 0) first_ready_ = read_line();
  return error_.empty();
}

bool ScriptReader::read_line() {
  if (std::exchange(first_ready_, false)) return true;
  events_.clear();
  next_event_ = 0;
  if (done_) return false;
  std::string line;
  const Line got = next_line(line);
  ++number_;
  if (got == Line::too_long) error_ = too_long(number_);
  if (got == Line::read) parse(line);
  if (got == Line::read && error_.empty()) return true;
  events_.clear();
  done_ = true;
  return false;
}

std::optional<ScriptEvent> ScriptReader::next() {
  while (next_event_ == events_.size())
    if (!read_line()) return std::nullopt;
  return events_[next_event_++];
}

// The events of one line into events_, or error_.
void ScriptReader::parse(std::string_view line) {
  const int number = number_;
  Nanoseconds& t = t_;
  std::vector<ScriptEvent>& events = events_;
  if (number == 1 && line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
  if (carriage_return_inside(line)) {
    error_ = "line " + std::to_string(number) +
             ": a carriage return inside the line: the file's lines end in CR alone; a key script's lines "
             "end in LF (or CR LF)";
    return;
  }
  if (number == 1 && line.starts_with("#")) header_ = std::string(line);
  const std::vector<std::string> w = words_of(line.substr(0, line.find('#')));
  if (w.empty()) return;
  auto fail = [&](const std::string& why) { error_ = "line " + std::to_string(number) + ": " + why; };
  const std::string& command = w[0];
  if (off_line_) return fail("the PC is off from line " + std::to_string(off_line_) + ": nothing can follow off");
  auto key_arg = [&](ScanKey& key) -> std::string {
    if (w.size() < 2) return command + " needs a key name";
    const auto k = key_by_name(w[1]);
    if (!k) return "unknown key '" + printable(w[1]) + "'";
    key = *k;
    return {};
  };
  ScanKey key;
  if (command == "down" || command == "up") {
    if (auto e = key_arg(key); !e.empty()) return fail(e);
    if (w.size() > 2) return fail(command + " takes one key");
    events.push_back({t, command == "down" ? ScriptEvent::Kind::down : ScriptEvent::Kind::up, key, {}});
  } else if (command == "press") {
    if (auto e = key_arg(key); !e.empty()) return fail(e);
    Nanoseconds hold = 20'000'000;
    if (w.size() > 3) return fail("press takes a key and a hold time");
    if (w.size() == 3 && !parse_ms(w[2], hold)) return fail("'" + printable(w[2]) + "' is not a time in milliseconds");
    events.push_back({t, ScriptEvent::Kind::down, key, {}});
    if (!advance(t, hold)) return fail(kTooLong);
    events.push_back({t, ScriptEvent::Kind::up, key, {}});
  } else if (command == "wait") {
    Nanoseconds ms = 0;
    if (w.size() != 2) return fail("wait takes a time in milliseconds");
    if (!parse_ms(w[1], ms)) return fail("'" + printable(w[1]) + "' is not a time in milliseconds");
    if (!advance(t, ms)) return fail(kTooLong);
  } else if (command == "shot" || command == "clip") {
    const bool shot = command == "shot";
    if (w.size() != 2) return fail(shot ? "shot takes one file name (.png or .raw)" : "clip takes one file name (.gif)");
    const std::string& f = w[1];
    const auto dot = f.rfind('.');
    const std::string ext = dot == std::string::npos ? "" : f.substr(dot);
    if (shot && ext != ".png" && ext != ".raw") return fail("shot writes .png or .raw files, not '" + printable(f) + "'");
    if (!shot && ext != ".gif") return fail("clip writes a .gif file, not '" + printable(f) + "'");
    if (f.size() > kLongestPath)
      return fail("the file name has " + std::to_string(f.size()) + " bytes, more than the " +
                  std::to_string(kLongestPath) + " of the longest path the system takes");
    events.push_back({t, shot ? ScriptEvent::Kind::shot : ScriptEvent::Kind::clip, {}, f});
  } else if (command == "off") {
    if (w.size() > 1) return fail("off takes nothing");
    events.push_back({t, ScriptEvent::Kind::off, {}, {}});
    off_line_ = number;
  } else if (command == "halt") {
    if (w.size() > 1) return fail("halt takes nothing");
    events.push_back({t, ScriptEvent::Kind::halt, {}, {}});
  } else if (command == "check") {
    const auto hex = [](const std::string& digits, std::uint32_t& crc) {
      const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), crc, 16);
      return digits.size() == 8 && ec == std::errc() && ptr == digits.data() + digits.size();
    };
    std::uint32_t crc = 0, frames = 0;
    if (w.size() < 2 || w.size() > 3 || !hex(w[1], crc) || (w.size() == 3 && !hex(w[2], frames)))
      return fail("check takes a CRC-32 of 8 hex digits, and a recording's second of the frames before");
    events.push_back({t, ScriptEvent::Kind::check, {}, {}, crc});
    if (w.size() == 3) events.back().frames = frames;
  } else {
    return fail("unknown command '" + printable(command) + "' (down, up, press, wait, shot, clip, off, check, halt)");
  }
  for (ScriptEvent& e : events) e.line = number;
}

}  // namespace pc::host
