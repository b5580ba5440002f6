// pcxtool: PCX pictures for the library, looked at with the library's own
// reader on the emulated PC.
//
// Each verb is a function from the words after its name to the process
// status; main picks it from one table in pcxtool.cpp. To add a verb, declare
// its function here and give it one line in that table.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pcxtool {

using Args = std::vector<std::string>;

// Process statuses.
inline constexpr int kOk = 0;
inline constexpr int kFailed = 1;    // a file that cannot be read or written
inline constexpr int kBadUsage = 2;  // a bad command line
inline constexpr int kRefused = 3;   // a picture the library does not show as the file means it

// The verbs.
int info(const Args& args);
int decode(const Args& args);
int encode(const Args& args);  // pcxtool_encode.cpp
int sheet(const Args& args);   // pcxtool_encode.cpp

// A verb's command line: the positional words and the options given.
struct CommandLine {
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;  // "--at" -> "13167"; a flag maps to ""
  bool has(const std::string& name) const { return options.count(name) != 0; }
};
struct OptionRule {
  std::string name;  // "--at", "-o"
  bool takes_value = true;
};
// Splits args by the verb's options; empty error when all is well.
struct ParsedCommandLine {
  CommandLine line;
  std::string error;
};
ParsedCommandLine parse_command_line(const Args& args, const std::vector<OptionRule>& rules);

// The furthest a picture may lie in a file that the reader reads (--at of
// info and decode): the emulated DOS's file offsets are 32-bit, signed.
inline constexpr std::int32_t kFurthestOffset = 0x7FFFFFFF;
// The furthest sheet puts its second picture, and the largest picture it
// takes: 16 MiB. A sheet is made in memory; nothing a DOS program of the
// time read lay further than that.
inline constexpr std::int32_t kFurthestSheetOffset = 16 * 1024 * 1024;

// A byte offset: decimal or 0x hexadecimal, 0 to `furthest`.
std::optional<std::int32_t> parse_offset(std::string_view text, std::int32_t furthest = kFurthestOffset);
// The message for an --at that parse_offset refused: "--at TEXT: not a byte
// offset from 0 to FURTHEST (decimal, or hexadecimal after 0x)".
std::string bad_offset(std::string_view text, std::int32_t furthest);

// Why `path` cannot be an input: empty if it is a regular file or is not
// there at all (the reader then says so itself); else "cannot read NAME: it
// is not a file (...)": a device, a FIFO or a socket could go on for ever,
// and a picture is read from a file. `shown` is the name for the message.
std::string not_a_file(const std::filesystem::path& path, const std::string& shown);

// What the program did on the emulated PC.
struct ProgramRun {
  bool exited = false;  // it called exit()
  int status = 0;       // the exit status (255 for exit(-1))
  std::string output;   // what it printed
};
// Boots the emulated PC with the host's current directory as the program's,
// runs body as the program would, and returns how it ended. The machine is
// left as the program left it, for the caller to read its memory.
ProgramRun run_program(const std::function<void()>& body);

// Why a picture could not be opened: the name the reader tried (with the
// default extension added to a name without a '.') and what is wrong with it,
// for messages after the reader gave up.
std::string why_unreadable(const std::string& name, std::int32_t offset);

// One line on standard error: "pcxtool: what". Returns status.
int fail(int status, const std::string& what);

}  // namespace pcxtool
