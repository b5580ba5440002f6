// LOADPCX: DAC access through the video BIOS and the DAC ports, the fixed
// 3-3-2 palette, and the two palette files.
//
//   3C8h  write  DAC write index
//   3C7h  write  DAC read index
//   3C9h  r/w    DAC data: red, green, blue, then the DAC moves to the next register
//
// The 768-byte palette file is a dump of the 256 DAC registers (red, green,
// blue of register 0, then of register 1, ...). The 769-byte palette file is
// the extended-palette record Color256Palette byte for byte: its marker byte,
// then 256 colours.
#include <fcntl.h>
#include <sys/stat.h>

#include "graphics/graphics.h"
#include "picture/loadpcx.h"
#include "picture/loadpcx_state.h"
#include "platform/dos.h"

namespace {

constexpr std::uint16_t kDacWriteIndex = 0x3C8;
constexpr std::uint16_t kDacReadIndex = 0x3C7;
constexpr std::uint16_t kDacData = 0x3C9;
constexpr unsigned kDacFileSize = 768;  // 256 registers x 3 components

// Ends the program: back to text mode, the message on standard output, exit code -1.
[[noreturn]] void palette_fatal(const char* message) {
  setvmode(3);
  dos::printf("%s", message);
  dos::exit(-1);
}

// One video BIOS block call on all 256 DAC registers, with the table at PalBuf.
void dac_block_call(std::uint16_t function, FarPtr PalBuf) {
  dos::REGS regs{};
  dos::SREGS segs{};
  regs.x.ax = function;
  regs.x.bx = 0;    // first register
  regs.x.cx = 256;  // number of registers
  regs.x.dx = dos::FP_OFF(PalBuf);
  segs.es = dos::FP_SEG(PalBuf);
  dos::int86x(0x10, &regs, &regs, &segs);
}

}  // namespace

// Sets all 256 DAC registers from a DacPalette256 table through the BIOS.
void setvgapalette256(FarPtr PalBuf) {
  dac_block_call(0x1012, PalBuf);  // set block of DAC registers
}

// Reads all 256 DAC registers into a DacPalette256 table through the BIOS.
void getvgapalette256(FarPtr PalBuf) {
  dac_block_call(0x1017, PalBuf);  // read block of DAC registers
}

// Sets DAC register i to (r, g, b) through the ports.
void set1DACR(std::uint8_t i, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  dos::outportb(kDacWriteIndex, i);
  dos::outportb(kDacData, r);
  dos::outportb(kDacData, g);
  dos::outportb(kDacData, b);
}

// Reads DAC register i into *r, *g, *b through the ports.
void get1DACR(std::uint8_t i, std::uint8_t* r, std::uint8_t* g, std::uint8_t* b) {
  dos::outportb(kDacReadIndex, i);
  *r = dos::inportb(kDacData);
  *g = dos::inportb(kDacData);
  *b = dos::inportb(kDacData);
}

// Sets registers s to s + n - 1 from entries 0 to n - 1 of the tables: the
// index is written once and the DAC advances by itself. n <= 0 sets nothing.
void setNDACR(std::uint8_t s, std::int16_t n, const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b) {
  dos::outportb(kDacWriteIndex, s);
  for (std::int16_t i = 0; i < n; ++i) {
    dos::outportb(kDacData, r[i]);
    dos::outportb(kDacData, g[i]);
    dos::outportb(kDacData, b[i]);
  }
}

// Reads registers s to s + n - 1 into entries 0 to n - 1 of the tables.
void getNDACR(std::uint8_t s, std::int16_t n, std::uint8_t* r, std::uint8_t* g, std::uint8_t* b) {
  dos::outportb(kDacReadIndex, s);
  for (std::int16_t i = 0; i < n; ++i) {
    r[i] = dos::inportb(kDacData);
    g[i] = dos::inportb(kDacData);
    b[i] = dos::inportb(kDacData);
  }
}

// Loads the 3-3-2 palette: register 32r + 4g + b gets the middle of red band
// r (of 8), green band g (of 8) and blue band b (of 4). The master palette
// is not touched.
void setRGBPalette() {
  std::int16_t i = 0;
  for (std::int16_t r = 0; r < 8; ++r)
    for (std::int16_t g = 0; g < 8; ++g)
      for (std::int16_t b = 0; b < 4; ++b) {
        set1DACR(std::uint8_t(i), std::uint8_t(8 * r + 4), std::uint8_t(8 * g + 4), std::uint8_t(16 * b + 8));
        ++i;
      }
}

// Writes the 256 DAC registers to a 768-byte palette file.
void savergb(const char* filename) {
  const FarPtr rgb = dos::farmalloc(kDacFileSize);
  if (!rgb) palette_fatal("Not enough memory!\n");
  getvgapalette256(rgb);
  const int handle = dos::open(filename, O_WRONLY | O_CREAT | O_BINARY, S_IREAD | S_IWRITE);
  if (handle == -1) palette_fatal("File open error!\n");
  dos::write(handle, pc::host_address(rgb), kDacFileSize);
  dos::close(handle);
  dos::farfree(rgb);
}

// Sets the 256 DAC registers from a 768-byte palette file; the master
// palette stays as it is.
void loadrgb(const char* filename) {
  const int handle = dos::open(filename, O_RDONLY | O_BINARY);
  if (handle == -1) palette_fatal("File not found!\n");
  const FarPtr rgb = dos::farmalloc(kDacFileSize);
  if (!rgb) palette_fatal("Not enough memory!\n");
  dos::read(handle, pc::host_address(rgb), kDacFileSize);  // a short file leaves the rest as it was
  dos::close(handle);
  setvgapalette256(rgb);
  dos::farfree(rgb);
}

// Writes Color256Palette, as it stands, to a 769-byte palette file.
void savergb2(const char* filename) {
  const int handle = dos::open(filename, O_WRONLY | O_CREAT | O_BINARY, S_IREAD | S_IWRITE);
  if (handle == -1) palette_fatal("File open error!\n");
  dos::write(handle, &Color256Palette, sizeof(ExtendedPalette));
  dos::close(handle);
}

// Reads a 769-byte palette file into Color256Palette and copies its colours,
// unchanged, into the master palette. The DAC is not touched.
void loadrgb2(const char* filename) {
  const int handle = dos::open(filename, O_RDONLY | O_BINARY);
  if (handle == -1) palette_fatal("File not found!\n");
  dos::read(handle, &Color256Palette, sizeof(ExtendedPalette));  // a short file keeps the former tail
  dos::close(handle);
  for (int Index = 0; Index < 256; ++Index) {
    R_[Index] = Color256Palette.Palette[Index].Red;
    G_[Index] = Color256Palette.Palette[Index].Green;
    B_[Index] = Color256Palette.Palette[Index].Blue;
  }
}
