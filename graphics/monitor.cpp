// MONITOR: turns the picture off (1) or on (0) with the video BIOS's refresh
// control; the screen is dark while the whole of it is redrawn.
#include "graphics/graphics.h"
#include "platform/dos.h"

void monitor_onoff(std::uint8_t blank) {
  dos::REGS regs{};
  regs.h.ah = 0x12;  // alternate function select
  regs.h.bl = 0x36;  // video refresh control
  regs.h.al = blank;
  dos::int86(0x10, &regs, &regs);
}
