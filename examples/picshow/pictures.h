// The picture show's pictures, drawn by code at build time: a title card, a
// harbour at dusk and a boat to put on its water, a plasma and a ring flower.
// Each is a picture of palette indices with 256 colours of its own; makepics
// writes them as PCX files into the show's data folder.
#pragma once

#include "tools/pcx_encode.h"

namespace pictures {

art::IndexedImage title();    // 200 x 64: the show's name and its keys
art::IndexedImage harbour();  // 320 x 200: sky, sun, hills, a pier and the sea
art::IndexedImage boat();     // 64 x 48: a sailing boat on colour 0, in the harbour's palette
art::IndexedImage plasma();   // 320 x 200: interfering waves in a cycle of hues
art::IndexedImage rings();    // 160 x 160: a flower of rings on black

struct Picture {
  const char* file;
  art::IndexedImage (*draw)();
};

// Every picture under the name the show opens it by.
inline constexpr Picture kPictures[] = {
    {"title.pcc", title}, {"harbour.pcx", harbour}, {"boat.pcc", boat}, {"plasma.pcx", plasma}, {"rings.pcc", rings},
};

}  // namespace pictures
