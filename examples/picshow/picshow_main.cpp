// The picshow executable: the picture show on the emulated PC, its pictures
// in the data folder beside it.
#include <string>
#include <vector>

#include "examples/picshow/picshow.h"
#include "platform/host/run.h"

int main(int argc, char** argv) {
  std::vector<std::string> files;
  for (int k = 0; k < PICSHOW::slide_count; ++k) files.push_back(PICSHOW::slides[k].name);
  return pc::host::run(argc, argv,
                       {.name = "picshow",
                        .summary = "a picture show on an emulated VGA PC: Space for the next picture, Esc to leave",
                        .program = PICSHOW::main,
                        .data_files = files,
                       .keys = {{"Space", "the next picture"}, {"Esc", "leave the show"}},
                       // The south button is Space, Back is Esc.
                       .pad = {.arrows = false,
                               .buttons = {{pc::host::PadButton::south, {0x39, false}},
                                           {pc::host::PadButton::back, {0x01, false}}}}});
}
