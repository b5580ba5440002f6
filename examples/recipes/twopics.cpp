// TWOPICS: two pictures, each faded in with its own colours.
#include "graphics/graphics.h"
#include "keyboard/v256key.h"
#include "picture/loadpcx.h"
#include "platform/dos.h"
#include "platform/host/run.h"

// Shows a picture on the black screen and fades it in to the master palette.
void show(const char* name) {
  FarPtr picture;
  readpcxfilebuf(name, &picture, 0);
  brightCtrl(0, 256, R_, G_, B_, 0);
  displaypcxbuf(picture, 1);
  dos::farfree(picture);
  Fade_In();
}

void twopics() {
  setvmode(0x13);  // the screen is all colour 0, black in both pictures
  setkeyint();
  show("harbour.pcx");
  while (!SPACE) {
  }
  Fade_Out();
  fill_box(0, 0, 319, 199, 0);  // unseen; the next read puts its palette into the DAC at once
  // Only the first picture read becomes the master palette; without this the
  // second one would fade in with the first one's colours.
  rgb_check = 0;
  show("plasma.pcx");
  while (!ESC) {
  }
  resetkeyint();
  setvmode(3);
}

int main(int argc, char** argv) {
  return pc::host::run(argc, argv,
                       {.name = "twopics",
                        .summary = "two pictures, each in its own colours: Space for the second, Esc",
                        .program = twopics,
                        .data_files = {"harbour.pcx", "plasma.pcx"}});
}
