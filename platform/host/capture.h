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
#include "platform/host/output_file.h"  // write_file_atomically, which every capture is written through

namespace pc::host {

// A 6-bit DAC component widened to 8 bits, exactly: 0 -> 0, 63 -> 255.
constexpr std::uint8_t widen6(std::uint8_t v) { return std::uint8_t((v & 63) << 2 | (v & 63) >> 4); }

// How a host lays out a 32-bit pixel: 0xAARRGGBB (SDL's ARGB8888), or
// 0xAABBGGRR, which is red, green, blue, alpha in memory order on a
// little-endian host (a canvas's ImageData).
enum class PixelOrder { argb, abgr };

// The screen as the monitor shows it, one 0xAARRGGBB value per pixel (black
// while the picture is off).
void to_argb(const Screen& screen, std::span<std::uint32_t, kScreenBytes> out);

// Brings `frame`, the caller's 320 x 200 picture of the screen as it was
// shown before `changes`, up to date: converts the columns written in each
// row, or the whole screen when the record says everything. Returns the
// smallest rectangle that holds every pixel converted, the part to hand on
// to a texture or a canvas; empty when nothing changed, and then nothing was
// converted. Every host converts through here.
Area update_frame(const Screen& screen, const ScreenChanges& changes, std::span<std::uint32_t, kScreenBytes> frame,
                  PixelOrder order = PixelOrder::argb);

// A PNG of the screen as shown: its 256 colours as an indexed picture, the
// palette the DAC widened to 8 bits (black while the picture is off), so that
// it decodes to exactly what to_argb gives. shot_png encodes it into memory
// (empty if libpng fails); write_png writes it to a file.
std::vector<std::uint8_t> shot_png(const Screen& screen);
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
