// MAPS: sets up the machine for the scene, runs it, takes it all down again
// in reverse order and prints the credit line.
#include "scene/maps.h"

#include "graphics/graphics.h"
#include "keyboard/v256key.h"
#include "platform/dos.h"
#include "scene/gwstart.h"

namespace MAPS {

void main() {
  static constexpr char credit[] = "Mirel Wunako";
  setvmode(0x13);
  setkeyint();
  new_start();
  resetkeyint();
  setvmode(3);
  dos::printf("Programmed by : %s (Trelk)", credit);
}

}  // namespace MAPS
