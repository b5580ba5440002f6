// FADEIN: the power-on colours faded out, then a picture faded in from black.
#include "graphics/graphics.h"
#include "keyboard/v256key.h"
#include "picture/loadpcx.h"
#include "platform/host/run.h"

void fadein() {
  setvmode(0x13);
  setkeyint();
  for (std::uint16_t c = 0; c < 256; ++c) fill_box(32 + c, 40, 32 + c, 159, std::uint8_t(c));
  while (!SPACE) {
  }
  // The fades start from the master palette, which is all 0 until a picture
  // is read: Fade_Out would go black at once. Take the colours from the DAC.
  getNDACR(0, 256, R_, G_, B_);
  Fade_Out();
  // Drawn unseen on the black screen, then faded in to its own colours.
  displaypccfile2("harbour.pcx", 1, 0, 0, 0);
  while (!ESC) {
  }
  resetkeyint();
  setvmode(3);
}

int main(int argc, char** argv) {
  return pc::host::run(argc, argv,
                       {.name = "fadein",
                        .summary = "the power-on colours faded out, a picture faded in: Space, then Esc",
                        .program = fadein,
                        .data_files = {"harbour.pcx"}});
}
