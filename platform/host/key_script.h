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
//   check CRC [RUN]  what the screen shows at this moment (the first frame at
//                    or after it): CRC-32 of video memory and the DAC, as 8
//                    hex digits; and RUN, of every frame shown since the
//                    check before (FramesCrc), 8 hex digits more; --record-keys
//                    writes both about once a second and at the end, and a
//                    replay stops where one differs
//   halt             from here on a program that has done nothing but poll
//                    for a second halts until its next interrupt, as in a
//                    live session, whose recording begins with it. A script
//                    that no recorder wrote (its first line is not a
//                    recorder's header) halts so from its start; a recording
//                    without it runs as it was recorded: polling on
//
// Commands take effect one after the other on the machine's clock, from its
// power-on: press and wait take their time, the others none, up to 10^13 ms in
// all; times are taken to the nanosecond, finer fractions rounded to the
// nearest. '#' starts a comment.
//
// Lines end in LF or CR LF and hold at most kLongestLine bytes; a UTF-8
// byte-order mark before the first line is skipped. A file whose lines end in
// CR alone is refused as such, at its first line.
//
// A script is read as it is played (ScriptReader): a pipe, a device or an
// endless file costs no more memory than the lines read ahead, and a bad line
// or a read error is told when it is read.
#pragma once

#include <cstdint>
#include <cstddef>
#include <istream>
#include <optional>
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
  std::optional<std::uint32_t> frames{};  // for check: the frames since the check before
  int line = 0;            // where the command stands in the script
};

struct KeyScript {
  std::vector<ScriptEvent> events;
  Nanoseconds end = 0;  // the time after the last command (of off, if there is one)
  std::string header;   // the first line, if it is a comment (a recording's session header)
  bool halts_from_start = false;  // no recorder wrote it: it halts from power-on (see halt)
};

// Whether `first_line` is the header a key recorder writes (session_header):
// "# PROGRAM VERSION, --data DIR: ...", VERSION a number.
bool recorder_header(std::string_view first_line);

// A key script read a line at a time from a file descriptor or a text.
class ScriptReader {
 public:
  // Reads `fd` (not closed here); `name` is how messages name the script.
  ScriptReader(int fd, std::string name);
  explicit ScriptReader(std::string_view text, std::string name = {});

  // Reads the first line ahead, for its header; false if it is bad or
  // cannot be read (error()). The next read_line() gives it.
  bool start();
  // Reads the next line: false at the end, at a bad line or a read error
  // (error() says which); else its events are events().
  bool read_line();
  const std::vector<ScriptEvent>& events() const { return events_; }
  // The script's time after the line read last: no event that follows is earlier.
  Nanoseconds time() const { return t_; }
  // The next event of the script, reading lines as needed; none at the end,
  // or at a bad line or a read error.
  std::optional<ScriptEvent> next();
  // "line N: why" for a bad line, the system's reason for a read error.
  const std::string& error() const { return error_; }
  bool read_failed() const { return read_failed_; }
  // What went wrong, as a message of `program` says it.
  std::string message(const std::string& program) const;
  bool done() const { return done_; }
  // Once done without error: the time after the last command.
  Nanoseconds end() const { return t_; }
  // Known once the first event has been asked for.
  const std::string& header() const { return header_; }
  bool halts_from_start() const { return number_ > 0 && !recorder_header(header_); }
  const std::string& name() const { return name_; }

 private:
  enum class Line { read, end, too_long, failed };
  Line next_line(std::string& line);
  void parse(std::string_view line);

  int fd_ = -1;
  std::string_view text_;
  std::string buffer_;  // the bytes read from fd_ and not taken yet
  std::size_t taken_ = 0;
  std::string name_, header_, error_;
  std::vector<ScriptEvent> events_;  // of the line read last
  std::size_t next_event_ = 0;       // the next of them that next() gives
  Nanoseconds t_ = 0;
  int number_ = 0;    // of the line read last
  int off_line_ = 0;  // the line of off, once there is one
  bool done_ = false;
  bool read_failed_ = false;
  bool first_ready_ = false;  // start() read the first line, not given yet
};

struct ParsedScript {
  KeyScript script;
  std::string error;  // "line N: ..." when a line is bad
};

// The script in `text`; the page and the tests parse it so, without streams.
ParsedScript parse_key_script(std::string_view text);
// The script read from `in` to its end.
ParsedScript parse_key_script(std::istream& in);
// The script read from `reader` to its end.
ParsedScript parse_key_script(ScriptReader& reader);

}  // namespace pc::host
