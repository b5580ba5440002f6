// MAPS: the program's entry.
#pragma once

namespace MAPS {

// Graphics mode and keyboard handler up, the walk, then both down again and
// the credit line on the text screen.
void main();

}  // namespace MAPS
