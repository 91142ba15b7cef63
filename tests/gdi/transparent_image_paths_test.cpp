// TransparentImage's direct loops against the general path they replace: the same bytes for every
// layout, size, stretch, offset and key, including copies that reach past either bitmap.
#include <cstring>
#include <string>

#include "device_control.h"
#include "gdi_test_util.h"

namespace {

struct Dib {
  HBITMAP bitmap = nullptr;
  void* bits = nullptr;
  size_t bytes = 0;
};

// A DIB section of a layout by name: "565", "555", "888", "8888", "8888bgr" or "8".
Dib MakeDib(const std::string& layout, int w, int h, bool topDown) {
  int bpp = layout == "565" || layout == "555" ? 16 : layout == "888" ? 24 : layout == "8" ? 8 : 32;
  DibInfo info(w, topDown ? -h : h, bpp, layout == "565" || layout == "8888bgr" ? BI_BITFIELDS : BI_RGB);
  if (layout == "565") {
    info.extra[0] = 0xF800, info.extra[1] = 0x07E0, info.extra[2] = 0x001F;
  } else if (layout == "8888bgr") {
    info.extra[0] = 0x0000FF, info.extra[1] = 0x00FF00, info.extra[2] = 0xFF0000;
  } else if (layout == "8") {
    auto* colors = reinterpret_cast<RGBQUAD*>(info.extra);
    for (int i = 0; i < 256; i++) colors[i] = RGBQUAD{BYTE(i * 37), BYTE(i * 11), BYTE(i & 0xF0 ? 255 : 0), 0};
  }
  Dib d;
  d.bitmap = CreateDIBSection(nullptr, info.info(), DIB_RGB_COLORS, &d.bits, nullptr, 0);
  d.bytes = static_cast<size_t>((w * bpp + 31) / 32 * 4) * h;
  return d;
}

// Noise in which about a third of the pixels are the key (as SetPixel stores it) or a colour that
// differs from it in one low bit.
void Scatter(HDC dc, int w, int h, COLORREF key, uint32_t seed) {
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      seed = seed * 1664525u + 1013904223u;
      uint32_t r = seed >> 8;
      COLORREF c = (r & 7) < 2 ? key : (r & 7) == 2 ? (key ^ 0x010000) : (r & 0xFFFFFF);
      SetPixel(dc, x, y, c);
    }
  }
}

struct Copy {
  int xDest, yDest, wDest, hDest, xSrc, ySrc, wSrc, hSrc;
};

// The copy made twice from one scattered source onto one scattered destination, once by the
// general path and once by the direct loops; true when both leave the same bytes.
bool SameBytesByBothPaths(const char* from, const char* to, int srcW, int srcH, int dstW, int dstH, bool srcTopDown,
                          bool dstTopDown, COLORREF key, const Copy& c, uint32_t srcSeed, uint32_t dstSeed) {
  Dib src = MakeDib(from, srcW, srcH, srcTopDown);
  Dib general = MakeDib(to, dstW, dstH, dstTopDown);
  Dib direct = MakeDib(to, dstW, dstH, dstTopDown);
  bool same = false;
  if (src.bitmap && general.bitmap && direct.bitmap) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, src.bitmap);
    Scatter(dc, srcW, srcH, key, srcSeed);
    SelectObject(dc, general.bitmap);
    Scatter(dc, dstW, dstH, RGB(1, 2, 3), dstSeed);
    memcpy(direct.bits, general.bits, general.bytes);
    simdev::UseDirectGdiLoops(false);
    EXPECT_TRUE(TransparentImage(dc, c.xDest, c.yDest, c.wDest, c.hDest, src.bitmap, c.xSrc, c.ySrc, c.wSrc, c.hSrc,
                                 key));
    simdev::UseDirectGdiLoops(true);
    SelectObject(dc, direct.bitmap);
    EXPECT_TRUE(TransparentImage(dc, c.xDest, c.yDest, c.wDest, c.hDest, src.bitmap, c.xSrc, c.ySrc, c.wSrc, c.hSrc,
                                 key));
    same = memcmp(direct.bits, general.bits, general.bytes) == 0;
    SelectObject(dc, old);
    DeleteDC(dc);
  }
  EXPECT_TRUE(src.bitmap && general.bitmap && direct.bitmap) << "the bitmaps of the copy";
  DeleteObject(src.bitmap);
  DeleteObject(general.bitmap);
  DeleteObject(direct.bitmap);
  return same;
}

}  // namespace

TEST_F(GdiTest, TransparentImageDirectLoopsGiveTheGeneralPathsBytes) {
  const char* sources[] = {"565", "888", "8888", "8888bgr", "555", "8"};
  const char* destinations[] = {"565", "888"};
  const COLORREF keys[] = {RGB(255, 0, 255), RGB(0, 0, 0), RGB(0x12, 0x34, 0x56)};
  const int srcW = 13, srcH = 9, dstW = 23, dstH = 17;
  const Copy copies[] = {
      {0, 0, 13, 9, 0, 0, 13, 9},        // whole source, unscaled
      {3, 2, 6, 5, 4, 3, 6, 5},          // inner part
      {-2, -3, 13, 9, 0, 0, 13, 9},      // past the destination's top-left
      {15, 12, 13, 9, 0, 0, 13, 9},      // past its bottom-right
      {1, 1, 8, 6, -3, -2, 8, 6},        // from before the source
      {2, 2, 8, 6, 9, 6, 8, 6},          // past the source
      {0, 0, 23, 17, 0, 0, 13, 9},       // stretched by odd factors
      {1, 2, 26, 18, 0, 0, 13, 9},       // doubled
      {0, 0, 7, 5, 0, 0, 13, 9},         // shrunk
      {4, 3, 11, 3, 2, 1, 7, 6},         // wider and shorter
      {-5, -4, 30, 25, 1, 1, 11, 7},     // stretched past the destination
      {2, 1, 17, 13, -2, -1, 16, 12},    // stretched from past the source
      {0, 0, 3, 40, 5, 0, 1, 9},         // one column
  };
  for (const char* from : sources) {
    for (const char* to : destinations) {
      for (bool topDown : {true, false}) {
        for (COLORREF key : keys) {
          for (const Copy& c : copies) {
            EXPECT_TRUE(SameBytesByBothPaths(from, to, srcW, srcH, dstW, dstH, topDown, !topDown, key, c, 7, 11))
                << from << (topDown ? " top-down" : " bottom-up") << " onto " << to << ", key " << std::hex << key
                << std::dec << ", copy " << c.xDest << "," << c.yDest << " " << c.wDest << "x" << c.hDest << " from "
                << c.xSrc << "," << c.ySrc << " " << c.wSrc << "x" << c.hSrc;
          }
        }
      }
    }
  }
}

// Rows longer than the loops' own chunks (the 24-bit source is widened a few hundred pixels at a
// time), from an offset that splits the chunks unevenly.
TEST_F(GdiTest, TransparentImageDirectLoopsGiveTheGeneralPathsBytesOnLongRows) {
  const int srcW = 601, srcH = 2, dstW = 603, dstH = 3;
  const COLORREF key = RGB(255, 0, 255);
  for (const char* from : {"565", "888", "8888"})
    EXPECT_TRUE(
        SameBytesByBothPaths(from, "565", srcW, srcH, dstW, dstH, false, false, key, {1, 1, 599, 2, 2, 0, 599, 2}, 5, 13))
        << from;
}
