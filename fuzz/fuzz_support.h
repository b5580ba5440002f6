// What the harnesses share: a scratch folder for the files the program reads,
// a fresh machine for every input, and checks that end the run with a
// message when something is wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/far_ptr.h"
#include "platform/machine.h"

namespace fuzz {

// Reports a finding and aborts, so that libFuzzer keeps the input.
[[noreturn]] void fail(const std::string& what);
inline void check(bool ok, const std::string& what) {
  if (!ok) fail(what);
}
// The same for checks in loops: the message is made only when one fails.
template <class Message>
  requires std::is_invocable_r_v<std::string, Message>
void check(bool ok, Message&& what) {
  if (!ok) fail(what());
}

// A folder of this process's own, removed when it ends; the machine's
// current directory.
const std::filesystem::path& scratch();
void write_file(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size);
inline void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  write_file(path, bytes.data(), bytes.size());
}

// Boots the machine with its current directory in scratch() and the
// program's standard output collected in `output`.
void fresh_machine(std::string& output);

// Runs `body` as the program would. The exit status if it called exit(),
// nothing if it returned; DOS then closes what it left open.
template <class F>
std::optional<int> exit_status(F&& body) {
  try {
    std::forward<F>(body)();
  } catch (const pc::ProgramExit& e) {
    pc::machine().files.reset();
    return e.code & 0xFF;
  }
  return std::nullopt;
}

// Host file descriptors open in this process.
int open_descriptors();

// A copy of the emulated memory: check() then finds every byte that changed
// outside the places allowed to change. One guard at a time: they share one
// copy, kept for the whole process, so that taking it costs a memcpy and no
// fresh pages.
class MemoryGuard {
 public:
  MemoryGuard();
  ~MemoryGuard();
  MemoryGuard(const MemoryGuard&) = delete;
  MemoryGuard& operator=(const MemoryGuard&) = delete;
  void allow(std::uint32_t linear_start, std::uint32_t size);
  void allow(pc::FarPtr start, std::uint32_t size) { allow(start.linear(), size); }
  // Every global of the picture module (its state and the master palette).
  void allow_picture_state();
  // Video memory, the text screen and the BIOS data area, which a mode set rewrites.
  void allow_display();
  void check(const char* operation) const;

 private:
  std::vector<std::pair<std::uint32_t, std::uint32_t>> allowed_;  // [start, end) linear
};

}  // namespace fuzz
