/*
 * Reads one regular file into memory up to a limit: it opens the path, asks the open descriptor
 * for its type, then reads to the end or the limit. A caller tells success by `why` being empty,
 * since an empty file also gives no bytes.
 */
#include "tools/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/printable.h"

namespace tools {

std::vector<std::uint8_t> read_input_file(const std::string& path, std::size_t most, const std::string& kind,
                                          const std::string& limit, std::string& why) {
  const std::string shown = pc::host::printable(path);
  why.clear();
  // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before fstat could tell
  // what it is.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat status {};
  if (fd < 0 || ::fstat(fd, &status) != 0) {
    why = "cannot read " + shown + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return {};
  }
  std::vector<std::uint8_t> bytes;
  if (S_ISDIR(status.st_mode)) {
    why = "cannot read " + shown + ": it is a directory";
  } else if (!S_ISREG(status.st_mode)) {
    why = "cannot read " + shown + ": it is not a file, and " + kind + " is read from a file";
  } else {
    bytes.resize(most + 1);  // one more: a file larger than `most` is told from one of `most` bytes
    std::size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      // A signal came before any byte was read, so the read is tried again.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) why = "cannot read " + shown + ": " + std::strerror(errno);
      if (n <= 0) break;
      got += std::size_t(n);
    }
    bytes.resize(got);
    if (why.empty() && got > most) why = "cannot take " + shown + ": it has more than the " + limit;
  }
  ::close(fd);
  // Bytes got before an error are dropped.
  return why.empty() ? bytes : std::vector<std::uint8_t>{};
}

}  // namespace tools
