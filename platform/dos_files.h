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

#include "platform/clock.h"
#include "platform/dos.h"

namespace pc {

// A DOS stream on a host file, binary, read through a buffer of its own.
// fgetc's fast path (dos.h) takes the buffered bytes up to `quiet`; the
// stream sets `quiet` short of the clock's next service point and defers
// those bytes' charges to the clock, which makes them when it settles. A hold
// (dos::HeldStream) keeps `next` on the caller's side while it reads and puts
// it back before each slow path, the only place where the clock settles while
// the stream is held.
class Stream final : public dos::FILE, public Deferred {
 public:
  static constexpr std::size_t kBufferSize = 64 * 1024;

  Stream(int descriptor, Clock& clock);
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  ~Stream();  // makes the charges it deferred and closes the host file

  // fgetc's slow path, after the byte's charge: the next byte, refilling the
  // buffer when it is empty, or EOF; then lets the fast path run again.
  int next_byte();
  std::size_t read(void* to, std::size_t count);
  std::size_t write(const void* from, std::size_t count);
  int seek(long offset, int origin);  // 0, or -1 as fseek
  long tell() const;                  // the position of the next byte, or -1
  int close();                        // 0, or EOF as fclose

  Nanoseconds settle() override;

 private:
  bool refill();
  void drop_buffer();  // puts the host file where the stream is, with nothing buffered
  // Sets `quiet` after the bytes whose charges leave the clock short of its
  // next service point, and defers those charges.
  void quiet_until_due();

  int descriptor_;
  Clock& clock_;
  const std::uint8_t* end_;           // the end of the bytes read into the buffer
  long end_at_ = 0;                   // the host file's position, at end_; -1: not known
  const std::uint8_t* charged_to_;    // where the deferral began: bytes before it are charged
  std::unique_ptr<std::uint8_t[]> buffer_;
};

// Where the DOS name `dos_name` is on the host, with `current` as the current
// directory: the existing file or folder it matches, or else the name as written.
std::filesystem::path find_dos_name(const std::filesystem::path& current, const char* dos_name);

class DosFiles {
 public:
  explicit DosFiles(Clock& clock) : clock_(clock) {}

  void set_current_directory(std::filesystem::path dir) { current_ = std::move(dir); }
  const std::filesystem::path& current_directory() const { return current_; }
  std::filesystem::path host_path(const char* dos_name) const { return find_dos_name(current_, dos_name); }

  // Streams, buffered as the run-time library's are. Modes as fopen's:
  // "r", "w" or "a", each with "+" and "b" or not.
  dos::FILE* open_stream(const char* name, const char* mode);
  int close_stream(dos::FILE* stream);

  // Handles.
  int open_handle(const char* name, int flags, int permissions);
  int close_handle(int handle);
  bool is_handle(int handle) const { return handles_.count(handle) != 0; }
  bool any_open() const { return !streams_.empty() || !handles_.empty(); }
  int host_descriptor(int handle) const { return handles_.at(handle); }

  void reset();  // closes everything

 private:
  Clock& clock_;
  std::filesystem::path current_ = ".";
  std::map<const dos::FILE*, std::unique_ptr<Stream>> streams_;
  std::map<int, int> handles_;  // DOS handle -> host descriptor
  int next_handle_ = 5;         // 0 to 4 are the standard devices
};

}  // namespace pc
