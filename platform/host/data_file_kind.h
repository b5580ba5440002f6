// Files of the user's in place of a program's data files (the page's "use
// your own files" and its drop): which data file each one replaces is told
// by what it holds, as the program's data forms describe it (a map whose
// bytes are tiles the program can draw, a picture sheet with a PCX header
// where the program reads one), and a file that is none of them is refused
// with one line that says what it is instead; one that has a form but that
// the form's check refuses (a map the walk cannot be played on) with the
// check's line.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/program_info.h"

namespace pc::host {

// No data file of a program's is anywhere near this large (mapwalk's map
// has 256 bytes, its sheet 28 KB): a file beyond it is refused unread.
inline constexpr std::uint64_t kLargestUserFile = 16 << 20;

// A file of the user's as the host got it.
struct UserFile {
  enum class Kind : std::uint8_t { file, folder, unreadable };
  std::string_view name;
  std::span<const std::uint8_t> bytes{};  // all of them, for a file
  Kind kind = Kind::file;
  std::uint64_t size = 0;  // a file's size where it was not read: over kLargestUserFile
};

struct Placement {
  std::string data_file{};  // the data file it replaces; empty when it is refused
  std::string refusal{};    // then the line that says why, starting with the file's name
  std::size_t kept = 0;     // of a file placed, the bytes the program reads: its first `kept`
};

// Where `file` goes among the program's data files: to those whose form its
// bytes have (and to a data file without a form only under that file's
// name, in any case). Of several, the one of its name, else the first that
// `taken` (the data files given by the same drop before it) does not hold,
// else the first.
Placement place_user_file(const ProgramInfo& program, const UserFile& file, const std::vector<std::string>& taken = {});

}  // namespace pc::host
