#include "platform/dos_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace pc {

std::filesystem::path DosFiles::host_path(const char* dos_name) const {
  std::string name(dos_name);
  for (char& c : name)
    if (c == '\\') c = '/';
  std::filesystem::path path(name);
  return path.is_absolute() ? path : current_ / path;
}

std::FILE* DosFiles::open_stream(const char* name, const char* mode) {
  // A directory opens on the host but is no file to DOS.
  if (std::filesystem::is_directory(host_path(name))) return nullptr;
  std::FILE* f = std::fopen(host_path(name).c_str(), mode);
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
  if (std::filesystem::is_directory(host_path(name))) return -1;
  const int fd = ::open(host_path(name).c_str(), flags, permissions);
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
