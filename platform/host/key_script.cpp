#include "platform/host/key_script.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

#include "platform/host/key_names.h"
#include "platform/host/printable.h"

namespace pc::host {
namespace {

// The longest a script may run: 10^13 ms, about 317 years. The machine's
// clock counts 2^64 ns, 584 years; what lies beyond the limit leaves the
// program all the time it needs to end after the last command.
constexpr Nanoseconds kLongestScript = 10'000'000'000'000'000'000u;

constexpr char kTooLong[] = "the script runs longer than 10000000000000 ms";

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

}  // namespace

ParsedScript parse_key_script(std::istream& in) {
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return parse_key_script(text);
}

ParsedScript parse_key_script(std::string_view text) {
  ParsedScript parsed;
  KeyScript& s = parsed.script;
  Nanoseconds t = 0;
  int off_line = 0;  // the line of off, once there is one
  for (int number = 1; !text.empty(); ++number) {
    const std::size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    line = line.substr(0, line.find('#'));
    const std::vector<std::string> w = words_of(line);
    if (w.empty()) continue;
    auto fail = [&](const std::string& why) {
      parsed.error = "line " + std::to_string(number) + ": " + why;
      return parsed;
    };
    const std::string& command = w[0];
    if (off_line) return fail("the PC is off from line " + std::to_string(off_line) + ": nothing can follow off");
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
      s.events.push_back({t, command == "down" ? ScriptEvent::Kind::down : ScriptEvent::Kind::up, key, {}});
    } else if (command == "press") {
      if (auto e = key_arg(key); !e.empty()) return fail(e);
      Nanoseconds hold = 20'000'000;
      if (w.size() > 3) return fail("press takes a key and a hold time");
      if (w.size() == 3 && !parse_ms(w[2], hold)) return fail("'" + printable(w[2]) + "' is not a time in milliseconds");
      s.events.push_back({t, ScriptEvent::Kind::down, key, {}});
      if (!advance(t, hold)) return fail(kTooLong);
      s.events.push_back({t, ScriptEvent::Kind::up, key, {}});
    } else if (command == "wait") {
      Nanoseconds ms = 0;
      if (w.size() != 2) return fail("wait takes a time in milliseconds");
      if (!parse_ms(w[1], ms)) return fail("'" + printable(w[1]) + "' is not a time in milliseconds");
      if (!advance(t, ms)) return fail(kTooLong);
    } else if (command == "shot") {
      if (w.size() != 2) return fail("shot takes one file name (.png or .raw)");
      const std::string& f = w[1];
      const auto dot = f.rfind('.');
      const std::string ext = dot == std::string::npos ? "" : f.substr(dot);
      if (ext != ".png" && ext != ".raw") return fail("shot writes .png or .raw files, not '" + printable(f) + "'");
      s.events.push_back({t, ScriptEvent::Kind::shot, {}, f});
    } else if (command == "off") {
      if (w.size() > 1) return fail("off takes nothing");
      s.events.push_back({t, ScriptEvent::Kind::off, {}, {}});
      off_line = number;
    } else {
      return fail("unknown command '" + printable(command) + "' (down, up, press, wait, shot, off)");
    }
  }
  s.end = t;
  return parsed;
}

}  // namespace pc::host
