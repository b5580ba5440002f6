// SETVMODE: sets the video mode through the video BIOS.
#include "graphics/graphics.h"
#include "platform/dos.h"

std::int16_t setvmode(std::int16_t video_mode) {
  dos::REGS regs{};
  regs.h.ah = 0x00;  // set video mode
  regs.h.al = std::uint8_t(video_mode);
  return std::int16_t(dos::int86(0x10, &regs, &regs));
}
