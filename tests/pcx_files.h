// Small PCX files made by the tests: headers, run-length lines, palette
// records, and a fresh machine whose current directory is a folder of its own.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "fixture.h"
#include "graphics/graphics.h"
#include "picture/loadpcx.h"
#include "picture/loadpcx_state.h"
#include "platform/dos.h"

namespace pcx_test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A 128-byte header of an 8-bit, one-plane picture: width - 1 and height - 1
// in X2, Y2; planes x bytes_per_line is the decoded length of each line.
inline Bytes header(std::uint16_t bytes_per_line, std::uint8_t planes = 1, std::uint16_t x2 = 319,
                    std::uint16_t y2 = 199) {
  Bytes h(128, 0);
  h[0] = 0x0A;  // manufacturer
  h[1] = 5;     // version
  h[2] = 1;     // run-length encoding
  h[3] = 8;     // bits per pixel
  h[8] = std::uint8_t(x2);
  h[9] = std::uint8_t(x2 >> 8);
  h[10] = std::uint8_t(y2);
  h[11] = std::uint8_t(y2 >> 8);
  h[65] = planes;
  h[66] = std::uint8_t(bytes_per_line);
  h[67] = std::uint8_t(bytes_per_line >> 8);
  return h;
}

// One line as the usual encoders write it: equal pixels as runs of at most
// 63, values of C0h and above always as runs, the rest as single bytes.
inline Bytes encode_line(std::span<const std::uint8_t> pixels) {
  Bytes out;
  for (std::size_t i = 0; i < pixels.size();) {
    std::size_t n = 1;
    while (i + n < pixels.size() && n < 63 && pixels[i + n] == pixels[i]) ++n;
    if (n > 1 || pixels[i] >= 0xC0) {
      out.push_back(std::uint8_t(0xC0 | n));
      out.push_back(pixels[i]);
    } else {
      out.push_back(pixels[i]);
    }
    i += n;
  }
  return out;
}

// The 769-byte palette record: marker, then 256 red, green, blue entries.
inline Bytes palette_record(std::span<const std::uint8_t> rgb768, std::uint8_t marker = 0x0C) {
  Bytes out(1 + rgb768.size());
  out[0] = marker;
  std::copy(rgb768.begin(), rgb768.end(), out.begin() + 1);
  return out;
}

inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A booted machine in mode 13h whose current directory is an empty folder.
class PcxTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::temp_directory_path() / ("mapwalk_" + std::string(info->test_suite_name()) + "_" + info->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    m.files.set_current_directory(dir);
    setvmode(0x13);
  }
  void TearDown() override {
    MachineTest::TearDown();
    fs::remove_all(dir);
  }

  // The picture buffer that readpcxfilebuf returns, as host bytes.
  static Bytes picture(FarPtr buffer, std::size_t size = 64000) {
    const std::uint8_t* at = pc::Memory::raw() + buffer.linear();
    return Bytes(at, at + size);
  }
  Bytes dac_bytes() const {
    Bytes out;
    for (const auto& rgb : m.dac.registers()) out.insert(out.end(), rgb.begin(), rgb.end());
    return out;
  }
  static Bytes master() {
    Bytes out;
    for (int k = 0; k < 256; ++k) out.insert(out.end(), {R_[k], G_[k], B_[k]});
    return out;
  }

  fs::path dir;
};

}  // namespace pcx_test
