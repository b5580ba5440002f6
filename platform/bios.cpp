/*
 * Puts the machine in its power-on state: interrupt vectors, then the BIOS data area, then the DAC
 * colours.
 */
#include "platform/bios.h"

#include "platform/machine.h"

namespace pc {
namespace {

void bios_iret() {}  // the BIOS's default vector: returns at once

void put_word(std::uint16_t offset, std::uint16_t value) {
  std::uint8_t* bda = Memory::raw() + kBiosDataSegment * 16;
  // Low byte first, the x86 word order: 0x001E is stored as 1E, 00.
  bda[offset] = std::uint8_t(value);
  bda[offset + 1] = std::uint8_t(value >> 8);
}

}  // namespace

void bios_boot(Machine& m) {
  for (int n = 0; n < 256; ++n) m.cpu.install_bios(std::uint8_t(n), 0xFF53, bios_iret);
  // These three replace the default that the loop installed, so they must follow it.
  m.cpu.install_bios(0x09, 0xE987, bios_int09);
  m.cpu.install_bios(0x10, 0xF065, bios_int10);
  m.cpu.install_bios(0x16, 0xE82E, bios_int16);

  Memory::raw()[kBiosDataSegment * 16 + bda::kShiftFlags] = 0x20;  // Num Lock on
  // Head equal to tail marks the buffer empty, so INT 16h waits for a key.
  put_word(bda::kBufferHead, bda::kBufferStart);
  put_word(bda::kBufferTail, bda::kBufferStart);
  put_word(0x80, bda::kBufferStart);
  put_word(0x82, bda::kBufferEnd);
  Memory::raw()[kBiosDataSegment * 16 + bda::kVideoMode] = 0x03;
  m.dac.reset();
  for (int k = 0; k < 256; ++k) {
    const auto& c = standard_vga_palette()[k];
    m.dac.set(std::uint8_t(k), c[0], c[1], c[2]);
  }
}

}  // namespace pc
