// The PC BIOS: power-on set-up and the services the program calls.
#pragma once

#include <cstdint>

#include "platform/dac.h"

namespace pc {

class Machine;

// Fills the vector table and the BIOS data area as the BIOS leaves them at boot.
void bios_boot(Machine& m);

void bios_int09();  // keyboard interrupt (bios_keyboard.cpp)
void bios_int10();  // video services (bios_video.cpp)
void bios_int16();  // keyboard services (bios_keyboard.cpp)

// The colours that the VGA BIOS loads into the DAC when it sets mode 13h.
const DacTable& standard_vga_palette();

// The BIOS data area, 0040:0000.
namespace bda {
inline constexpr std::uint16_t kShiftFlags = 0x17;   // 7 Ins on, 6 Caps on, 5 Num on, 4 Scroll on,
                                                     // 3 Alt, 2 Ctrl, 1 left Shift, 0 right Shift held
inline constexpr std::uint16_t kShiftFlags2 = 0x18;  // 7 Ins, 6 Caps, 5 Num, 4 Scroll key held
inline constexpr std::uint16_t kBufferHead = 0x1A;   // offset (from 0040:0000) of the next word to take
inline constexpr std::uint16_t kBufferTail = 0x1C;   // offset of the next word to put
inline constexpr std::uint16_t kBufferStart = 0x1E;  // 16 words of (ASCII, scan code)
inline constexpr std::uint16_t kBufferEnd = 0x3E;
inline constexpr std::uint16_t kVideoMode = 0x49;
inline constexpr std::uint16_t kKeyboardFlags3 = 0x96;  // bit 1: the last byte was E0h,
                                                        // bit 0: an E1h sequence is under way
}  // namespace bda

}  // namespace pc
