// DOS files: buffered streams and unbuffered handles, relative to the
// program's current directory.
//
// Names are DOS names: a backslash separates directories, and case does not
// matter. A name that is not absolute is looked up in the current directory,
// which the host sets (the data folder of mapwalk). Each part of a name finds
// the host's file or folder of that name ignoring ASCII case; the one of
// exactly that name wins, and among others the first in byte order. A name
// that finds nothing is used as written, so a file the program creates keeps
// the name it gave. Names are not cut to 8.3. Files the program leaves open
// are closed when it ends.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

namespace pc {

// Where the DOS name `dos_name` is on the host, with `current` as the current
// directory: the existing file or folder it matches, or else the name as written.
std::filesystem::path find_dos_name(const std::filesystem::path& current, const char* dos_name);

class DosFiles {
 public:
  void set_current_directory(std::filesystem::path dir) { current_ = std::move(dir); }
  const std::filesystem::path& current_directory() const { return current_; }
  std::filesystem::path host_path(const char* dos_name) const { return find_dos_name(current_, dos_name); }

  // Streams: the host's stdio stream behind a DOS stream, so that reading is
  // buffered exactly as the run-time library's is.
  std::FILE* open_stream(const char* name, const char* mode);
  int close_stream(std::FILE* stream);

  // Handles.
  int open_handle(const char* name, int flags, int permissions);
  int close_handle(int handle);
  bool is_handle(int handle) const { return handles_.count(handle) != 0; }
  int host_descriptor(int handle) const { return handles_.at(handle); }

  void reset();  // closes everything

 private:
  std::filesystem::path current_ = ".";
  std::map<std::FILE*, std::unique_ptr<std::FILE, int (*)(std::FILE*)>> streams_;
  std::map<int, int> handles_;  // DOS handle -> host descriptor
  int next_handle_ = 5;         // 0 to 4 are the standard devices
};

}  // namespace pc
