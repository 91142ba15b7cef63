// BMP files: one set of checks for every platform; no allocation before they have all passed.
#include "bmp_file.h"

#include <string.h>

namespace {

// Built byte by byte, so the value depends on neither alignment nor the machine's byte order: 36
// 00 reads as 54.
DWORD U16(const BYTE* p) { return DWORD(p[0]) | (DWORD(p[1]) << 8); }
DWORD U32(const BYTE* p) { return DWORD(p[0]) | (DWORD(p[1]) << 8) | (DWORD(p[2]) << 16) | (DWORD(p[3]) << 24); }

const DWORD kFileHeader = 14;
const DWORD kInfoHeader = 40;
const DWORD kLargestHeader = 124;  // BITMAPV5HEADER

}  // namespace

// Returns null when the file is accepted, otherwise the reason for refusal. Only acceptance fills
// the whole of out; a late refusal may already have written the masks.
const char* CheckBmp(const BYTE* data, DWORD size, BmpLayout* out) {
  if (data == nullptr || size < kFileHeader + kInfoHeader) return "too short for a BMP header";
  if (data[0] != 'B' || data[1] != 'M') return "no BM signature";
  const DWORD offBits = U32(data + 10);
  const BYTE* h = data + kFileHeader;
  const DWORD headerSize = U32(h);
  // The OS/2 core header (12 bytes) is not taken.
  if (headerSize < kInfoHeader || headerSize > kLargestHeader || kFileHeader + headerSize > size)
    return "unsupported header size";
  const LONG width = LONG(U32(h + 4));
  const LONG height = LONG(U32(h + 8));
  const DWORD planes = U16(h + 12), bpp = U16(h + 14), compression = U32(h + 16), clrUsed = U32(h + 32);
  if (planes != 1) return "planes is not 1";
  // A negative height means rows stored top-down. 0x80000000 is refused because its negation does
  // not fit a LONG.
  if (width <= 0 || height == 0 || DWORD(height) == 0x80000000u) return "empty or negative size";
  const DWORD rows = height < 0 ? DWORD(-height) : DWORD(height);
  if (DWORD(width) > DWORD(kMaxPictureSide) || rows > DWORD(kMaxPictureSide)) return "picture too large";
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return "unsupported depth";
  const bool bitfields = compression == BI_BITFIELDS;
  if (compression != BI_RGB && !(bitfields && (bpp == 16 || bpp == 32)))
    return "compressed pixels (RLE, JPEG or PNG) are not taken";

  DWORD tableStart = kFileHeader + headerSize;
  if (bitfields) {
    // A 40-byte header is followed by the three masks; the larger headers hold them in place.
    const DWORD masksAt = kFileHeader + kInfoHeader;
    // With a 40-byte header the masks lie at 54 to 65, so what follows starts at 66.
    if (headerSize == kInfoHeader) tableStart += 12;
    if (masksAt + 12 > size) return "masks past the end";
    for (int i = 0; i < 3; i++) out->masks[i] = U32(data + masksAt + 4 * i);
  } else {
    for (int i = 0; i < 3; i++) out->masks[i] = 0;
  }
  DWORD colors = 0;
  if (bpp <= 8) {
    const DWORD max = 1u << bpp;
    if (clrUsed > max) return "colour table larger than the depth allows";
    // Zero stands for a full table: at 8 bits per pixel, 256 entries or 1024 bytes. Above 8 bits
    // the count stays 0 and clrUsed is ignored.
    colors = clrUsed != 0 ? clrUsed : max;
  }
  // Every figure below is bounded by the checks above, so 64 bits cannot overflow.
  const unsigned long long headersEnd = (unsigned long long)tableStart + colors * 4ull;
  if (headersEnd > size) return "colour table past the end";
  if (offBits < headersEnd || offBits > size) return "pixel offset inside the headers or past the end";
  // Rows are padded to a multiple of four bytes: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 =
  // 3 words, so 12 bytes.
  const unsigned long long stride = ((unsigned long long)DWORD(width) * bpp + 31) / 32 * 4;
  if ((unsigned long long)offBits + stride * rows > size) return "rows past the end of the data";

  out->width = int(width);
  out->height = int(rows);
  out->topDown = height < 0;
  out->bpp = int(bpp);
  out->bitfields = bitfields;
  out->colorCount = colors;
  out->colorTableAt = tableStart;
  out->pixelsAt = offBits;
  out->stride = DWORD(stride);
  return nullptr;
}

// Nothing is checked against the data's size here, so p must come from a CheckBmp call that
// accepted this same data. The caller owns the bitmap returned; null means it could not be
// created.
HBITMAP DibSectionFromBmp(const BYTE* data, const BmpLayout& p) {
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
  } info;
  memset(&info, 0, sizeof(info));
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = p.width;
  // The sign carries the row order back to the DIB section, which lets the pixels be copied in one
  // block.
  info.header.biHeight = p.topDown ? -p.height : p.height;
  info.header.biPlanes = 1;
  info.header.biBitCount = WORD(p.bpp);
  info.header.biCompression = p.bitfields ? BI_BITFIELDS : BI_RGB;
  info.header.biClrUsed = p.colorCount;
  if (p.bitfields) {
    // The three masks take the place of the first three colour entries, right behind the 40-byte
    // header. No table competes for the space, since bitfields occur only at 16 and 32 bits.
    memcpy(info.colors, p.masks, sizeof(p.masks));
  } else {
    // At most 256 entries are copied, the size of info.colors, because CheckBmp caps the count at
    // 1 << bpp for depths up to 8.
    for (DWORD i = 0; i < p.colorCount; i++) {
      const BYTE* q = data + p.colorTableAt + 4 * i;
      info.colors[i].rgbBlue = q[0];
      info.colors[i].rgbGreen = q[1];
      info.colors[i].rgbRed = q[2];
      info.colors[i].rgbReserved = 0;
    }
  }
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, (const BITMAPINFO*)&info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr) return nullptr;
  if (bits == nullptr) {
    DeleteObject(bitmap);
    return nullptr;
  }
  // The file keeps its rows in the order the DIB section keeps them.
  memcpy(bits, data + p.pixelsAt, size_t(p.stride) * size_t(p.height));
  return bitmap;
}
