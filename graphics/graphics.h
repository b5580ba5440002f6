// Screen and image primitives for the 320 x 200, 256-colour mode (13h).
//
// Coordinates are unsigned, (0, 0) at the top-left; rectangles are given by
// two corners, both included, in either order. Nothing clips and nothing
// checks its arguments. Copy modes: for memtomem, getcomposition,
// virtualscreen2 and the picture operations, 0 is the transparent copy
// (source bytes of 0 are not stored) and anything else the opaque copy;
// putimage256 alone takes 1 for transparent.
#pragma once

#include <cstdint>

#include "platform/far_ptr.h"

using pc::FarPtr;

// SETVMODE: BIOS video mode (13h graphics, 03h text). The result means nothing.
std::int16_t setvmode(std::int16_t video_mode);
// MONITOR: 1 turns the picture off, 0 on; video memory and DAC keep their contents.
void monitor_onoff(std::uint8_t blank);
// VERTICAL: returns at the beginning of the next vertical retrace.
void vertical_retrace();
// FILLBOX: fills a rectangle of the visible screen with one colour.
void fill_box(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2, std::uint8_t color);
// UISWAP: exchanges two unsigned values.
void uiswap(std::uint16_t* first, std::uint16_t* second);
// MEMTOMEM: moves count bytes, offsets advancing within their segments.
void memtomem(std::uint16_t dest_seg, std::uint16_t dest_off, std::uint16_t src_seg, std::uint16_t src_off,
              std::uint16_t count, std::uint8_t mode);
// MEMTOMEM: rows of moves, the same as one memtomem per row: row k (0 to
// rows - 1) moves count bytes from offset src_off + k * src_pitch to
// dest_off + k * dest_pitch, offsets wrapping within their segments.
void memtomem_rows(std::uint16_t dest_seg, std::uint16_t dest_off, std::uint16_t dest_pitch, std::uint16_t src_seg,
                   std::uint16_t src_off, std::uint16_t src_pitch, std::uint16_t count, std::uint32_t rows,
                   std::uint8_t mode);
// SMTOSM: memtomem by far pointers, always opaque.
void smemtosmem(FarPtr dest, FarPtr src, std::uint16_t count);

// Image blocks: width x height pixels behind a 3-byte header
//   byte 0: width - 1, at most 255;  byte 1: the rest of width - 1 above 255;
//   byte 2: height - 1;  then the rows, top first, width bytes each.
// Widths 1 to 511, heights 1 to 256. The caller owns a block and frees it
// with farfree.

// IMAGESI: allocates a block for the rectangle and stores it at *block_ptr;
// no memory ends the program ("Not enough memory!").
void imagesize256(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2, FarPtr* block_ptr);
// VIRGETIM: copies a rectangle of a 320-wide buffer into a block, header included.
void getimagevirtual(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2, FarPtr block,
                     FarPtr buffer);
// PUTIMAGE: draws a block on the screen; mode 1 transparent, any other opaque.
void putimage256(std::uint16_t x, std::uint16_t y, std::int16_t mode, FarPtr block);
// GETCOM: draws a block into a 320-wide buffer; mode 0 transparent, any other opaque.
void getcomposition(FarPtr block, std::uint16_t x, std::uint16_t y, FarPtr buffer, std::int16_t mode);
// VIRTUAL2: copies a rectangle of a 320-wide buffer to the screen at (dest_x, dest_y).
void virtualscreen2(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2, std::uint16_t dest_x,
                    std::uint16_t dest_y, std::int16_t mode, FarPtr buffer);
