// PICSHOW: a picture show on the V256 library.
#pragma once

#include <cstdint>

namespace PICSHOW {

// One picture of the show: a PCX picture or PCC cut-out, drawn at (x, y)
// with the copy mode of displaypccfile2 (0: colour 0 leaves the screen as it
// was). With clear 0 it goes over the picture before it, which it must share
// its palette with.
struct Slide {
  const char* name;
  std::uint16_t x, y;
  int mode;
  int clear;
};

extern const Slide slides[];
extern const int slide_count;

// Shows the pictures in turn, each faded in and, at a press of Space, out
// again; after the last comes the first. Esc fades out and leaves.
void main();

}  // namespace PICSHOW
