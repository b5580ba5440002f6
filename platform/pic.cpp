/*
 * Arbitrates eight interrupt lines, lowest number first: acknowledging moves a line from requested
 * to in service, where it holds back itself and higher numbers until ended.
 */
#include "platform/pic.h"

#include "platform/log.h"

namespace pc {

int Pic::deliverable() const {
  const std::uint8_t ready = requested_ & ~mask_;
  for (int line = 0; line < 8; ++line) {
    if (in_service_ >> line & 1) return -1;  // this and lower priorities wait
    if (ready >> line & 1) return line;
  }
  return -1;
}

void Pic::acknowledge(int line) {
  requested_ &= std::uint8_t(~(1u << line));
  in_service_ |= std::uint8_t(1u << line);
}

void Pic::write_20(std::uint8_t command) {
  if (command != 0x20) {
    log_once("pic", "only the non-specific end-of-interrupt command is emulated");
    return;
  }
  for (int line = 0; line < 8; ++line) {
    if (in_service_ >> line & 1) {
      in_service_ &= std::uint8_t(~(1u << line));
      return;
    }
  }
}

}  // namespace pc
