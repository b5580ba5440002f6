#include "platform/host/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <random>

#include "platform/host/printable.h"

namespace pc::host {
namespace {

namespace fs = std::filesystem;

// The temporaries being written, for a signal handler to remove: a slot is
// filled before it is marked in use, and marked free before it is reused.
constexpr int kSlots = 8;
char temporary_names[kSlots][PATH_MAX];
volatile std::sig_atomic_t temporary_in_use[kSlots] = {};

int note_temporary(const fs::path& temp) {
  static const bool removed_at_exit = std::atexit(remove_temporaries_now) == 0;
  (void)removed_at_exit;
  for (int slot = 0; slot < kSlots; ++slot) {
    if (temporary_in_use[slot]) continue;
    std::memcpy(temporary_names[slot], temp.c_str(), temp.native().size() + 1);
    temporary_in_use[slot] = 1;
    return slot;
  }
  return -1;  // more at once than this process ever writes: only the handler's clean-up misses it
}

void forget_temporary(int& slot) {
  if (slot >= 0) temporary_in_use[slot] = 0;
  slot = -1;
}

// Follows `given` through symlinks, link after link, as open() would.
struct Target {
  fs::path path;      // what is at the end of the links
  bool exists = false;
  struct stat status {};
  int error = 0;      // errno of what stopped the way there
};

Target follow(const fs::path& given) {
  Target t{given};
  for (int links = 0;; ++links) {
    if (t.path.native().size() > kLongestPath) {
      t.error = ENAMETOOLONG;
      return t;
    }
    if (::lstat(t.path.c_str(), &t.status) != 0) {
      if (errno != ENOENT) t.error = errno;
      return t;
    }
    if (!S_ISLNK(t.status.st_mode)) {
      t.exists = true;
      return t;
    }
    if (links == 40) {  // the system's own limit (SYMLOOP_MAX on Linux)
      t.error = ELOOP;
      return t;
    }
    char link[PATH_MAX];
    const ssize_t n = ::readlink(t.path.c_str(), link, sizeof link);
    if (n < 0 || std::size_t(n) >= sizeof link) {
      t.error = n < 0 ? errno : ENAMETOOLONG;
      return t;
    }
    const fs::path to(std::string(link, std::size_t(n)));
    t.path = to.is_absolute() ? to : t.path.parent_path() / to;
  }
}

// A fresh temporary beside `target`, created exclusively: a name that
// exists, as a file or a symlink, is never opened. Returns the descriptor,
// or -1 with errno set.
int create_temporary(const fs::path& target, fs::path& temp) {
  static std::mt19937_64 random{std::random_device{}() ^ (std::uint64_t(::getpid()) << 32)};
  static constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = ".part-";
    for (int k = 0; k < 8; ++k) name += kDigits[random() % 36];
    temp = target.parent_path() / name;
    if (temp.native().size() > kLongestPath) {
      errno = ENAMETOOLONG;
      return -1;
    }
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Locked while it is written: a temporary found unlocked was left by a
    // process that ended without removing it (temporaries_left).
    if (fd >= 0) ::flock(fd, LOCK_EX | LOCK_NB);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

unsigned new_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666u & ~unsigned(mask);
}

std::string cannot_write(const fs::path& path, const std::string& why) {
  return printable(path.string()) + ": cannot write: " + why;
}

}  // namespace

std::string check_output(const fs::path& path) {
  if (path.empty()) return cannot_write(path, std::strerror(ENOENT));
  const Target t = follow(path);
  if (t.error) return cannot_write(path, std::strerror(t.error));
  if (t.exists && S_ISDIR(t.status.st_mode)) return cannot_write(path, std::strerror(EISDIR));
  if (t.exists && !S_ISREG(t.status.st_mode)) {
    // Written in place: only asked whether it may be, not opened (a FIFO's
    // reader would take an open for the output).
    if (::access(t.path.c_str(), W_OK) != 0) return cannot_write(path, std::strerror(errno));
    return {};
  }
  // The folder takes a new file: a temporary made and removed again.
  fs::path temp;
  const int fd = create_temporary(t.path, temp);
  if (fd < 0) return cannot_write(path, std::strerror(errno));
  ::unlink(temp.c_str());  // before its lock goes with it
  ::close(fd);
  return {};
}

fs::path output_destination(const fs::path& path) {
  const Target t = follow(path);
  return t.error ? path : t.path;
}

OutputFile::~OutputFile() { abandon(); }

std::string OutputFile::failure(const std::string& why) const { return cannot_write(path_, why); }

void OutputFile::note_error(int error) {
  if (!error_) error_ = error ? error : EIO;
}

std::string OutputFile::open(const fs::path& path) {
  abandon();
  path_ = path;
  error_ = 0;
  owner_ = group_ = -1;
  if (path.empty()) return failure(std::strerror(ENOENT));
  const Target t = follow(path);
  if (t.error) return failure(std::strerror(t.error));
  target_ = t.path;
  if (t.exists && S_ISDIR(t.status.st_mode)) return failure(std::strerror(EISDIR));
  if (t.exists && !S_ISREG(t.status.st_mode)) {
    const int fd = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return failure(std::strerror(errno));
    struct stat now {};
    if (::fstat(fd, &now) != 0 || S_ISREG(now.st_mode) || S_ISDIR(now.st_mode)) {
      ::close(fd);  // no longer what it was a moment ago
      return failure(std::strerror(EAGAIN));
    }
    stream_ = ::fdopen(fd, "wb");
    if (!stream_) {
      const int error = errno;
      ::close(fd);
      return failure(std::strerror(error));
    }
    return {};
  }
  if (t.exists) {
    mode_ = unsigned(t.status.st_mode) & 07777u;
    if (t.status.st_uid != ::geteuid()) owner_ = int(t.status.st_uid);
    if (t.status.st_gid != ::getegid()) group_ = int(t.status.st_gid);
  } else {
    mode_ = new_file_mode();
  }
  const int fd = create_temporary(target_, temp_);
  if (fd < 0) {
    temp_.clear();
    return failure(std::strerror(errno));
  }
  slot_ = note_temporary(temp_);
  // The lock is held through a descriptor of its own until the temporary
  // is renamed or removed, after its stream is closed.
  lock_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  stream_ = ::fdopen(fd, "wb");
  if (!stream_) {
    const int error = errno;
    ::close(fd);
    abandon();
    return failure(std::strerror(error));
  }
  return {};
}

std::string OutputFile::commit() {
  if (!stream_) return failure(std::strerror(error_ ? error_ : EBADF));
  if (std::fflush(stream_) != 0 || std::ferror(stream_)) note_error(errno);
  if (!temp_.empty()) {
    const int fd = ::fileno(stream_);
    // The owner first: a change of owner clears the set-user-ID bits that the
    // mode then puts back. Only root may give a file away; anyone else's
    // replaced file becomes theirs, as with any editor.
    if (owner_ >= 0 || group_ >= 0) {
      [[maybe_unused]] const int given = ::fchown(fd, uid_t(owner_), gid_t(group_));
    }
    if (::fchmod(fd, mode_t(mode_)) != 0) note_error(errno);
  }
  if (std::fclose(stream_) != 0) note_error(errno);
  stream_ = nullptr;
  if (error_) {
    const std::string why = std::strerror(error_);
    abandon();
    return failure(why);
  }
  if (!temp_.empty()) {
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
      const std::string why = std::strerror(errno);
      abandon();
      return failure(why);
    }
    forget_temporary(slot_);
    temp_.clear();
    release_lock();
  }
  return {};
}

void OutputFile::release_lock() {
  if (lock_ >= 0) ::close(lock_);
  lock_ = -1;
}

void OutputFile::abandon() {
  if (stream_) std::fclose(stream_);
  stream_ = nullptr;
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    forget_temporary(slot_);
    temp_.clear();
  }
  release_lock();
}

std::string write_file_atomically(const fs::path& path, const std::function<bool(std::FILE*)>& write) {
  char* bytes = nullptr;
  std::size_t size = 0;
  std::FILE* memory = ::open_memstream(&bytes, &size);
  if (!memory) return cannot_write(path, std::strerror(errno));
  errno = 0;  // a writer that fails without a reason of the system's is "write failed"
  const bool written = write(memory);
  const int why = errno;
  const bool kept = std::fclose(memory) == 0;
  std::string error;
  if (!written || !kept) {
    error = cannot_write(path, why ? std::strerror(why) : "write failed");
  } else {
    OutputFile out;
    error = out.open(path);
    if (error.empty()) {
      if (std::fwrite(bytes, 1, size, out.stream()) != size) out.note_error(errno);
      error = out.commit();
    }
  }
  std::free(bytes);
  return error;
}

// A name that create_temporary gives: ".part-" and 8 of its characters.
bool temporary_name(const std::string& name) {
  constexpr std::string_view kPrefix = ".part-";
  return name.size() == kPrefix.size() + 8 && name.rfind(kPrefix, 0) == 0 &&
         std::all_of(name.begin() + std::ptrdiff_t(kPrefix.size()), name.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

std::vector<fs::path> temporaries_left(const fs::path& path) {
  std::vector<fs::path> left;
  const fs::path folder = output_destination(path).parent_path();
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return left;
  while (const dirent* entry = ::readdir(dir)) {
    if (!temporary_name(entry->d_name)) continue;
    const fs::path temp = folder / entry->d_name;
    const int fd = ::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat status {};
    // This user's file, and no process holds it: its writer is gone.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_SH | LOCK_NB) == 0)
      left.push_back(temp);
    ::close(fd);
  }
  ::closedir(dir);
  std::sort(left.begin(), left.end());
  return left;
}

void remove_temporaries_now() {
  for (int slot = 0; slot < kSlots; ++slot)
    if (temporary_in_use[slot]) ::unlink(temporary_names[slot]);
}

}  // namespace pc::host
