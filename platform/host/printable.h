// User input (key-script words, file names, option values) as messages may
// quote it: nothing from a file or a command line reaches the terminal as a
// control character or an escape sequence, and no quote runs on for pages.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pc::host {

// The longest a quote runs, in characters as shown.
inline constexpr std::size_t kQuoteLength = 60;

// `text` with every byte outside printable ASCII (20h to 7Eh) shown as \xNN
// and a backslash as \\, cut with "…" where it would show more than
// kQuoteLength characters.
std::string printable(std::string_view text);

}  // namespace pc::host
