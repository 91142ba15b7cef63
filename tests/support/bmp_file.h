// BMP file images for tests, written here byte by byte, independently of the device's readers:
// any size, 1 to 32 bits per pixel, bottom-up or top-down, plain or with bit-field masks.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform.h"

namespace testkit {

using PixelFn = std::function<COLORREF(int x, int y)>;  // y from the top

inline PixelFn Solid(COLORREF c) {
  return [c](int, int) { return c; };
}

struct BmpFormat {
  int bitsPerPixel = 24;
  bool topDown = false;
  DWORD compression = BI_RGB;      // or BI_BITFIELDS, with masks, for 16 and 32 bits
  DWORD masks[3] = {0, 0, 0};      // red, green, blue
  std::vector<COLORREF> palette;   // up to 8 bits; a pixel takes the index of its colour (0 if absent)
};

namespace bmp_detail {

inline void Put(std::vector<uint8_t>* out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// An 8-bit component placed under a mask, keeping its high bits.
inline uint32_t UnderMask(uint32_t component, DWORD mask) {
  if (mask == 0) return 0;
  int shift = 0, bits = 0;
  while (!((mask >> shift) & 1)) ++shift;
  while ((mask >> (shift + bits)) & 1) ++bits;
  const uint32_t value = bits >= 8 ? component << (bits - 8) : component >> (8 - bits);
  return value << shift;
}

inline uint32_t Packed(COLORREF c, const BmpFormat& f) {
  if (f.compression == BI_BITFIELDS)
    return UnderMask(GetRValue(c), f.masks[0]) | UnderMask(GetGValue(c), f.masks[1]) |
           UnderMask(GetBValue(c), f.masks[2]);
  if (f.bitsPerPixel == 16)  // 5-5-5, the plain 16-bit layout
    return (uint32_t(GetRValue(c)) >> 3) << 10 | (uint32_t(GetGValue(c)) >> 3) << 5 | uint32_t(GetBValue(c)) >> 3;
  return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | uint32_t(GetBValue(c));
}

inline uint32_t IndexOf(COLORREF c, const std::vector<COLORREF>& palette) {
  for (size_t i = 0; i < palette.size(); ++i)
    if (palette[i] == c) return static_cast<uint32_t>(i);
  return 0;
}

}  // namespace bmp_detail

inline std::vector<uint8_t> BmpFile(int width, int height, const PixelFn& pixel, const BmpFormat& f = {}) {
  using namespace bmp_detail;
  const int bpp = f.bitsPerPixel;
  const size_t stride = ((static_cast<size_t>(width) * bpp + 31) / 32) * 4;
  std::vector<uint8_t> rows;
  for (int r = 0; r < height; ++r) {
    const int y = f.topDown ? r : height - 1 - r;
    std::vector<uint8_t> row(stride, 0);
    for (int x = 0; x < width; ++x) {
      const COLORREF c = pixel(x, y);
      if (bpp <= 8) {
        const uint32_t index = IndexOf(c, f.palette);
        const int perByte = 8 / bpp;
        row[x / perByte] |= static_cast<uint8_t>(index << (8 - bpp * (x % perByte + 1)));
      } else {
        const uint32_t v = Packed(c, f);
        for (int b = 0; b < bpp / 8; ++b) row[x * (bpp / 8) + b] = static_cast<uint8_t>(v >> (8 * b));
      }
    }
    rows.insert(rows.end(), row.begin(), row.end());
  }
  const uint32_t extra = (f.compression == BI_BITFIELDS ? 12 : 0) + static_cast<uint32_t>(f.palette.size()) * 4;
  const uint32_t offBits = 14 + 40 + extra;
  std::vector<uint8_t> out = {'B', 'M'};
  Put(&out, offBits + static_cast<uint32_t>(rows.size()), 4);
  Put(&out, 0, 4);
  Put(&out, offBits, 4);
  Put(&out, 40, 4);
  Put(&out, static_cast<uint32_t>(width), 4);
  Put(&out, static_cast<uint32_t>(f.topDown ? -height : height), 4);
  Put(&out, 1, 2);
  Put(&out, static_cast<uint32_t>(bpp), 2);
  Put(&out, f.compression, 4);
  Put(&out, static_cast<uint32_t>(rows.size()), 4);
  Put(&out, 2835, 4);
  Put(&out, 2835, 4);
  Put(&out, static_cast<uint32_t>(f.palette.size()), 4);
  Put(&out, 0, 4);
  if (f.compression == BI_BITFIELDS)
    for (DWORD m : f.masks) Put(&out, m, 4);
  for (COLORREF c : f.palette) out.insert(out.end(), {GetBValue(c), GetGValue(c), GetRValue(c), 0});
  out.insert(out.end(), rows.begin(), rows.end());
  return out;
}

}  // namespace testkit
