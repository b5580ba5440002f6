/*
 * Keeps two separate places in one register table, one for writing and one for reading, each an
 * index with a count of the component that comes next.
 */
#include "platform/dac.h"

namespace pc {

void Dac::write_3c8(std::uint8_t index) {
  write_index_ = index;
  // A colour broken off after one or two bytes never reaches its register; the next bytes
  // overwrite pending_.
  write_component_ = 0;
  reading_ = false;
}

void Dac::write_3c7(std::uint8_t index) {
  read_index_ = index;
  read_component_ = 0;
  reading_ = true;
}

void Dac::write_3c9(std::uint8_t value) {
  pending_[write_component_] = value & 0x3F;
  if (++write_component_ == 3) {
    registers_[write_index_] = pending_;
    ++write_index_;
    write_component_ = 0;
  }
}

std::uint8_t Dac::read_3c9() {
  const std::uint8_t value = registers_[read_index_][read_component_];
  if (++read_component_ == 3) {
    ++read_index_;
    read_component_ = 0;
  }
  return value;
}

void Dac::set(std::uint8_t index, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  registers_[index] = {std::uint8_t(r & 0x3F), std::uint8_t(g & 0x3F), std::uint8_t(b & 0x3F)};
}

void Dac::reset() { *this = Dac{}; }

}  // namespace pc
