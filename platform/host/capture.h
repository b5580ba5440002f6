// Pictures of the emulated screen for the host: 32-bit colour, PNG and raw files.
// The PNG writers (capture_png.cpp) need libpng; the rest builds for the page too.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/host.h"

namespace pc::host {

// A 6-bit DAC component widened to 8 bits, exactly: 0 -> 0, 63 -> 255.
constexpr std::uint8_t widen6(std::uint8_t v) { return std::uint8_t((v & 63) << 2 | (v & 63) >> 4); }

// The screen as the monitor shows it, one 0xAARRGGBB value per pixel (black
// while the picture is off).
void to_argb(const Screen& screen, std::span<std::uint32_t, kScreenBytes> out);

// Writes through a temporary file that replaces `path` only when complete, so
// that a failed write leaves nothing half-written under the name. Returns an
// empty string or what went wrong.
std::string write_file_atomically(const std::filesystem::path& path,
                                  const std::function<bool(std::FILE*)>& write);

// An 8-bit RGB PNG of the screen as shown.
std::string write_png(const std::filesystem::path& path, const Screen& screen);
// An indexed PNG: width x height palette indices and 256 colours of 8 bits.
std::string write_indexed_png(const std::filesystem::path& path, int width, int height,
                              std::span<const std::uint8_t> pixels,
                              std::span<const std::uint8_t, 768> palette_rgb8);
// 64 000 bytes of video memory, then the 256 DAC registers, 3 bytes of 6 bits each.
std::vector<std::uint8_t> raw_bytes(const Screen& screen);
std::string write_raw(const std::filesystem::path& path, const Screen& screen);
// A key script's shot: .raw as write_raw, anything else as write_png.
std::string write_shot_file(const std::string& file, const Screen& screen);

}  // namespace pc::host
