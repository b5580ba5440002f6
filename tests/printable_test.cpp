// Quoted input as messages show it: printable ASCII as it is (a backslash
// doubled), every other byte as \xNN, and at most 60 characters before "…".
#include "platform/host/printable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using pc::host::printable;

TEST(Printable, shows_bytes_outside_printable_ascii_as_hex_doubles_backslashes_and_cuts_long_quotes) {
  const std::string sixty(60, 'a');
  auto times = [](const std::string& s, int n) {
    std::string r;
    for (int k = 0; k < n; ++k) r += s;
    return r;
  };
  struct Case {
    std::string text, shown;
  };
  const Case cases[] = {
      {"", ""},
      {"Right", "Right"},
      {" ~!'\"", " ~!'\""},  // the ends of the printable range and quote marks as they are
      // A backslash doubled: the text \x1B and the byte 1Bh are told apart.
      {"a\\b", "a\\\\b"},
      {"\\x1B\x1b", "\\\\x1B\\x1B"},
      {std::string(58, 'a') + "\\", std::string(58, 'a') + "\\\\"},  // the doubled backslash just fits
      {std::string(59, 'a') + "\\", std::string(59, 'a') + "…"},
      {"\x1b[31mred", "\\x1B[31mred"},
      {"a\tb\r\nc", "a\\x09b\\x0D\\x0Ac"},
      {std::string("nul\0", 4), "nul\\x00"},
      {"\x1f\x7f", "\\x1F\\x7F"},
      {"f\xc3\xbc\xc3\x9f.png", "f\\xC3\\xBC\\xC3\\x9F.png"},  // UTF-8 bytes too
      {"\xff", "\\xFF"},
      {sixty, sixty},
      {sixty + "b", sixty + "…"},
      {std::string(100, 'z'), std::string(60, 'z') + "…"},
      {std::string(56, 'a') + "\x01", std::string(56, 'a') + "\\x01"},    // the escape just fits
      {std::string(57, 'a') + "\x01", std::string(57, 'a') + "…"},        // no half escape
      {std::string(30, '\x1b'), times("\\x1B", 15) + "…"},  // 60 characters as shown, not 60 bytes
  };
  for (const Case& c : cases) EXPECT_EQ(printable(c.text), c.shown) << c.shown;
}

}  // namespace
