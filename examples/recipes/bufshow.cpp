// BUFSHOW: a picture read into a buffer, faded in where the screen showed something else.
#include "graphics/graphics.h"
#include "keyboard/v256key.h"
#include "picture/loadpcx.h"
#include "platform/dos.h"
#include "platform/host/run.h"

void bufshow() {
  setvmode(0x13);
  setkeyint();
  for (std::uint16_t c = 0; c < 256; ++c) fill_box(32 + c, 40, 32 + c, 159, std::uint8_t(c));
  while (!SPACE) {
  }
  // readpcxfilebuf puts the picture's palette into the DAC as soon as it has
  // read it, and the screen shows what it holds in those colours: black the
  // screen first (colour 0, black in the picture's palette as in most), and
  // the DAC before the picture is drawn, to fade it in.
  fill_box(0, 0, 319, 199, 0);
  FarPtr picture;
  readpcxfilebuf("harbour.pcx", &picture, 0);
  brightCtrl(0, 256, R_, G_, B_, 0);
  displaypcxbuf(picture, 1);
  dos::farfree(picture);
  Fade_In();
  while (!ESC) {
  }
  resetkeyint();
  setvmode(3);
}

int main(int argc, char** argv) {
  return pc::host::run(argc, argv,
                       {.name = "bufshow",
                        .summary = "a picture read into a buffer and faded in: Space, then Esc",
                        .program = bufshow,
                        .data_files = {"harbour.pcx"}});
}
