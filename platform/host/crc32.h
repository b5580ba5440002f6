// CRC-32 as zip and PNG compute it (polynomial EDB88320h, reflected): of
// bytes in memory, of a file, and of what the screen shows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "platform/host.h"

namespace pc::host {

// The CRC-32 of `bytes` following `crc`, the CRC-32 of what came before them.
std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

// Size and CRC-32 of a file; false if it cannot be read.
bool file_crc32(const std::filesystem::path& path, std::uintmax_t& size, std::uint32_t& crc);

// What the monitor shows: video memory, then the DAC's 256 registers, as the
// .raw shot holds them.
std::uint32_t screen_crc32(const Screen& screen);

// The frames shown over a stretch of time, as a key script's check covers
// them: the CRC-32 of each change of the picture in turn, its time from
// power-on (8 bytes, little-endian) and the screen's CRC-32 (4 bytes). A
// frame that shows what the one before it showed adds nothing, so that a
// host that passes still frames by (a halted program) counts the same.
class FramesCrc {
 public:
  // The frame at `at` shows a screen of CRC-32 `screen`.
  void add(Nanoseconds at, std::uint32_t screen);
  std::uint32_t value() const { return crc_; }
  // A new stretch: the picture shown is the one it begins with.
  void restart() { crc_ = 0; }

 private:
  std::uint32_t crc_ = 0;
  std::optional<std::uint32_t> shown_;  // the screen of the last frame
};

}  // namespace pc::host
