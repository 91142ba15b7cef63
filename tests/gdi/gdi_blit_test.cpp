// Copies, stretches, colour-keyed blits, fills and single pixels across layouts.
#include "gdi_test_util.h"
#include "support/test_platform.h"

namespace {

// Ties a label for failure messages to a factory whose signature is the same for every pixel
// format, so a test can loop over formats and hand each new bitmap to a MemDc. The factory takes
// only a size and a row order; a format that needs masks or a colour table has to set them itself.
struct Layout {
  const char* name;
  HBITMAP (*make)(int w, int h, bool topDown);
};

HBITMAP Make565Dib(int w, int h, bool topDown) { return Make565(w, h, nullptr, topDown); }
// A 16-bit DIB without colour masks is 5-5-5 by the Win32 rule, so none are given here. A negative
// height asks for top-down rows: h of 3 with topDown becomes -3.
HBITMAP Make555Dib(int w, int h, bool topDown) {
  DibInfo info(w, topDown ? -h : h, 16);
  void* bits;
  return CreateDIBSection(nullptr, info.info(), DIB_RGB_COLORS, &bits, nullptr, 0);
}
HBITMAP Make24Dib(int w, int h, bool topDown) { return Make888(w, h, 24, nullptr, topDown); }
HBITMAP Make32Dib(int w, int h, bool topDown) { return Make888(w, h, 32, nullptr, topDown); }
HBITMAP Make8Dib(int w, int h, bool topDown) {
  DibInfo info(w, topDown ? -h : h, 8);
  auto* colors = reinterpret_cast<RGBQUAD*>(info.extra);
  // A quad starts with blue, so the index holds three bits of blue, then three of green, then two
  // of red. Index 0x47 gives blue 0x40, green 0x20 and red 0xC0, the exact colour the round-trip
  // test sets. The brightest entry is RGB(0xC0, 0xE0, 0xE0), so white has no exact match.
  for (int i = 0; i < 256; i++) colors[i] = RGBQUAD{BYTE(i & 0xE0), BYTE((i << 3) & 0xE0), BYTE((i << 6) & 0xC0), 0};
  void* bits;
  return CreateDIBSection(nullptr, info.info(), DIB_RGB_COLORS, &bits, nullptr, 0);
}

const Layout kLayouts[] = {{"565", Make565Dib}, {"555", Make555Dib}, {"888", Make24Dib}, {"8888", Make32Dib}};

}  // namespace

// Colours exact in every layout listed, so a copy between any two must keep them.
TEST_F(GdiTest, BitBltKeepsColoursAcrossLayoutsAndRowOrders) {
  // Each channel is 0 or 255, which a 5- or 6-bit field stores as all zeros or all ones and widens
  // back unchanged. The index is the source column.
  const COLORREF colours[] = {RGB(255, 0, 0), RGB(0, 0, 255), RGB(255, 255, 255), RGB(0, 0, 0), RGB(255, 0, 255)};
  for (const Layout& from : kLayouts) {
    for (const Layout& to : kLayouts) {
      for (bool fromTopDown : {true, false}) {
        MemDc src(from.make(5, 3, fromTopDown));
        // One pixel larger each way and in the opposite row order: the copy at (1,1) reaches the
        // right and bottom edges, while row 0 and column 0 keep the zeros of a new DIB section.
        MemDc dst(to.make(6, 4, !fromTopDown));
        for (int x = 0; x < 5; x++) Fill(src.dc(), x, 0, x + 1, 3, colours[x]);
        // A marker in one corner shows up a flipped copy: it belongs at (5,3) in the destination,
        // and reversed rows would put it at (5,1).
        SetPixel(src.dc(), 4, 2, RGB(0, 255, 0));
        EXPECT_TRUE(BitBlt(dst.dc(), 1, 1, 5, 3, src.dc(), 0, 0, SRCCOPY));
        std::string what = std::string(from.name) + (fromTopDown ? " top-down" : " bottom-up") + " -> " + to.name;
        for (int x = 0; x < 4; x++) EXPECT_EQ(GetPixel(dst.dc(), 1 + x, 2), colours[x]) << what << " x " << x;
        EXPECT_EQ(GetPixel(dst.dc(), 5, 3), RGB(0, 255, 0)) << what << ": bottom-right pixel";
        EXPECT_EQ(GetPixel(dst.dc(), 0, 0), RGB(0, 0, 0)) << what << ": outside the copy";
      }
    }
  }
}

TEST_F(GdiTest, PixelsRoundTripThroughEachLayout) {
  struct Case {
    const char* layout;
    HBITMAP (*make)(int, int, bool);
    // SetPixel returns the colour as stored, so one expected value serves it and GetPixel. Green
    // 0x34 keeps 6 in five bits and widens to 0x31, but keeps 13 in six bits and comes back as
    // 0x34.
    COLORREF set, expected;
  } cases[] = {
      // 565 keeps the top 5/6/5 bits and widens them by bit replication.
      {"565", Make565Dib, RGB(0x12, 0x34, 0x56), RGB(0x10, 0x34, 0x52)},
      {"565", Make565Dib, RGB(255, 0, 255), RGB(255, 0, 255)},
      {"555", Make555Dib, RGB(0x12, 0x34, 0x56), RGB(0x10, 0x31, 0x52)},
      {"888", Make24Dib, RGB(0x12, 0x34, 0x56), RGB(0x12, 0x34, 0x56)},
      {"8888", Make32Dib, RGB(0x12, 0x34, 0x56), RGB(0x12, 0x34, 0x56)},
      {"8-bit palette", Make8Dib, RGB(0xC0, 0x20, 0x40), RGB(0xC0, 0x20, 0x40)},
  };
  for (const Case& c : cases) {
    MemDc m(c.make(3, 3, false));
    EXPECT_EQ(SetPixel(m.dc(), 1, 2, c.set), c.expected) << c.layout;
    EXPECT_EQ(GetPixel(m.dc(), 1, 2), c.expected) << c.layout;
    // Column 3 is the first one past a width of 3. CLR_INVALID has its top byte set, so it cannot
    // be confused with a real RGB colour.
    EXPECT_EQ(GetPixel(m.dc(), 3, 0), CLR_INVALID) << c.layout << ": outside the bitmap";
    EXPECT_EQ(GetPixel(m.dc(), -1, 0), CLR_INVALID) << c.layout << ": outside the bitmap";
  }
  // The bits of a bottom-up DIB start with the bottom row.
  void* bits = nullptr;
  // The address in bits is good only while the bitmap exists, so the DC holding it must outlive
  // the read below.
  MemDc m(Make565(2, 2, &bits, false));
  SetPixel(m.dc(), 0, 1, RGB(255, 0, 255));
  // Row 1 is the bottom row of two and so comes first in memory. Red 31 shifted by 11 plus blue 31
  // makes 0xF81F.
  EXPECT_EQ(static_cast<uint16_t*>(bits)[0], 0xF81F) << "first stored pixel of a bottom-up DIB";
}

TEST_F(GdiTest, BitBltClipsToBothBitmaps) {
  struct Case {
    int x, y, cx, cy, sx, sy;
    // Right and bottom are exclusive. The rectangle is what remains after clipping to both
    // bitmaps: in the first case the 4x4 blit at (-2,-1) loses two columns and a row to the
    // destination's edge, and its fourth row to the source's height of 3, which leaves 2x2.
    RECT painted;  // in the destination
  } cases[] = {
      {-2, -1, 4, 4, 0, 0, {0, 0, 2, 2}},   // off the destination's top-left
      {6, 5, 4, 4, 0, 0, {6, 5, 8, 6}},     // off its bottom-right
      {0, 0, 4, 4, -1, -2, {1, 2, 4, 4}},   // source rectangle before the source
      {0, 0, 8, 6, 2, 1, {0, 0, 2, 2}},     // source rectangle past the source
  };
  for (const Case& c : cases) {
    MemDc src(Make565(4, 3));
    MemDc dst(Make565(8, 6));
    Fill(src.dc(), 0, 0, 4, 3, RGB(255, 0, 0));
    Fill(dst.dc(), 0, 0, 8, 6, RGB(0, 0, 255));
    // Clipping is no failure: the call still answers TRUE when only part of the rectangle can be
    // drawn.
    EXPECT_TRUE(BitBlt(dst.dc(), c.x, c.y, c.cx, c.cy, src.dc(), c.sx, c.sy, SRCCOPY));
    for (int y = 0; y < 6; y++)
      for (int x = 0; x < 8; x++) {
        bool inside = x >= c.painted.left && x < c.painted.right && y >= c.painted.top && y < c.painted.bottom;
        EXPECT_EQ(GetPixel(dst.dc(), x, y), inside ? RGB(255, 0, 0) : RGB(0, 0, 255))
            << "blit at (" << c.x << "," << c.y << ") from (" << c.sx << "," << c.sy << "), pixel " << x << "," << y;
      }
  }
}

TEST_F(GdiTest, NegativeSizesAndOtherRopsAreRefused) {
  MemDc src(Make565(4, 4));
  MemDc dst(Make565(4, 4));
  const bool desktop = KNOWN_DIFFERENCE(Win32, "BitBlt and StretchBlt take negative extents (a mirrored copy) and "
                                               "every raster operation; our model of the device takes only positive "
                                               "sizes and SRCCOPY, the one operation the plug-in uses");
  EXPECT_EQ(BitBlt(dst.dc(), 0, 0, -2, 2, src.dc(), 0, 0, SRCCOPY) != FALSE, desktop);
  EXPECT_EQ(StretchBlt(dst.dc(), 0, 0, 2, 2, src.dc(), 0, 0, -2, 2, SRCCOPY) != FALSE, desktop);
  EXPECT_FALSE(TransparentImage(dst.dc(), 0, 0, 2, -2, src.dc(), 0, 0, 2, 2, 0));
  EXPECT_EQ(BitBlt(dst.dc(), 0, 0, 2, 2, src.dc(), 0, 0, 0x00EE0086) != FALSE, desktop) << "SRCPAINT";
}

TEST_F(GdiTest, StretchBltScalesWithNearestPixels) {
  MemDc src(Make888(2, 2, 24));
  MemDc dst(Make565(6, 4));
  SetPixel(src.dc(), 0, 0, RGB(255, 0, 0));
  SetPixel(src.dc(), 1, 0, RGB(0, 255, 0));
  SetPixel(src.dc(), 0, 1, RGB(0, 0, 255));
  SetPixel(src.dc(), 1, 1, RGB(255, 255, 255));
  EXPECT_TRUE(StretchBlt(dst.dc(), 0, 0, 6, 4, src.dc(), 0, 0, 2, 2, SRCCOPY));
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 6; x++) {
      // Each source pixel becomes a block 3 wide and 2 high. Destination (3,1) maps to column 3 *
      // 2 / 6 = 1 and row 1 * 2 / 4 = 0, which is green; blended edges would fail here.
      COLORREF want = y < 2 ? (x < 3 ? RGB(255, 0, 0) : RGB(0, 255, 0)) : (x < 3 ? RGB(0, 0, 255) : RGB(255, 255, 255));
      EXPECT_EQ(GetPixel(dst.dc(), x, y), want) << "pixel " << x << "," << y;
    }
  // Shrinking 4:1 and a source rectangle running past the source: the part outside is not drawn.
  MemDc wide(Make565(8, 1));
  // Four columns of one colour feed each destination pixel at 4:1, so the result does not depend
  // on which column of the group is sampled.
  for (int x = 0; x < 8; x++) SetPixel(wide.dc(), x, 0, x < 4 ? RGB(255, 0, 0) : RGB(0, 0, 255));
  MemDc small(Make565(4, 1));
  Fill(small.dc(), 0, 0, 4, 1, RGB(0, 255, 0));
  EXPECT_TRUE(StretchBlt(small.dc(), 0, 0, 2, 1, wide.dc(), 0, 0, 8, 1, SRCCOPY));
  EXPECT_EQ(GetPixel(small.dc(), 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(small.dc(), 1, 0), RGB(0, 0, 255));
  // Columns 6 to 9 are asked for but only 6 and 7 exist. Destination column 3 maps to column 9, so
  // it must keep the green fill, which the previous stretch left alone because it painted only
  // columns 0 and 1.
  EXPECT_TRUE(StretchBlt(small.dc(), 0, 0, 4, 1, wide.dc(), 6, 0, 4, 2, SRCCOPY));
  EXPECT_EQ(GetPixel(small.dc(), 0, 0), RGB(0, 0, 255)) << "inside the source";
  EXPECT_EQ(GetPixel(small.dc(), 3, 0), RGB(0, 255, 0)) << "past the source: left as it was";
}

// The key is compared in the source's layout: for 565, 0xFF00FF means the stored 0xF81F, so a
// near-magenta that stores as the same value is keyed out too, and one that does not is drawn.
TEST_F(GdiTest, TransparentImageKeysInTheSourceLayout) {
  struct Case {
    const char* what;
    HBITMAP (*make)(int, int, bool);
    // RGB(250, 3, 251) reduces to 31, 0, 31 in 5-6-5 and stores as 0xF81F, equal to the key. Green
    // 4 reduces to 1 instead of 0, which stores as 0xF83F and is drawn.
    COLORREF pixel;
    bool keyedOut;
  } cases[] = {
      {"565 magenta", Make565Dib, RGB(255, 0, 255), true},
      {"565 near magenta, same stored value", Make565Dib, RGB(250, 3, 251), true},
      {"565 near magenta, other value", Make565Dib, RGB(255, 4, 255), false},
      {"888 magenta", Make24Dib, RGB(255, 0, 255), true},
      {"888 near magenta", Make24Dib, RGB(250, 3, 251), false},
      {"8888 magenta", Make32Dib, RGB(255, 0, 255), true},
  };
  for (const Case& c : cases) {
    for (bool stretched : {false, true}) {
      MemDc src(c.make(4, 2, false));
      MemDc dst(Make888(8, 4, 24));
      Fill(src.dc(), 0, 0, 4, 2, RGB(255, 0, 0));
      SetPixel(src.dc(), 1, 0, c.pixel);
      Fill(dst.dc(), 0, 0, 8, 4, RGB(0, 0, 255));
      int scale = stretched ? 2 : 1;
      EXPECT_TRUE(TransparentImage(dst.dc(), 0, 0, 4 * scale, 2 * scale, src.dc(), 0, 0, 4, 2, RGB(255, 0, 255)));
      // Reading the source back gives the colour after its own layout has rounded it, which is
      // what reaches the destination when the pixel is not keyed out.
      COLORREF drawn = c.keyedOut ? RGB(0, 0, 255) : GetPixel(src.dc(), 1, 0);
      EXPECT_EQ(GetPixel(dst.dc(), 1 * scale, 0), drawn) << c.what << (stretched ? ", stretched" : "");
      EXPECT_EQ(GetPixel(dst.dc(), 0, 0), RGB(255, 0, 0)) << c.what;
      EXPECT_EQ(GetPixel(dst.dc(), 4 * scale - 1, 2 * scale - 1), RGB(255, 0, 0)) << c.what;
      // Unstretched, the image covers only 4x2 and this corner keeps the blue fill; at double size
      // it is the last pixel drawn.
      EXPECT_EQ(GetPixel(dst.dc(), 7, 3), stretched ? RGB(255, 0, 0) : RGB(0, 0, 255)) << c.what;
    }
  }
}

// As the painting code draws a gauge: the bitmap handle itself as source, from its lower half.
TEST_F(GdiTest, TransparentImageTakesABitmapAsSource) {
  HBITMAP gauge = Make565(4, 4);
  {
    MemDc holder(Make565(1, 1));
    // A plain DC is used to paint the gauge because the bare bitmap handle is needed afterwards,
    // free of any DC.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, gauge);
    Fill(dc, 0, 0, 4, 2, RGB(255, 0, 0));
    Fill(dc, 0, 2, 4, 4, RGB(255, 0, 255));
    SetPixel(dc, 2, 3, RGB(0, 255, 0));
    // The gauge has to leave the DC before it serves as a source and is deleted; a bitmap still
    // selected may be refused by DeleteObject.
    SelectObject(dc, old);
    DeleteDC(dc);
  }
  MemDc dst(Make888(4, 2, 24));
  Fill(dst.dc(), 0, 0, 4, 2, RGB(0, 0, 255));
  // Source rows start at 2, so destination (2,1) reads the green pixel at (2,3) and the magenta
  // around it is skipped. If the offset were ignored, (0,0) would turn red instead of staying
  // blue.
  EXPECT_TRUE(TransparentImage(dst.dc(), 0, 0, 4, 2, gauge, 0, 2, 4, 2, RGB(255, 0, 255)));
  EXPECT_EQ(GetPixel(dst.dc(), 2, 1), RGB(0, 255, 0));
  EXPECT_EQ(GetPixel(dst.dc(), 1, 1), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(dst.dc(), 0, 0), RGB(0, 0, 255));
  EXPECT_TRUE(DeleteObject(gauge));
}

TEST_F(GdiTest, FillRectClipsAndHonoursTheNullBrush) {
  MemDc m(Make565(4, 4));
  // The right and bottom edges are exclusive: clipped to the bitmap, this paints columns and rows
  // 0 and 1, so (1,1) is the last red pixel and (2,1) is untouched.
  Fill(m.dc(), -5, -5, 2, 2, RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(m.dc(), 1, 1), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(m.dc(), 2, 1), RGB(0, 0, 0));
  RECT all = {0, 0, 4, 4};
  // The null brush still reports success, so only the pixel check that follows can tell that
  // nothing was painted.
  EXPECT_NE(FillRect(m.dc(), &all, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH))), 0);
  EXPECT_EQ(GetPixel(m.dc(), 1, 1), RGB(255, 0, 0)) << "the null brush paints nothing";
  EXPECT_NE(FillRect(m.dc(), &all, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH))), 0);
  // Five bits keep 16 of 128 and widen it to 132; six bits keep 32 and widen it to 130, hence the
  // slightly uneven grey.
  EXPECT_EQ(GetPixel(m.dc(), 3, 3), RGB(132, 130, 132)) << "128 grey stored in 565";
  // Left and top exceed right and bottom. Pixel (2,2) lies between the corners and is still grey
  // from the fill above, so it shows which rule applied.
  RECT empty = {3, 3, 1, 1};
  Fill(m.dc(), empty.left, empty.top, empty.right, empty.bottom, RGB(255, 255, 255));
  if (KNOWN_DIFFERENCE(Win32, "FillRect paints an inverted rectangle between its corners; the device paints nothing"))
    EXPECT_EQ(GetPixel(m.dc(), 2, 2), RGB(255, 255, 255));
  else
    EXPECT_EQ(GetPixel(m.dc(), 2, 2), RGB(132, 130, 132)) << "an inverted rectangle paints nothing";
}

// Monochrome and 4-bit bitmaps keep the leftmost pixel in the high bits of each byte.
TEST_F(GdiTest, LowDepthBitmapsAsSourceAndDestination) {
  // CreateBitmap expects each row padded to 16 bits, so three pixels take two bytes. 0x80 sets
  // column 0 of the top row, 0x40 column 1 of the next.
  const uint8_t rows[2][2] = {{0x80, 0x00}, {0x40, 0x00}};
  HBITMAP mono = CreateBitmap(3, 2, 1, 1, rows);
  MemDc m(mono);
  EXPECT_EQ(GetPixel(m.dc(), 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(m.dc(), 1, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(m.dc(), 1, 1), RGB(255, 255, 255));
  MemDc colour(Make565(3, 2));
  EXPECT_TRUE(BitBlt(colour.dc(), 0, 0, 3, 2, m.dc(), 0, 0, SRCCOPY));
  EXPECT_EQ(GetPixel(colour.dc(), 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(colour.dc(), 0, 1), RGB(0, 0, 0));
  // Into a 4-bit DIB: colours go to their nearest table entry.
  DibInfo info(3, 2, 4);
  auto* table = reinterpret_cast<RGBQUAD*>(info.extra);
  table[0] = RGBQUAD{0, 0, 0, 0};
  table[1] = RGBQUAD{0, 0, 255, 0};  // red: the quad is blue, green, red
  table[2] = RGBQUAD{255, 0, 0, 0};
  // Without a count, a 4-bit DIB has 16 table entries; this limits the table to the three filled
  // in above.
  info.header.biClrUsed = 3;
  void* bits = nullptr;
  MemDc four(CreateDIBSection(nullptr, info.info(), DIB_RGB_COLORS, &bits, nullptr, 0));
  // Neither this colour nor the blue below is in the table, so an exact lookup would miss:
  // 250,10,0 is closest to entry 1 and 0,0,240 to entry 2.
  Fill(colour.dc(), 0, 0, 3, 2, RGB(250, 10, 0));
  SetPixel(colour.dc(), 1, 0, RGB(0, 0, 240));
  EXPECT_TRUE(BitBlt(four.dc(), 0, 0, 3, 2, colour.dc(), 0, 0, SRCCOPY));
  EXPECT_EQ(GetPixel(four.dc(), 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(four.dc(), 1, 0), RGB(0, 0, 255));
  // Bottom-up: the top row is stored last; indices 1, 2, 1 pack as 0x12 0x10.
  const uint8_t* top = static_cast<uint8_t*>(bits) + 4;
  EXPECT_EQ(top[0], 0x12) << "first byte of the top row";
  EXPECT_EQ(top[1], 0x10) << "second byte of the top row";
}

// Full-width copies between bitmaps of one layout move whole blocks of rows: check the rows land
// in place, shifted, in either row order.
TEST_F(GdiTest, FullWidthSameLayoutCopiesKeepRowOrder) {
  for (const Layout& layout : kLayouts) {
    for (bool topDown : {true, false}) {
      MemDc src(layout.make(3, 4, topDown));
      MemDc dst(layout.make(3, 4, topDown));
      const COLORREF rows[4] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 255)};
      for (int y = 0; y < 4; y++) Fill(src.dc(), 0, y, 3, y + 1, rows[y]);
      // Shifted down by one, the fourth source row falls off the bottom and only three rows move.
      // Destination row y then holds rows[y - 1], and a block copied from the wrong end would show
      // a different colour.
      EXPECT_TRUE(BitBlt(dst.dc(), 0, 1, 3, 4, src.dc(), 0, 0, SRCCOPY));
      std::string what = std::string(layout.name) + (topDown ? " top-down" : " bottom-up");
      EXPECT_EQ(GetPixel(dst.dc(), 2, 0), RGB(0, 0, 0)) << what << ": row 0 untouched";
      for (int y = 1; y < 4; y++) EXPECT_EQ(GetPixel(dst.dc(), 1, y), rows[y - 1]) << what << " row " << y;
    }
  }
}
