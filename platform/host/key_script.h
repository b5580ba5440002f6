// Key scripts: what the headless runner does to the keyboard, and when.
//
//   down KEY         the key goes down
//   up KEY           the key comes up
//   press KEY [MS]   down, held MS milliseconds (default 20), up
//   wait MS          nothing for MS milliseconds
//   shot FILE        the screen to FILE: .png as shown through the DAC, .raw as
//                    64 000 bytes of video memory and 768 bytes of DAC (6-bit)
//   clip FILE        the last 10 seconds of the screen up to now to FILE, a GIF
//                    of the frames --record writes for them
//   off              the PC is switched off, as closing the window does: the
//                    run ends there with status 0; no command follows it
//   check CRC        what the screen shows at this moment (the first frame at
//                    or after it): CRC-32 of video memory and the DAC, as 8
//                    hex digits; --record-keys writes one about once a second
//                    and at the end, and a replay stops where one differs
//   halt             from here on a program that has done nothing but poll
//                    for a second halts until its next interrupt, as in a
//                    live session, whose recording begins with it (scripts
//                    without it run as they were recorded: polling on)
//
// Commands take effect one after the other on the machine's clock, from its
// power-on: press and wait take their time, the others none, up to 10^13 ms in
// all. '#' starts a comment.
//
// Lines end in LF or CR LF and hold at most kLongestLine bytes; a UTF-8
// byte-order mark before the first line is skipped. A file whose lines end in
// CR alone is refused as such, at its first line.
#pragma once

#include <cstdint>
#include <cstddef>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/keyboard.h"

namespace pc::host {

// The longest line of a key script, in bytes: reading stops there.
inline constexpr std::size_t kLongestLine = 65536;

struct ScriptEvent {
  enum class Kind { down, up, shot, clip, off, check, halt };
  Nanoseconds at = 0;
  Kind kind = Kind::down;
  ScanKey key;
  std::string file;        // for shot and clip
  std::uint32_t crc = 0;   // for check
  int line = 0;            // where the command stands in the script
};

struct KeyScript {
  std::vector<ScriptEvent> events;
  Nanoseconds end = 0;  // the time after the last command (of off, if there is one)
  std::string header;   // the first line, if it is a comment (a recording's session header)
};

struct ParsedScript {
  KeyScript script;
  std::string error;  // "line N: ..." when a line is bad
};

// The script in `text`; the page and the tests parse it so, without streams.
ParsedScript parse_key_script(std::string_view text);
// The script read from `in` to its end.
ParsedScript parse_key_script(std::istream& in);

}  // namespace pc::host
