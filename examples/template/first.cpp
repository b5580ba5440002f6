// FIRST: the 256 colours of the VGA's power-on palette, one column each, until Esc.
#include "graphics/graphics.h"
#include "keyboard/v256key.h"
#include "platform/dos.h"
#include "platform/host/run.h"

void first() {
  setvmode(0x13);  // 320 x 200, 256 colours; the screen is cleared
  setkeyint();     // from here the key-state flags follow the keyboard
  for (std::uint16_t c = 0; c < 256; ++c) fill_box(32 + c, 40, 32 + c, 159, std::uint8_t(c));
  fill_box(32, 170, 287, 179, 15);  // a white bar under them
  while (!ESC) {
    // each look at a flag lets the machine run: frames, keys, time
  }
  resetkeyint();
  setvmode(3);  // text mode again before anything is printed
  dos::printf("256 colours shown.\n");
}

int main(int argc, char** argv) {
  return pc::host::run(argc, argv,
                       {.name = "first",
                        .summary = "show the 256 colours until Esc",
                        .program = first,
                        .keys = {{"Esc", "leave"}},
                        // A controller's Back button is Esc; the page's touch pad has Esc.
                        .pad = {.arrows = false, .buttons = {{pc::host::PadButton::back, {0x01, false}}}}});
}
