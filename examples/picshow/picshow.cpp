// PICSHOW: shows its pictures one after the other. displaypccfile2 draws each
// on a black screen and fades it in with its own palette; Fade_Out takes it
// away again when Space is pressed. Esc leaves after the picture has faded.
//
// The keys are looked at between the fades: a fade takes 101 frames (about
// 1.4 seconds), and a key pressed and let go within one is not seen.
#include "examples/picshow/picshow.h"

#include "graphics/graphics.h"
#include "keyboard/v256key.h"
#include "picture/loadpcx.h"

namespace PICSHOW {

// Name, place, copy mode, and whether the screen is cleared first.
const Slide slides[] = {
    {"title.pcc", 60, 68, 1, 1},
    {"harbour.pcx", 0, 0, 1, 1},
    {"boat.pcc", 104, 122, 0, 0},  // on the harbour's water, which shows round it
    {"plasma.pcx", 0, 0, 1, 1},
    {"rings.pcc", 80, 20, 1, 1},
};
const int slide_count = sizeof slides / sizeof slides[0];

namespace {

// Returns at the next press of Space (after the one that stepped here has
// been let go), or as soon as Esc is held.
void wait_for_space() {
  while (SPACE && !ESC) {
  }
  while (!SPACE && !ESC) {
  }
}

}  // namespace

void main() {
  setvmode(0x13);
  setkeyint();
  for (int k = 0;; k = (k + 1) % slide_count) {
    const Slide& s = slides[k];
    if (s.clear) fill_box(0, 0, 319, 199, 0);  // unseen: the screen is dark after a fade
    displaypccfile2(s.name, s.mode, s.x, s.y, 0);
    wait_for_space();
    const int leaving = ESC;  // Esc may be let go while the picture fades out
    Fade_Out();
    if (leaving) break;
  }
  resetkeyint();
  setvmode(3);
}

}  // namespace PICSHOW
