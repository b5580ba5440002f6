// CRC-32 as zip and PNG compute it (polynomial EDB88320h, reflected): of
// bytes in memory, of a file, and of what the screen shows.
#pragma once

#include <cstdint>
#include <filesystem>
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

}  // namespace pc::host
