// The tools' reading of a file they are given: the whole of it, bounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// The whole file `path`, of at most `most` bytes, read to its end whatever
// size it gives (a file of the kernel's, under /proc, says 0 bytes and holds
// more). Only a regular file is read, opened without waiting: a FIFO or a
// device could go on for ever. On failure no bytes, and the line in `why`:
// "cannot read NAME: …", where a FIFO or device is "not a file, and
// `kind` is read from a file", or "cannot take NAME: it has more than the
// `limit`" (say "16777216 bytes maptool reads").
std::vector<std::uint8_t> read_input_file(const std::string& path, std::size_t most, const std::string& kind,
                                          const std::string& limit, std::string& why);

}  // namespace tools
