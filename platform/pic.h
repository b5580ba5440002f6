// The 8259 interrupt controller, as far as the keyboard needs it.
//
//   20h  write  command: 20h = non-specific end of interrupt
//   21h  r/w    interrupt mask (a set bit masks the line)
//
// A request stays pending until the CPU takes it; the line is then in service,
// and a further request of the same or a lower-priority line is held back until
// the end-of-interrupt command.
#pragma once

#include <cstdint>

namespace pc {

class Pic {
 public:
  void raise(int line) { requested_ |= std::uint8_t(1u << line); }
  bool requested(int line) const { return requested_ >> line & 1; }
  bool in_service(int line) const { return in_service_ >> line & 1; }
  // The line the CPU would take now, or -1.
  int deliverable() const;
  // The CPU takes the interrupt of `line`: it is in service from now on.
  void acknowledge(int line);

  void write_20(std::uint8_t command);
  void write_21(std::uint8_t mask) { mask_ = mask; }
  std::uint8_t read_21() const { return mask_; }
  void reset() { *this = Pic{}; }

 private:
  std::uint8_t requested_ = 0;
  std::uint8_t in_service_ = 0;
  std::uint8_t mask_ = 0;
};

}  // namespace pc
