// The BMP forms the device's loaders take, checked the same way on every platform before
// anything is allocated, and the DIB section that holds a checked file's pixels.
//
// Taken: a BITMAPINFOHEADER (or its V2 to V5 extensions) with 1, 4, 8, 16, 24 or 32 bits,
// uncompressed, or BI_BITFIELDS at 16 and 32 bits, rows bottom-up or top-down (negative height).
// Refused: the OS/2 core header, RLE4, RLE8, embedded JPEG or PNG, and every file whose headers,
// colour table or rows do not lie inside it.
#pragma once

#include "platform.h"

// Either side of a picture that the loaders and the decoder take at most.
enum : int { kMaxPictureSide = 10000 };
// Larger than any BMP file that the side limit lets through.
enum : unsigned long { kMaxBmpFileBytes = 10000UL * 10000UL * 4UL + 4096UL };

struct BmpLayout {
  int width;
  int height;  // positive; topDown says which row comes first
  bool topDown;
  int bpp;
  bool bitfields;
  DWORD masks[3];
  DWORD colorCount;       // entries of the colour table, 0 above 8 bits
  DWORD colorTableAt;     // byte offset of the colour table
  DWORD pixelsAt;         // byte offset of the first stored row
  DWORD stride;           // bytes per stored row
};

// Answers null when the file is a BMP of a form listed above, filling layout; otherwise the
// reason it is refused.
const char* CheckBmp(const BYTE* data, DWORD size, BmpLayout* layout);

// A DIB section of the file's own depth and row order holding its pixels; null when it cannot
// be made. data must have passed CheckBmp with this layout.
HBITMAP DibSectionFromBmp(const BYTE* data, const BmpLayout& layout);
