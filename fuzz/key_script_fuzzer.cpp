// Key scripts of arbitrary bytes. The parser either names the bad line, by a
// number that exists, or gives events in the order of the clock, each one
// that it may carry out and on a line that exists, an off only as the last,
// at the script's end; a stream and the same bytes as text read alike.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/host/key_script.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "key_script_fuzzer: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::istringstream in(text);
  const pc::host::ParsedScript parsed = pc::host::parse_key_script(in);
  const pc::host::ParsedScript as_text = pc::host::parse_key_script(std::string_view(text));
  check(as_text.error == parsed.error && as_text.script.events.size() == parsed.script.events.size() &&
            as_text.script.end == parsed.script.end,
        "the stream and the text read differently");

  std::size_t lines = 0;
  for (char c : text) lines += c == '\n';
  if (!text.empty() && text.back() != '\n') ++lines;

  if (!parsed.error.empty()) {
    check(parsed.error.rfind("line ", 0) == 0, "an error that does not start with its line");
    const std::size_t colon = parsed.error.find(": ");
    check(colon != std::string::npos && colon > 5, "an error without a line number");
    const std::string number = parsed.error.substr(5, colon - 5);
    check(number.find_first_not_of("0123456789") == std::string::npos, "a line number that is not a number");
    const unsigned long n = std::strtoul(number.c_str(), nullptr, 10);
    check(n >= 1 && n <= lines, "an error on a line that the script does not have");
    return 0;
  }

  pc::Nanoseconds previous = 0;
  for (const pc::host::ScriptEvent& e : parsed.script.events) {
    check(e.at >= previous, "events out of the clock's order");
    check(e.at <= parsed.script.end, "an event after the script's end");
    previous = e.at;
    check(e.line >= 1 && std::size_t(e.line) <= lines, "an event on a line that the script does not have");
    if (e.kind == pc::host::ScriptEvent::Kind::off) {
      check(&e == &parsed.script.events.back(), "an event after off");
      check(e.at == parsed.script.end, "a script that goes on after off");
    } else if (e.kind == pc::host::ScriptEvent::Kind::shot) {
      check(e.file.size() >= 4, "a shot without a file name");
      const std::string ext = e.file.substr(e.file.size() - 4);
      check(ext == ".png" || ext == ".raw", "a shot to a file that is neither .png nor .raw");
    } else if (e.kind == pc::host::ScriptEvent::Kind::clip) {
      check(e.file.size() >= 4 && e.file.substr(e.file.size() - 4) == ".gif", "a clip to a file that is no .gif");
    } else if (e.kind != pc::host::ScriptEvent::Kind::check && e.kind != pc::host::ScriptEvent::Kind::halt) {
      check(e.key.make != 0 && e.key.make < 0x80, "a key that is no make code");
    }
  }
  return 0;
}
