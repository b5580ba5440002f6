// The rest of the VGA that the program sees: the video mode, the picture
// on/off switch of the sequencer, and the input status register.
//
//   3DAh  read   input status #1: bit 3 = vertical retrace in progress,
//                bit 0 = display disabled (any blanking interval)
//
// The beam follows the machine's clock. A frame is 449 scan lines of 800
// dots at 25.175 MHz; frame k starts at frame_start(k) with a vertical
// retrace of two lines. Lines 37 to 436 are displayed, the rest are the
// vertical blanking around the retrace. Each line shows its first 640 dots
// and blanks the last 160 (the horizontal blanking and retrace).
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace pc {

class Vga {
 public:
  std::uint8_t read_3da(Nanoseconds now) const;

  std::uint8_t mode() const { return mode_; }
  void set_mode(std::uint8_t mode) { mode_ = mode; }
  bool picture_on() const { return picture_on_; }
  void set_picture_on(bool on) { picture_on_ = on; }
  // What a monitor shows the mode 13h picture: in that mode with refresh on.
  bool showing_graphics() const { return mode_ == 0x13 && picture_on_; }
  void reset() { *this = Vga{}; }

 private:
  std::uint8_t mode_ = 0x03;
  bool picture_on_ = true;
};

}  // namespace pc
