/*
 * Builds the quote byte by byte, each byte giving a piece of one, two or four characters that is
 * added whole or not at all.
 */
#include "platform/host/printable.h"

namespace pc::host {

std::string printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, because a negative char would index outside kHex; byte E9h gives \xE9.
    const auto byte = static_cast<unsigned char>(text[i]);
    const char escaped[] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
    const char backslash[] = {'\\', '\\'};  // so that a backslash of the text is told from an escape
    const std::string_view piece = byte < 0x20 || byte > 0x7E ? std::string_view(escaped, 4)
                                   : byte == '\\'              ? std::string_view(backslash, 2)
                                                               : text.substr(i, 1);
    // An escape is never cut in two: after 58 characters a four-character piece would make 62, so
    // the 58 are returned with the ellipsis, while exactly 60 still fit.
    if (shown.size() + piece.size() > kQuoteLength) return shown + "…";
    shown += piece;
  }
  return shown;
}

}  // namespace pc::host
