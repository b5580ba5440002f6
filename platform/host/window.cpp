// The window host: SDL2 presentation and keyboard, in real time.
#include <cstdio>

#include "platform/host/run.h"

namespace pc::host {

int run_in_window(const Options&, const ProgramInfo& info) {
  std::fprintf(stderr, "%s: the window is not available yet; run with --headless --keys FILE\n", info.name.c_str());
  return 2;
}

}  // namespace pc::host
