// The VGA DAC: 256 colour registers of three 6-bit components.
//
//   3C8h  write   write index: the register that the next three writes of 3C9h set
//         read    the write index, as it advances
//   3C7h  write   read index: the register that the next three reads of 3C9h return
//         read    DAC state: 00h after an index was written to 3C8h (writing),
//                 03h after one was written to 3C7h (reading)
//   3C9h  r/w     data: red, green, blue in turn; after the third the index
//                 advances to the next register by itself (255 wraps to 0)
//
// A component keeps the low six bits of the byte written. The three writes of
// a register take effect together, after the blue one.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

using DacTable = std::array<std::array<std::uint8_t, 3>, 256>;

class Dac {
 public:
  void write_3c8(std::uint8_t index);
  std::uint8_t read_3c8() const { return write_index_; }
  void write_3c7(std::uint8_t index);
  std::uint8_t read_3c7() const { return reading_ ? 0x03 : 0x00; }
  void write_3c9(std::uint8_t value);
  std::uint8_t read_3c9();

  const DacTable& registers() const { return registers_; }
  void set(std::uint8_t index, std::uint8_t r, std::uint8_t g, std::uint8_t b);
  void reset();

 private:
  DacTable registers_{};
  std::uint8_t write_index_ = 0;
  std::uint8_t read_index_ = 0;
  int write_component_ = 0;
  int read_component_ = 0;
  bool reading_ = false;  // the index last written was the read index
  std::array<std::uint8_t, 3> pending_{};
};

}  // namespace pc
