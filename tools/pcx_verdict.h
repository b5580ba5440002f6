// The verdict of pcxtool's info and decode: the library's reader run over
// a picture as it reads one, and every reason why it would not show the
// picture as the file means it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "picture/loadpcx.h"
#include "picture/loadpcx_state.h"

namespace pcxtool {

// The picture of info and decode: its file, its offset, and whether it is a cut-out.
struct Source {
  std::string name;
  std::int32_t at = 0;
  bool pcc = false;
};

// The most a cut-out can show of a row (the line buffer) and of its height
// (the screen, drawn from row 0).
constexpr unsigned kCutoutMostWidth = sizeof PixelColorNum;
constexpr unsigned kCutoutMostHeight = 200;

struct Size {
  long width = 0, height = 0;
};
// "W x H".
std::string text_of(Size s);

// The size the header gives a picture: X2 - X1 + 1 by Y2 - Y1 + 1, up to
// 65536 x 65536 (negative when a corner lies past the other).
Size header_size(const PCX_File& header);

// The size the header gives a cut-out: X2 + 1 by Y2 + 1, from its own (0, 0).
Size cutout_size(const PCX_File& header);

// What the display draws of a cut-out: X2 + 1 by Y2 + 1 in its 16-bit
// words, so that 65535 + 1 is 0 and draws nothing.
Size cutout_drawn(const PCX_File& header);

// What the reader meets in a picture: the header, the lines it decodes (200
// for a full picture, Y2 + 1 for a cut-out), and the 769 bytes after them
// that it takes as the palette record.
struct Examination {
  bool opened = false;
  PCX_File header{};
  unsigned lines_taken = 0;       // the lines the reader decodes
  unsigned lines = 0;             // of those, the ones complete in the file
  long data_start = 0;            // file offset of the first line
  long data_end = 0;              // file offset after the last complete line
  std::size_t record_bytes = 0;   // of the palette record, as many as the file holds
  ExtendedPalette record{};       // zeros beyond them
  long after_record = 0;          // bytes after the record
};

// Runs the reader over the picture as readpcxfilebuf (a cut-out: as
// displaypccfile2) does, and notes what it meets.
Examination examine(const Source& source);

// Every reason why the library does not show the picture as the file means
// it; none when it does. A full picture is read as 320 x 200 whatever the
// header says; a cut-out is drawn X2 + 1 by Y2 + 1 at (0, 0) of the screen.
// Either way the palette record must follow the last line the reader takes.
std::vector<std::string> reasons_against(const Examination& e, bool pcc);

// The verdict in one line: whether the library shows the picture as the file
// means it, and if not, every reason.
std::string verdict(const std::vector<std::string>& reasons, bool pcc);

// A byte as "0x0A".
std::string hex8(int value);

}  // namespace pcxtool
