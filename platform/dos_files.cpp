#include "platform/dos_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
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

std::filesystem::path find_dos_name(const std::filesystem::path& current, const char* dos_name) {
  std::string name(dos_name);
  for (char& c : name)
    if (c == '\\') c = '/';
  const fs::path given(name);
  fs::path path = given.is_absolute() ? given.root_path() : current;
  for (const fs::path& part : given.relative_path()) path /= entry_named(path, part);
  return path;
}

std::FILE* DosFiles::open_stream(const char* name, const char* mode) {
  // A directory opens on the host but is no file to DOS.
  const fs::path path = host_path(name);
  if (fs::is_directory(path)) return nullptr;
  std::FILE* f = std::fopen(path.c_str(), mode);
  if (!f) return nullptr;
  streams_.emplace(f, std::unique_ptr<std::FILE, int (*)(std::FILE*)>(f, std::fclose));
  return f;
}

int DosFiles::close_stream(std::FILE* stream) {
  const auto it = streams_.find(stream);
  if (it == streams_.end()) return EOF;
  const int result = std::fclose(it->second.release());
  streams_.erase(it);
  return result;
}

int DosFiles::open_handle(const char* name, int flags, int permissions) {
  const fs::path path = host_path(name);
  if (fs::is_directory(path)) return -1;
  const int fd = ::open(path.c_str(), flags, permissions);
  if (fd < 0) return -1;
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
  streams_.clear();
  for (const auto& [handle, fd] : handles_) ::close(fd);
  handles_.clear();
  next_handle_ = 5;
}

}  // namespace pc
