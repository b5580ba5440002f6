// LOADPCX: reading 256-colour PCX pictures.
//
// A picture starts with the 128-byte PCX_File header at any offset of its
// file. The run-length coded lines follow, top line first, each decoding to
// NumOfPlanes x BytesPerLine bytes of which the first ImageWidth are the
// row's pixels:
//   byte & 0xC0 == 0xC0   run: (byte & 0x3F) copies of the next byte
//   any other byte        one pixel of that value
// Directly after the last line comes the 769-byte palette record: a marker
// byte, then 256 red, green, blue entries of 8 bits.
#include <cstdio>
#include <cstring>

#include "graphics/graphics.h"
#include "picture/loadpcx.h"
#include "picture/loadpcx_state.h"
#include "platform/dos.h"
#include "platform/program_data.h"

namespace {

constexpr unsigned kLineBufferSize = sizeof ScanLine;  // 320

// The line as it is decoded: ScanLine's 320 bytes, then room for the widest
// store of a run. A line or a run that reaches past the 320th byte loses its
// bytes beyond it: they belong to no row of a picture this library reads.
struct Line {
  static constexpr unsigned kSlack = 64;  // a run is at most 63 bytes
  alignas(16) std::uint8_t bytes[kLineBufferSize + kSlack];

  // Where the byte at InPtr goes. Lines of up to 320 bytes (kLong false) are
  // read only while InPtr is below 320.
  template <bool kLong>
  std::uint8_t* at(unsigned InPtr) {
    if constexpr (kLong) return bytes + (InPtr < kLineBufferSize ? InPtr : kLineBufferSize);
    else return bytes + InPtr;
  }
  // A run of up to 63 copies of value from InPtr on, as one store of 64
  // copies: the bytes past the run are written over by the next codes or lie
  // past the line.
  template <bool kLong>
  void run(unsigned InPtr, std::uint8_t value) {
    typedef std::uint8_t Block16 __attribute__((vector_size(16)));
    const Block16 copies = Block16{} + value;
    std::uint8_t* to = at<kLong>(InPtr);
    for (unsigned k = 0; k < kSlack; k += sizeof copies) std::memcpy(to + k, &copies, sizeof copies);
  }
};

// The codes of one line, read from the stream into `line` until InPtr
// reaches BytesToRead; false if the file ends first. InPtr ends past the
// line's last byte decoded. The stream is held for the line (nothing else
// costs time here), so that its place stays in a register.
template <bool kLong>
bool decode_line(dos::FILE* stream, Line& line, unsigned BytesToRead, unsigned& InPtr) {
  dos::HeldStream InFile(stream);
  do {
    const int CharRead = dos::fgetc(InFile);
    if (CharRead == EOF) return false;
    if (CharRead >= 0xC0) {  // both top bits set: CharRead is a byte here
      // A run is written whole, even past the line's end; its surplus is not
      // carried into the next line.
      const unsigned RepCount = unsigned(CharRead) & 0x3F;
      const int value = dos::fgetc(InFile);
      if (value == EOF) return false;
      line.run<kLong>(InPtr, std::uint8_t(value));
      InPtr += RepCount;
    } else {
      *line.at<kLong>(InPtr) = std::uint8_t(CharRead);
      InPtr += 1;
    }
  } while (InPtr < BytesToRead);
  return true;
}

}  // namespace

// Opens a picture: the name gets ".pcx" (".pcc" for a cut-out) when it has no
// '.', the stream is set to Start_Address and the header read into PCXData.
// 0 on success with the stream just after the header; -1 if the file cannot
// be opened or holds no whole header there.
int ReadPCXFileHdr(const char* FileName, int pcc, std::int32_t Start_Address) {
  char String[80];
  const char* name = FileName;
  if (std::strchr(FileName, '.') == nullptr) {
    const char* extension = pcc ? ".pcc" : ".pcx";
    // A name that does not fit the buffer with its extension names no file we can open.
    if (std::strlen(FileName) + std::strlen(extension) >= sizeof String) return -1;
    std::strcpy(String, FileName);
    std::strcat(String, extension);
    name = String;
  }

  PCXFile = dos::fopen(name, "rb");
  if (PCXFile == nullptr) return -1;
  dos::fseek(PCXFile, Start_Address, SEEK_SET);
  if (dos::fread(&PCXData, sizeof PCXData, 1, PCXFile) != 1) {
    dos::fclose(PCXFile);
    PCXFile = nullptr;
    return -1;
  }
  return 0;
}

// Decodes the next line of the picture into ScanLine and copies its first
// ImageWidth bytes to PixelColorNum. 0 if the file ends first; ScanLine then
// holds the bytes decoded so far and PixelColorNum keeps the last complete
// line.
//
// The line is decoded into a local copy with room behind it, so that a run
// is one wide store, then the bytes written go to ScanLine: the bytes of
// ScanLine past what the line wrote keep what they held, also when the file
// ends within the line.
//
// Not inlined into readpcxfilebuf's loop over the lines: there the loop's own
// values took registers that the line's decoder then kept on the stack.
[[gnu::noinline]] int ExpandScanLine(dos::FILE* InFile) {
  const unsigned BytesToRead = std::uint16_t(PCXData.Info.NumOfPlanes * PCXData.Info.BytesPerLine);
  Line line;
  unsigned InPtr = 0;
  const bool complete = BytesToRead <= kLineBufferSize ? decode_line<false>(InFile, line, BytesToRead, InPtr)
                                                       : decode_line<true>(InFile, line, BytesToRead, InPtr);
  std::memcpy(ScanLine, line.bytes, InPtr < kLineBufferSize ? InPtr : kLineBufferSize);
  if (!complete) return 0;

  const FarPtr scan = pc::far_address(ScanLine);
  const FarPtr pixels = pc::far_address(PixelColorNum);
  memtomem(dos::FP_SEG(pixels), dos::FP_OFF(pixels), dos::FP_SEG(scan), dos::FP_OFF(scan),
           std::uint16_t(ImageWidth), 1);
  return 1;
}

// Loads all 256 DAC registers from a table of 6-bit red, green, blue entries,
// with one video BIOS call.
void setvgapalette2562(FarPtr PalBuf) {
  dos::REGS regs{};
  dos::SREGS segs{};
  regs.x.ax = 0x1012;  // set block of DAC registers
  regs.x.bx = 0;       // first register
  regs.x.cx = 256;     // number of registers
  regs.x.dx = dos::FP_OFF(PalBuf);
  segs.es = dos::FP_SEG(PalBuf);
  dos::int86x(0x10, &regs, &regs, &segs);
}

// Turns the palette record's 8-bit components into 6-bit DAC values in place
// and loads them into the DAC. The first picture palette installed since the
// program started also becomes the master palette.
void InstallPCXFilePalette() {
  for (int i = 0; i < 256; ++i) {
    ColorRegister& entry = Color256Palette.Palette[i];
    entry.Red = std::uint8_t(entry.Red >> 2);
    entry.Green = std::uint8_t(entry.Green >> 2);
    entry.Blue = std::uint8_t(entry.Blue >> 2);
    if (rgb_check == 0) {
      R_[i] = entry.Red;
      G_[i] = entry.Green;
      B_[i] = entry.Blue;
    }
  }
  setvgapalette2562(pc::far_address(Color256Palette.Palette));
  if (rgb_check == 0) rgb_check = 1;
}

// Decodes a full picture of ImageWidth x ImageHeight pixels at Start_Address
// of its file into a new zero-filled buffer, stored at *BufferPtr, and
// installs the picture's palette. The caller owns the buffer. A file that
// cannot be read ends the program; so does a lack of memory.
int readpcxfilebuf(const char* FileName, FarPtr* BufferPtr, std::int32_t Start_Address) {
  if (ReadPCXFileHdr(FileName, 0, Start_Address) == -1) dos::exit(-1);

  const FarPtr buffer = dos::farcalloc(std::uint32_t(ImageWidth) * ImageHeight, 1);
  if (!buffer) {
    setvmode(3);
    dos::printf("Error Not enough memory for PCX buffer!\n");
    dos::exit(-1);
  }

  // A line cut short by the end of the file leaves PixelColorNum as it was,
  // so the rows after the break repeat the last complete line.
  const FarPtr pixels = pc::far_address(PixelColorNum);
  std::uint32_t PixelBufOffset = 0;
  for (unsigned ScanNum = 0; ScanNum < ImageHeight; ++ScanNum) {
    ExpandScanLine(PCXFile);
    smemtosmem(buffer + PixelBufOffset, pixels, std::uint16_t(ImageWidth));
    PixelBufOffset += ImageWidth;
  }

  // The palette record follows the last line directly; a short one is used as read.
  dos::fread(&Color256Palette, sizeof Color256Palette, 1, PCXFile);
  dos::fclose(PCXFile);
  PCXFile = nullptr;
  InstallPCXFilePalette();

  *BufferPtr = buffer;
  return 0;
}

// Copies a 64000-byte picture buffer to the visible screen; mode 0 leaves the
// screen alone under the buffer's 0 bytes, any other mode copies every byte.
void displaypcxbuf(FarPtr image, int mode) {
  memtomem(pc::kVideoSegment, 0, dos::FP_SEG(image), dos::FP_OFF(image), 64000, std::uint8_t(mode));
}
