// LOADPCX's private state, shared by the files of the module.
#pragma once

#include <cstdint>

#include "picture/loadpcx.h"
#include "platform/dos.h"

extern dos::FILE*& PCXFile;                // the stream of the picture being read
extern std::uint8_t (&ScanLine)[320];      // the line being decoded
extern std::uint8_t (&PixelColorNum)[320]; // the first ImageWidth bytes of the last complete line
extern ExtendedPalette& Color256Palette;   // the palette record last read

// Decodes one line into ScanLine and copies it to PixelColorNum; 0 at the end of the file.
int ExpandScanLine(dos::FILE* InFile);
