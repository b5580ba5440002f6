// GWSTART: the map-walk scene. For now it waits for Esc.
#include "scene/gwstart.h"

#include "keyboard/v256key.h"

void new_start() {
  while (ESC == 0) {
  }
}
