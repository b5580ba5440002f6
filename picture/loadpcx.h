// LOADPCX: PCX pictures and PCC cut-outs, the master palette, DAC access,
// palette files, and the brightness, fade and grey effects.
//
// One picture is read at a time: the module's state is shared by all its
// readers and is not re-entrant.
#pragma once

#include <cstdint>

#include "platform/far_ptr.h"

using pc::FarPtr;

#pragma pack(push, 1)

// One palette entry.
struct ColorRegister {
  std::uint8_t Red;
  std::uint8_t Green;
  std::uint8_t Blue;
};

struct PCXFileHeader {
  std::uint8_t Header;
  std::uint8_t Version;
  std::uint8_t Encode;
  std::uint8_t BitPerPix;
  std::uint16_t X1;
  std::uint16_t Y1;
  std::uint16_t X2;  // width - 1 of a PCC cut-out
  std::uint16_t Y2;  // height - 1 of a PCC cut-out
  std::uint16_t Hres;
  std::uint16_t Vres;
};

struct PCXInfo {
  std::uint8_t Vmode;
  std::uint8_t NumOfPlanes;
  std::uint16_t BytesPerLine;  // NumOfPlanes x BytesPerLine: the encoded length of a line
  std::uint8_t unused[60];
};

// The 128-byte header at the start of every picture, as the file holds it.
struct PCX_File {
  PCXFileHeader PCXHeader;
  ColorRegister Palette[16];
  PCXInfo Info;
};

// The 769-byte palette record after the picture data, and the 769-byte palette file.
struct ExtendedPalette {
  std::uint8_t ExtendedPalette;  // the format's marker byte, never examined
  ColorRegister Palette[256];
};

#pragma pack(pop)

static_assert(sizeof(ColorRegister) == 3);
static_assert(sizeof(PCXFileHeader) == 16);
static_assert(sizeof(PCXInfo) == 64);
static_assert(sizeof(PCX_File) == 128);
static_assert(sizeof(ExtendedPalette) == 769);

// 256 DAC registers of red, green, blue (6-bit values), 768 bytes.
typedef std::uint8_t DacPalette256[256][3];

extern PCX_File& PCXData;          // the header of the picture being read
extern std::int16_t& rgb_check;    // 1 once a picture palette became the master palette
extern unsigned ImageWidth;        // size of the full pictures: 320 (at most the 320-byte line buffers)
extern unsigned ImageHeight;       // 200
extern std::uint8_t (&R_)[256];    // the master palette: colours at 100 %, 6-bit values
extern std::uint8_t (&G_)[256];
extern std::uint8_t (&B_)[256];

// PCX reading. Start_Address is the byte offset of the picture's header in its file.
int ReadPCXFileHdr(const char* FileName, int pcc, std::int32_t Start_Address);
void setvgapalette2562(FarPtr PalBuf);
void InstallPCXFilePalette();
int readpcxfilebuf(const char* FileName, FarPtr* BufferPtr, std::int32_t Start_Address);
void displaypcxbuf(FarPtr image, int mode);

// Direct picture display.
void displaypcxfile(const char* FileName, int mode, std::int32_t Start_Address);
void displaypccfile(const char* FileName, int mode, std::uint16_t XPOS, std::uint16_t YPOS,
                    std::int32_t Start_Address);
void displaypccfile2(const char* FileName, int mode, std::uint16_t XPOS, std::uint16_t YPOS,
                     std::int32_t Start_Address);

// DAC access and palette files.
void setvgapalette256(FarPtr PalBuf);
void getvgapalette256(FarPtr PalBuf);
void set1DACR(std::uint8_t i, std::uint8_t r, std::uint8_t g, std::uint8_t b);
void get1DACR(std::uint8_t i, std::uint8_t* r, std::uint8_t* g, std::uint8_t* b);
void setNDACR(std::uint8_t s, std::int16_t n, const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b);
void getNDACR(std::uint8_t s, std::int16_t n, std::uint8_t* r, std::uint8_t* g, std::uint8_t* b);
void setRGBPalette();
void savergb(const char* filename);
void loadrgb(const char* filename);
void savergb2(const char* filename);
void loadrgb2(const char* filename);

// Brightness, fades and grey.
void brightCtrl(std::uint8_t s, std::int16_t n, const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b,
                std::int16_t factor);
void greyCtrl(std::uint8_t s, std::int16_t n, const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b,
              std::int16_t factor);
void Fade_In();
void Fade_Out();
