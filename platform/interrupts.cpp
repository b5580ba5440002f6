/*
 * Keeps host functions under far addresses, so that the four bytes of a vector in emulated memory
 * decide which one runs. Installing a routine records it in routines_ and writes its address to
 * the table; a lookup reads the address back and searches the map. A pointer that the program
 * writes into the table itself is therefore followed too.
 */
#include "platform/interrupts.h"

#include "platform/log.h"

namespace pc {
namespace {

constexpr std::uint16_t kBiosSegment = 0xF000;
constexpr std::uint16_t kProgramCodeSegment = 0x0700;

void unknown_routine() { log_once("cpu", "interrupt through a vector that points at no routine"); }

}  // namespace

void Interrupts::install_bios(std::uint8_t n, std::uint16_t offset, InterruptRoutine routine) {
  const FarPtr at(kBiosSegment, offset);
  routines_[at.value()] = routine;
  memory_->raw()[n * 4 + 0] = std::uint8_t(at.offset());
  memory_->raw()[n * 4 + 1] = std::uint8_t(at.offset() >> 8);
  memory_->raw()[n * 4 + 2] = std::uint8_t(at.segment());
  memory_->raw()[n * 4 + 3] = std::uint8_t(at.segment() >> 8);
}

// A routine already in the map keeps its address, a BIOS one included, so putting back a saved
// vector restores the same far pointer. New ones get 0700:0100, 0700:0110 and so on.
FarPtr Interrupts::address_of(InterruptRoutine routine) {
  for (const auto& [address, known] : routines_)
    if (known == routine) return FarPtr::from_value(address);
  const FarPtr at(kProgramCodeSegment, next_program_offset_);
  next_program_offset_ = std::uint16_t(next_program_offset_ + 0x10);
  routines_[at.value()] = routine;
  return at;
}

// A null routine stores 0000:0000.
void Interrupts::set_vector(std::uint8_t n, InterruptRoutine routine) {
  const FarPtr at = routine ? address_of(routine) : FarPtr{};
  memory_->write16(FarPtr(0, std::uint16_t(n * 4)), at.offset());
  memory_->write16(FarPtr(0, std::uint16_t(n * 4 + 2)), at.segment());
}

FarPtr Interrupts::vector_address(std::uint8_t n) {
  const std::uint16_t offset = memory_->read16(FarPtr(0, std::uint16_t(n * 4)));
  const std::uint16_t segment = memory_->read16(FarPtr(0, std::uint16_t(n * 4 + 2)));
  return FarPtr(segment, offset);
}

InterruptRoutine Interrupts::vector(std::uint8_t n) {
  const auto it = routines_.find(vector_address(n).value());
  return it == routines_.end() ? unknown_routine : it->second;
}

void Interrupts::serve(std::uint8_t n) {
  const InterruptRoutine routine = vector(n);
  const bool was_enabled = enabled_;
  enabled_ = false;
  ++depth_;
  struct Return {  // IRET, also when the routine ends the program
    Interrupts& cpu;
    bool flag;
    ~Return() {
      --cpu.depth_;
      cpu.enabled_ = flag;
    }
  } on_return{*this, was_enabled};
  routine();
}

// Vectors in memory stay as they are, but find no routine until installed again.
void Interrupts::reset() {
  enabled_ = true;
  depth_ = 0;
  routines_.clear();
  next_program_offset_ = 0x0100;
  regs = {};
}

}  // namespace pc
