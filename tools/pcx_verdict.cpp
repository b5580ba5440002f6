#include "tools/pcx_verdict.h"

#include <algorithm>
#include <cstdio>

#include "platform/dos.h"
#include "tools/pcxtool.h"

namespace pcxtool {

std::string hex8(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", unsigned(value) & 0xFF);
  return text;
}

std::string text_of(Size s) { return std::to_string(s.width) + " x " + std::to_string(s.height); }

// The size the header gives a picture: X2 - X1 + 1 by Y2 - Y1 + 1, up to
// 65536 x 65536 (negative when a corner lies past the other).
Size header_size(const PCX_File& header) {
  const PCXFileHeader& h = header.PCXHeader;
  return {long(h.X2) - long(h.X1) + 1, long(h.Y2) - long(h.Y1) + 1};
}

// The size the header gives a cut-out: X2 + 1 by Y2 + 1, from its own (0, 0).
Size cutout_size(const PCX_File& header) {
  return {long(header.PCXHeader.X2) + 1, long(header.PCXHeader.Y2) + 1};
}

// What the display draws of a cut-out: X2 + 1 by Y2 + 1 in its 16-bit
// words, so that 65535 + 1 is 0 and draws nothing.
Size cutout_drawn(const PCX_File& header) {
  return {std::uint16_t(header.PCXHeader.X2 + 1), std::uint16_t(header.PCXHeader.Y2 + 1)};
}

// Runs the reader over the picture as readpcxfilebuf (a cut-out: as
// displaypccfile2) does, and notes what it meets.
Examination examine(const Source& source) {
  Examination e;
  const ProgramRun run = run_program([&] {
    if (ReadPCXFileHdr(source.name.c_str(), source.pcc, source.at) != 0) return;
    e.opened = true;
    e.header = PCXData;
    e.lines_taken = source.pcc ? unsigned(cutout_drawn(PCXData).height) : ImageHeight;
    e.data_start = dos::ftell(PCXFile);
    while (e.lines < e.lines_taken && ExpandScanLine(PCXFile)) ++e.lines;
    e.data_end = dos::ftell(PCXFile);
    e.record_bytes = dos::fread(&e.record, 1, sizeof e.record, PCXFile);
    while (dos::fgetc(PCXFile) != EOF) ++e.after_record;
    dos::fclose(PCXFile);
    PCXFile = nullptr;
  });
  e.opened = e.opened && !run.exited;
  return e;
}

// Every reason why the library does not show the picture as the file means
// it; none when it does. A full picture is read as 320 x 200 whatever the
// header says; a cut-out is drawn X2 + 1 by Y2 + 1 at (0, 0) of the screen.
// Either way the palette record must follow the last line the reader takes.
std::vector<std::string> reasons_against(const Examination& e, bool pcc) {
  const PCXFileHeader& h = e.header.PCXHeader;
  const PCXInfo& info = e.header.Info;
  std::vector<std::string> reasons;
  if (h.Header != 0x0A) reasons.push_back("the manufacturer byte is " + hex8(h.Header) + ", not 0x0A");
  if (h.Encode != 1) reasons.push_back("not run-length encoded (Encode " + std::to_string(h.Encode) + ")");
  if (h.BitPerPix != 8) reasons.push_back("not 8 bits per pixel (BitPerPix " + std::to_string(h.BitPerPix) + ")");
  if (info.NumOfPlanes != 1) reasons.push_back("not one plane (NumOfPlanes " + std::to_string(info.NumOfPlanes) + ")");

  unsigned row_pixels = ImageWidth;  // the bytes of each line that become pixels of a row
  if (!pcc) {
    const Size size = header_size(e.header);
    if (size.width != long(ImageWidth) || size.height != long(ImageHeight))
      reasons.push_back("the header gives " + text_of(size) + ", not " + text_of({long(ImageWidth), long(ImageHeight)}) +
                        " (the reader takes " + std::to_string(ImageHeight) + " lines and the first " +
                        std::to_string(ImageWidth) + " bytes of each, and reads the palette after the " +
                        std::to_string(ImageHeight) + "th line)");
  } else {
    const Size size = cutout_drawn(e.header);
    if (h.X1 != 0 || h.Y1 != 0)
      reasons.push_back("the header's corner X1 Y1 is " + std::to_string(h.X1) + " " + std::to_string(h.Y1) +
                        ", not 0 0 (the display draws X2 + 1 by Y2 + 1 pixels)");
    if (size.width == 0 || size.width > long(kCutoutMostWidth) || size.height == 0 || size.height > long(kCutoutMostHeight))
      reasons.push_back("a cut-out of " + text_of(size) + " (X2 + 1 by Y2 + 1), not 1 x 1 to " +
                        text_of({kCutoutMostWidth, kCutoutMostHeight}) + " (the display draws at most " +
                        std::to_string(kCutoutMostWidth) + " pixels of a row, and the screen has " +
                        std::to_string(kCutoutMostHeight) + " rows)");
    row_pixels = unsigned(std::min(size.width, long(kCutoutMostWidth)));
  }
  const unsigned line_length = std::uint16_t(info.NumOfPlanes * info.BytesPerLine);
  if (line_length < row_pixels)
    reasons.push_back("lines of " + std::to_string(line_length) + " bytes (NumOfPlanes x BytesPerLine), fewer than the " +
                      std::to_string(row_pixels) + " pixels taken from each");

  if (e.lines < e.lines_taken)
    reasons.push_back("the file ends inside the picture, in line " + std::to_string(e.lines + 1) + " of " +
                      std::to_string(e.lines_taken));
  const std::string where = "at " + std::to_string(e.data_end) + ", where the reader reads the palette";
  if (e.record_bytes == 0) {
    reasons.push_back("no palette record " + where + ": the file ends there");
  } else {
    if (e.record.ExtendedPalette != 0x0C)
      reasons.push_back("no 0x0C marker " + where + " (the byte there is " + hex8(e.record.ExtendedPalette) + ")");
    if (e.record_bytes < sizeof e.record)
      reasons.push_back("only " + std::to_string(e.record_bytes - 1) + " of the 768 palette bytes after the marker " +
                        where);
  }
  return reasons;
}

// The verdict in one line: whether the library shows the picture as the file
// means it, and if not, every reason.
std::string verdict(const std::vector<std::string>& reasons, bool pcc) {
  const std::string what = pcc ? " this cut-out as the file means it" : " this picture as the file means it";
  if (reasons.empty()) return (pcc ? "the display shows" : "the reader shows") + what;
  std::string text = (pcc ? "the display does not show" : "the reader does not show") + what + ": ";
  for (std::size_t k = 0; k < reasons.size(); ++k) text += (k ? "; " : "") + reasons[k];
  return text;
}

}  // namespace pcxtool
