/*
 * Carries out DOS names, streams and handles on host files. A stream's bytes go by two paths:
 * fgetc takes them inline up to quiet while their charges wait, and next_byte refills the buffer
 * and measures out the next quiet run. The clock calls settle back when it needs the exact time,
 * so deferred charges have to be made before any other method moves next. DosFiles owns the open
 * streams and the handle table.
 */
#include "platform/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace pc {
namespace {

namespace fs = std::filesystem;

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool same_ignoring_case(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

// The entry of `dir` that `part` names: itself if it exists, else the first
// (in byte order) that equals it ignoring case, else `part` as it is.
fs::path entry_named(const fs::path& dir, const fs::path& part) {
  std::error_code ec;
  if (part.empty() || part == "." || part == ".." || fs::exists(fs::symlink_status(dir / part, ec))) return part;
  const std::string wanted = part.string();
  std::string found;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (same_ignoring_case(name, wanted) && (found.empty() || name < found)) found = name;
  }
  return found.empty() ? part : fs::path(found);
}

}  // namespace

// Matches one part at a time, each in the folder found so far. If /g holds only a folder named
// data, DATA\MAP.DAT in /g becomes /g/data/MAP.DAT.
std::filesystem::path find_dos_name(const std::filesystem::path& current, const char* dos_name) {
  std::string name(dos_name);
  for (char& c : name)
    if (c == '\\') c = '/';
  const fs::path given(name);
  fs::path path = given.is_absolute() ? given.root_path() : current;
  for (const fs::path& part : given.relative_path()) path /= entry_named(path, part);
  return path;
}

Stream::Stream(int descriptor, Clock& clock)
    : descriptor_(descriptor), clock_(clock), buffer_(new std::uint8_t[kBufferSize]) {
  next = quiet = end_ = charged_to_ = buffer_.get();
}

Stream::~Stream() {
  // The clock keeps a pointer to the deferring stream and must let go of it before the stream is
  // gone.
  if (clock_.deferring(this)) clock_.settle();
  if (descriptor_ >= 0) ::close(descriptor_);
}

int Stream::close() {
  if (clock_.deferring(this)) clock_.settle();
  const int result = ::close(descriptor_);
  // Keeps the destructor from closing the same descriptor again.
  descriptor_ = -1;
  return result == 0 ? 0 : EOF;
}

// Charges for the bytes taken since the deferral began: 10 of them cost 2000 ns. Pulling quiet
// back to next sends the next fgetc to the slow path, and moving charged_to_ up keeps a byte from
// being charged twice.
Nanoseconds Stream::settle() {
  const Nanoseconds charges = Nanoseconds(next - charged_to_) * cost::kFileByte;
  charged_to_ = quiet = next;
  return charges;
}

void Stream::quiet_until_due() {
  const Nanoseconds now = clock_.now(), due = clock_.due();
  // The 1 taken off keeps the run strictly short of the service point: with 1000 ns left, 999 /
  // 200 allows 4 bytes, and the fifth, which lands on it, goes through tick.
  const std::size_t short_of_due = due > now ? std::size_t((due - now - 1) / cost::kFileByte) : 0;
  quiet = next + std::min(short_of_due, std::size_t(end_ - next));
  if (quiet > next) {
    charged_to_ = next;
    clock_.defer(this);
  }
}

bool Stream::refill() {
  ssize_t got;
  do got = ::read(descriptor_, buffer_.get(), kBufferSize);
  while (got < 0 && errno == EINTR);
  // End of file and an error look the same to the caller, and both leave the stream's places as
  // they were.
  if (got <= 0) return false;
  next = quiet = charged_to_ = buffer_.get();
  end_ = next + got;
  if (end_at_ >= 0) end_at_ += long(got);
  return true;
}

int Stream::next_byte() {
  if (next == end_ && !refill()) return EOF;
  const int byte = *next++;
  // Comes after the byte is taken: fgetc_slow has already charged for it, and a deferral begun
  // earlier would charge it again.
  quiet_until_due();
  return byte;
}

std::size_t Stream::read(void* to, std::size_t count) {
  clock_.settle();
  auto* out = static_cast<std::uint8_t*>(to);
  std::size_t done = 0;
  while (done < count) {
    if (next == end_) {
      if (count - done >= kBufferSize) {  // a large read goes straight to the caller
        const ssize_t got = ::read(descriptor_, out + done, std::min<std::size_t>(count - done, 1u << 30));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += std::size_t(got);
        if (end_at_ >= 0) end_at_ += long(got);
        continue;
      }
      if (!refill()) break;
    }
    const std::size_t n = std::min(count - done, std::size_t(end_ - next));
    std::memcpy(out + done, next, n);
    next += n;
    done += n;
  }
  // fread has charged for these bytes, so they are marked as paid, and the next fgetc takes the
  // slow path, which can start a new deferral.
  charged_to_ = quiet = next;
  return done;
}

void Stream::drop_buffer() {
  clock_.settle();
  // The host file is ahead of the stream by the unread bytes: with 100 buffered and 30 taken it
  // goes back 70, so that a write lands where the stream stands.
  if (end_ > next) end_at_ = long(::lseek(descriptor_, -(end_ - next), SEEK_CUR));
  next = quiet = end_ = charged_to_ = buffer_.get();
}

std::size_t Stream::write(const void* from, std::size_t count) {
  drop_buffer();
  const auto* in = static_cast<const std::uint8_t*>(from);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t put = ::write(descriptor_, in + done, count - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += std::size_t(put);
  }
  end_at_ = -1;  // an appending stream writes at the end, wherever it was
  return done;
}

int Stream::seek(long offset, int origin) {
  clock_.settle();
  // A place within the bytes buffered (the start of a stream just opened,
  // say) needs no call of the system.
  const long buffered = long(end_ - buffer_.get());
  if (end_at_ >= 0 && origin != SEEK_END) {
    const long at = origin == SEEK_CUR ? end_at_ - long(end_ - next) + offset : offset;
    if (at >= end_at_ - buffered && at <= end_at_) {
      // With end_at_ at 1000 and 300 bytes unread the stream is at 700; SEEK_CUR by -100 asks for
      // 600, which is 400 bytes before end_.
      next = quiet = charged_to_ = end_ - (end_at_ - at);
      return 0;
    }
  }
  if (origin == SEEK_CUR) offset -= long(end_ - next);
  drop_buffer();
  end_at_ = long(::lseek(descriptor_, offset, origin));
  return end_at_ < 0 ? -1 : 0;
}

long Stream::tell() const {
  const off_t at = ::lseek(descriptor_, 0, SEEK_CUR);
  return at < 0 ? -1 : long(at - (end_ - next));
}

dos::FILE* DosFiles::open_stream(const char* name, const char* mode) {
  int flags;
  switch (mode[0]) {
    case 'r': flags = O_RDONLY; break;
    case 'w': flags = O_WRONLY | O_CREAT | O_TRUNC; break;
    case 'a': flags = O_WRONLY | O_CREAT | O_APPEND; break;
    default: return nullptr;
  }
  // Replaces the access mode alone, so w+ still creates and truncates, and a+ still appends.
  if (std::strchr(mode, '+')) flags = (flags & ~O_ACCMODE) | O_RDWR;
  flags |= O_CLOEXEC;
  // A file of exactly the name given opens at once; only a name that finds
  // none is looked up part by part, whatever its case.
  std::string exact(name);
  std::replace(exact.begin(), exact.end(), '\\', '/');
  int fd = -1;
  if (!exact.empty() && exact.back() != '/') {
    const fs::path given = exact[0] == '/' ? fs::path(exact) : current_ / exact;
    fd = ::open(given.c_str(), flags & ~O_CREAT, 0666);  // creating is for a name that finds nothing
  }
  if (fd < 0) fd = ::open(host_path(name).c_str(), flags, 0666);
  if (fd < 0) return nullptr;
  // A directory opens on the host but is no file to DOS.
  struct stat what;
  if (::fstat(fd, &what) != 0 || S_ISDIR(what.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  auto stream = std::make_unique<Stream>(fd, clock_);
  dos::FILE* const f = stream.get();
  streams_.emplace(f, std::move(stream));
  return f;
}

int DosFiles::close_stream(dos::FILE* stream) {
  const auto it = streams_.find(stream);
  if (it == streams_.end()) return EOF;
  const int result = it->second->close();
  streams_.erase(it);
  return result;
}

int DosFiles::open_handle(const char* name, int flags, int permissions) {
  const fs::path path = host_path(name);
  if (fs::is_directory(path)) return -1;
  const int fd = ::open(path.c_str(), flags, permissions);
  if (fd < 0) return -1;
  // Numbers are not used again until reset, so a closed handle stays unknown.
  const int handle = next_handle_++;
  handles_[handle] = fd;
  return handle;
}

int DosFiles::close_handle(int handle) {
  const auto it = handles_.find(handle);
  if (it == handles_.end()) return -1;
  const int result = ::close(it->second);
  handles_.erase(it);
  return result;
}

void DosFiles::reset() {
  // Destroying a stream makes the charges it deferred, so the clock must still exist here.
  streams_.clear();
  for (const auto& [handle, fd] : handles_) ::close(fd);
  handles_.clear();
  next_handle_ = 5;
}

}  // namespace pc
