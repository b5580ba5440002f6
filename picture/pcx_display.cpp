// LOADPCX: pictures decoded straight onto the visible screen, one row at a
// time, through the line buffer of the reader: no picture-sized buffer.
//
// A full PCX picture goes to the top-left corner and then gets its palette;
// a PCC cut-out goes to (XPOS, YPOS), either in the colours already in the
// DAC (displaypccfile) or in its own palette, faded in from a black screen
// (displaypccfile2). Row r of a cut-out starts at the screen offset
// (r + YPOS) x 320 + XPOS, taken modulo 65536 within segment A000h: nothing
// is clipped, so a cut-out that passes the right edge goes on at the left
// edge one row lower. Mode 0 leaves the screen pixel where the picture's
// pixel is 0; any other mode draws every pixel.
#include "graphics/graphics.h"
#include "picture/loadpcx.h"
#include "picture/loadpcx_state.h"
#include "platform/dos.h"
#include "platform/program_data.h"

namespace {

constexpr std::uint16_t kScreenWidth = 320;
// The most of a row that the line buffer holds: the pixels of a wider
// cut-out beyond it are not drawn.
constexpr std::uint16_t kLineBufferSize = sizeof(PixelColorNum);

// Copies the first `count` pixels of the last decoded line to the screen at `video_offset`.
void draw_row(std::uint16_t video_offset, std::uint16_t count, int mode) {
  const FarPtr line = pc::far_address(PixelColorNum);
  memtomem(pc::kVideoSegment, video_offset, line.segment(), line.offset(), count, std::uint8_t(mode));
}

// Opens a picture; a file that cannot be opened, or a header that cannot be
// read whole, ends the program at once, without a message.
void open_picture(const char* FileName, int pcc, std::int32_t Start_Address) {
  if (ReadPCXFileHdr(FileName, pcc, Start_Address) == -1) dos::exit(-1);
}

// Closes the picture's stream; no reader leaves one open.
void close_picture() {
  dos::fclose(PCXFile);
  PCXFile = nullptr;
}

// Decodes the Y2 + 1 rows of the open cut-out onto the screen at (XPOS, YPOS).
void draw_cutout_rows(int mode, std::uint16_t XPOS, std::uint16_t YPOS) {
  const auto height = std::uint16_t(PCXData.PCXHeader.Y2 + 1);
  auto width = std::uint16_t(PCXData.PCXHeader.X2 + 1);
  if (width > kLineBufferSize) width = kLineBufferSize;
  for (std::uint16_t ScanNum = 0; ScanNum < height; ++ScanNum) {
    ExpandScanLine(PCXFile);
    const auto video_offset = std::uint16_t((ScanNum + YPOS) * kScreenWidth + XPOS);
    draw_row(video_offset, width, mode);
  }
}

// Reads the 769-byte palette record that follows the last line; a short
// record is left as the read left it.
void read_palette_record() { dos::fread(&Color256Palette, sizeof(ExtendedPalette), 1, PCXFile); }

}  // namespace

// Draws a full picture at the top-left corner of the screen, then installs
// its palette (into the master palette too if it is the first one).
void displaypcxfile(const char* FileName, int mode, std::int32_t Start_Address) {
  open_picture(FileName, 0, Start_Address);
  for (unsigned ScanNum = 0; ScanNum < ImageHeight; ++ScanNum) {
    ExpandScanLine(PCXFile);
    draw_row(std::uint16_t(ScanNum * kScreenWidth), std::uint16_t(ImageWidth), mode);
  }
  read_palette_record();
  InstallPCXFilePalette();
  close_picture();
}

// Draws a cut-out at (XPOS, YPOS) in the colours the DAC holds; its own
// palette is not read.
void displaypccfile(const char* FileName, int mode, std::uint16_t XPOS, std::uint16_t YPOS,
                    std::int32_t Start_Address) {
  open_picture(FileName, 1, Start_Address);
  draw_cutout_rows(mode, XPOS, YPOS);
  close_picture();
}

// Blacks out the screen, draws a cut-out at (XPOS, YPOS), makes its palette
// the master palette and fades the whole screen in to it.
void displaypccfile2(const char* FileName, int mode, std::uint16_t XPOS, std::uint16_t YPOS,
                     std::int32_t Start_Address) {
  open_picture(FileName, 1, Start_Address);
  brightCtrl(0, 256, R_, G_, B_, 0);
  draw_cutout_rows(mode, XPOS, YPOS);
  read_palette_record();
  close_picture();
  for (int Index = 0; Index < 256; ++Index) {
    ColorRegister& c = Color256Palette.Palette[Index];
    c.Red >>= 2;
    c.Green >>= 2;
    c.Blue >>= 2;
    R_[Index] = c.Red;
    G_[Index] = c.Green;
    B_[Index] = c.Blue;
  }
  Fade_In();
}
