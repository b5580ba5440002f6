// Every file a tool writes (recordings, shots, decoded pictures, sheets) goes
// through here, so that every output follows one rule:
//
// - A regular file, or a name where nothing is yet, is written under a
//   temporary name in the same folder and renamed over the name only when
//   complete. The temporary is created exclusively (O_CREAT | O_EXCL, never
//   through a symlink) under a short random name, ".part-" and 8 characters,
//   so that it cannot be planted beforehand and does not lengthen the name:
//   any name the system takes works. A file replaced keeps its mode (and,
//   where the process may give it, its owner); a new one gets 0666 less the
//   umask.
// - A symlink is followed (link after link) and the file it ends at is
//   written by these rules: the link stays a link.
// - A folder is refused ("Is a directory").
// - Anything else that exists (a device, a FIFO) takes the bytes in place,
//   as the shell's `>` gives them: opened for writing as it is, never
//   created, replaced or removed. A FIFO waits for its reader.
//
// Whatever goes wrong, nothing half-written is left under the name and no
// temporary stays behind, also when a signal ends the process
// (remove_temporaries_now). Only a process killed outright (SIGKILL, a
// power cut) leaves its temporary; a temporary is locked (flock) while it
// is written, so that one left so can be told from one being written
// (temporaries_left).
#pragma once

#include <climits>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace pc::host {

// The longest path the system takes, in bytes, its terminating zero not counted.
inline constexpr std::size_t kLongestPath = PATH_MAX - 1;

// Checks, without changing anything that exists, that an output could be
// written under `path` now: the name can be made, is no folder, and its
// folder takes a new file. Returns an empty string or
// "PATH: cannot write: REASON" (the path as printable() shows it).
std::string check_output(const std::filesystem::path& path);

// Where an output under `path` lands: at the end of its symlinks, as the
// rules above follow them (the path itself where they cannot be followed).
std::filesystem::path output_destination(const std::filesystem::path& path);

// One output being written.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // an output not committed is thrown away

  // Opens `path` for writing by the rules above. Returns an empty string or
  // "PATH: cannot write: REASON".
  std::string open(const std::filesystem::path& path);
  // Where the bytes go; null when not open.
  std::FILE* stream() const { return stream_; }
  // Whether the bytes go to a temporary put under the name at commit (a
  // regular file, or a new one), not in place (a device, a FIFO).
  bool through_temporary() const { return stream_ && !temp_.empty(); }
  // Notes the reason of a failed write (errno) for the message, if none yet.
  void note_error(int error);
  // Closes the output and puts it under its name. Returns an empty string or
  // "PATH: cannot write: REASON"; then nothing is left of it.
  std::string commit();
  // Closes the output and throws away what was written.
  void abandon();

 private:
  std::string failure(const std::string& why) const;
  void release_lock();

  std::filesystem::path path_;    // as given, for messages
  std::filesystem::path target_;  // where it goes, after symlinks
  std::filesystem::path temp_;    // empty when written in place
  std::FILE* stream_ = nullptr;
  unsigned mode_ = 0;             // the permissions the file gets
  int owner_ = -1, group_ = -1;   // the owner of the file replaced, or -1
  int slot_ = -1;                 // in the list of temporaries to remove on a signal
  int lock_ = -1;                 // holds the temporary's lock (temporaries_left)
  int error_ = 0;
};

// Writes a whole output through OutputFile: `write` gets a stream in memory,
// and what it wrote reaches the file only if it returns true (errno at the
// moment it gave up, if set, is the reason; otherwise "write failed"). A
// writer such as libpng so never meets a full disk itself: the disk's answer
// is this function's to report. Returns an empty string or
// "PATH: cannot write: REASON".
std::string write_file_atomically(const std::filesystem::path& path,
                                  const std::function<bool(std::FILE*)>& write);

// The temporaries in the folder where an output under `path` lands that
// no process is writing: left by one that was killed. Only this user's.
std::vector<std::filesystem::path> temporaries_left(const std::filesystem::path& path);

// Removes every temporary file now being written. Safe in a signal handler:
// what a handler calls just before it ends the process.
void remove_temporaries_now();

}  // namespace pc::host
