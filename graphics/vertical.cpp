// VERTICAL: waits for the start of a vertical retrace. If one is under way,
// it waits for its end first, so it never returns inside a running retrace.
#include "graphics/graphics.h"
#include "platform/dos.h"

void vertical_retrace() {
  constexpr std::uint16_t input_status = 0x3DA;
  constexpr std::uint8_t retrace = 0x08;
  if (dos::inportb(input_status) & retrace)
    while (dos::inportb(input_status) & retrace) {
    }
  while (!(dos::inportb(input_status) & retrace)) {
  }
}
