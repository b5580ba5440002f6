// The CPU's side of interrupts: the interrupt flag, the vector table at
// 0000:0000, the registers that BIOS services take, and the routines behind
// the vectors.
//
// Interrupt routines are host functions. Each gets a far address, its place
// in the emulated code, so that the vector table holds far pointers as on a
// PC and getvect returns what setvect stored: the BIOS's routines live at
// their addresses in F000h, the program's at 0700h.
#pragma once

#include <cstdint>
#include <map>

#include "platform/far_ptr.h"
#include "platform/memory.h"

namespace pc {

using InterruptRoutine = void (*)();

struct Registers {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, es = 0, flags = 0;
  std::uint8_t ah() const { return std::uint8_t(ax >> 8); }
  std::uint8_t al() const { return std::uint8_t(ax); }
  std::uint8_t bh() const { return std::uint8_t(bx >> 8); }
  std::uint8_t bl() const { return std::uint8_t(bx); }
  void set_ah(std::uint8_t v) { ax = std::uint16_t((ax & 0x00FF) | v << 8); }
  void set_al(std::uint8_t v) { ax = std::uint16_t((ax & 0xFF00) | v); }
};
inline constexpr std::uint16_t kZeroFlag = 0x0040;
inline constexpr std::uint16_t kCarryFlag = 0x0001;

class Interrupts {
 public:
  // `memory` may be null in a copy that only keeps the state.
  explicit Interrupts(Memory* memory) : memory_(memory) {}

  bool enabled() const { return enabled_; }
  void set_enabled(bool on) { enabled_ = on; }
  // Interrupt routines running now (the hardware interrupt being served and
  // the routines it chains to count as one).
  bool in_routine() const { return depth_ > 0; }

  // Places a BIOS routine at its fixed address and points vector n at it.
  void install_bios(std::uint8_t n, std::uint16_t offset, InterruptRoutine routine);
  void set_vector(std::uint8_t n, InterruptRoutine routine);
  InterruptRoutine vector(std::uint8_t n);
  FarPtr vector_address(std::uint8_t n);

  // INT n from the program: the BIOS services run with interrupts enabled,
  // as the PC BIOS's do.
  void call(std::uint8_t n) { vector(n)(); }
  // A hardware interrupt: its routine runs with interrupts disabled, and the
  // flag comes back on its return, as IRET does. Routines do not nest.
  void serve(std::uint8_t n);

  Registers regs;  // the registers a BIOS service reads and sets

  void reset();

 private:
  FarPtr address_of(InterruptRoutine routine);

  Memory* memory_;
  bool enabled_ = true;
  int depth_ = 0;
  std::map<std::uint32_t, InterruptRoutine> routines_;  // far address -> routine
  std::uint16_t next_program_offset_ = 0x0100;
};

}  // namespace pc
