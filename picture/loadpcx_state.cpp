// LOADPCX's globals. They live in the program's data segment, so they all
// start at zero and the line buffers and the palette record have far
// addresses for the block moves and the BIOS.
#include "picture/loadpcx_state.h"

PCX_File& PCXData = pc::program_data<PCX_File>();
std::int16_t& rgb_check = pc::program_data<std::int16_t>();
unsigned ImageWidth = 320;
unsigned ImageHeight = 200;
std::uint8_t (&R_)[256] = pc::program_data<std::uint8_t[256]>();
std::uint8_t (&G_)[256] = pc::program_data<std::uint8_t[256]>();
std::uint8_t (&B_)[256] = pc::program_data<std::uint8_t[256]>();

dos::FILE*& PCXFile = pc::program_data<dos::FILE*>();
// The line buffers on cache-line (64-byte) boundaries, as the rows of a
// picture buffer at the heap's start are: each line goes from one to the
// other and on into its row in moves on those boundaries (up to 64 bytes),
// each of which then reads exactly what one earlier move stored.
std::uint8_t (&ScanLine)[320] = pc::program_data<std::uint8_t[320]>(64);
std::uint8_t (&PixelColorNum)[320] = pc::program_data<std::uint8_t[320]>(64);
ExtendedPalette& Color256Palette = pc::program_data<ExtendedPalette>();
