// Fonts from LOGFONTW and ExtTextOutW: cell sizes, faces, colours, background modes and clipping.
// Built for both platforms: the faces differ (DejaVu on the simulated device, the system's on
// Win32), so texts are compared by extents and where ink falls, never by their pixels.
#include "gdi_test_util.h"
#include "support/test_platform.h"

namespace {

// Measures and draws short texts with fonts made from a LOGFONTW, then judges them by their
// extents and by counting pixels of one exact colour. MakeFont gives a font the caller must
// delete; Extent selects it just long enough to measure, while the drawing tests keep it selected
// and put the old font back before deleting it. Ground, ink and paper are distinct pure colours,
// so a count shows where ink or background fell.
HFONT MakeFont(LONG height, LONG weight = FW_NORMAL, BYTE pitch = VARIABLE_PITCH) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfPitchAndFamily = pitch;
  return CreateFontIndirectW(&lf);
}

// The previous font is back in place on return, so the caller can delete font at once. The length
// comes from wcslen, so text must end in a null.
SIZE Extent(HDC dc, HFONT font, LPCWSTR text) {
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size{};
  EXPECT_TRUE(GetTextExtentPoint32W(dc, text, static_cast<int>(wcslen(text)), &size));
  SelectObject(dc, old);
  return size;
}

// The right and bottom edges are exclusive: {0, 0, 80, 5} covers 400 pixels. Blended edge pixels
// of smoothed text do not equal c and are not counted.
int Count(HDC dc, RECT r, COLORREF c) {
  int n = 0;
  for (int y = r.top; y < r.bottom; y++)
    for (int x = r.left; x < r.right; x++) n += GetPixel(dc, x, y) == c;
  return n;
}

}  // namespace

TEST_F(GdiTest, FontHeightsAndFaces) {
  // This test measures without drawing, so the bitmap need not fit the text.
  MemDc m(Make565(8, 8));
  struct Case {
    const char* what;
    LONG height;
    int minCell, maxCell;
  };
  // When true, the zero-height case accepts cells from 12 to 20 instead of exactly 12.
  const bool systemDefault =
      KNOWN_DIFFERENCE(Win32, "a font of height 0 takes the system's default cell (16 units under Wine); the "
                              "device's is 12");
  // A positive height sets the whole cell, a negative one the em: 20 x 1.16 = 23.2, so 22 to 25
  // leaves room for rounding.
  const Case cases[] = {
      {"positive: the cell height", 20, 20, 20},
      {"zero: the default", 0, 12, systemDefault ? 20 : 12},
      // DejaVu's Windows ascent and descent add up to about 1.16 em.
      {"negative: the character height", -20, 22, 25},
  };
  for (const Case& c : cases) {
    HFONT font = MakeFont(c.height);
    ASSERT_NE(font, nullptr) << c.what;
    SIZE s = Extent(m.dc(), font, TEXT("Hg"));
    EXPECT_GE(s.cy, c.minCell) << c.what << ": saw " << s.cy;
    EXPECT_LE(s.cy, c.maxCell) << c.what << ": saw " << s.cy;
    EXPECT_GT(s.cx, 0) << c.what;
    DeleteObject(font);
  }
  HFONT mono = MakeFont(-12, FW_NORMAL, FIXED_PITCH);
  HFONT sans = MakeFont(-12);
  HFONT bold = MakeFont(-24, FW_SEMIBOLD);
  // This is 599, one below FW_SEMIBOLD, to pin down the exact weight at which the face changes.
  HFONT regular = MakeFont(-24, FW_SEMIBOLD - 1);
  HFONT normal = MakeFont(-24, FW_NORMAL);
  HFONT heavy = MakeFont(-24, FW_BOLD);
  EXPECT_EQ(Extent(m.dc(), mono, TEXT("iiii")).cx, Extent(m.dc(), mono, TEXT("WWWW")).cx) << "fixed pitch: one advance";
  EXPECT_LT(Extent(m.dc(), sans, TEXT("iiii")).cx, Extent(m.dc(), sans, TEXT("WWWW")).cx) << "proportional";
  EXPECT_GT(Extent(m.dc(), heavy, TEXT("WWWW")).cx, Extent(m.dc(), normal, TEXT("WWWW")).cx) << "bold, wider";
  const LONG at600 = Extent(m.dc(), bold, TEXT("WWWW")).cx, below = Extent(m.dc(), regular, TEXT("WWWW")).cx;
  if (KNOWN_DIFFERENCE(Win32, "the system's faces turn bold at a weight of their own, not at 600 as the device's"))
    EXPECT_EQ(at600, below) << "599 and 600: the same face";
  else
    EXPECT_GT(at600, below) << "from 600 on: bold, wider";
  // Extent also expects the call to succeed, so empty text is valid input of zero width.
  SIZE empty = Extent(m.dc(), sans, TEXT(""));
  EXPECT_EQ(empty.cx, 0);
  DeleteObject(mono);
  DeleteObject(sans);
  DeleteObject(bold);
  DeleteObject(regular);
  DeleteObject(normal);
  DeleteObject(heavy);
}

// (x, y) is the top-left of the text cell; OPAQUE fills the cell with the background colour.
TEST_F(GdiTest, TextColoursAndBackgroundModes) {
  const COLORREF ground = RGB(0, 0, 255), ink = RGB(255, 0, 0), paper = RGB(0, 255, 0);
  for (int mode : {OPAQUE, TRANSPARENT}) {
    // Each mode gets a new bitmap, and 24 bits keep the three colours exact.
    MemDc m(Make888(80, 40, 24));
    Fill(m.dc(), 0, 0, 80, 40, ground);
    HFONT font = MakeFont(20, FW_BOLD);
    HGDIOBJ old = SelectObject(m.dc(), font);
    SetTextColor(m.dc(), ink);
    SetBkColor(m.dc(), paper);
    SetBkMode(m.dc(), mode);
    SIZE s{};
    GetTextExtentPoint32W(m.dc(), TEXT("EH"), 2, &s);
    EXPECT_TRUE(ExtTextOutW(m.dc(), 10, 5, 0, nullptr, TEXT("EH"), 2, nullptr));
    RECT cell = {10, 5, 10 + s.cx, 5 + s.cy};
    const char* name = mode == OPAQUE ? "OPAQUE" : "TRANSPARENT";
    EXPECT_GT(Count(m.dc(), cell, ink), 20) << name << ": solid ink inside the cell";
    // This corner lies outside the strokes of the E, so it shows the background alone.
    EXPECT_EQ(GetPixel(m.dc(), 10, 5), mode == OPAQUE ? paper : ground) << name << ": top-left of the cell";
    EXPECT_EQ(Count(m.dc(), {0, 0, 80, 5}, ground), 80 * 5) << name << ": above the cell untouched";
    // The cell starts at y = 5, so 35 - cy rows lie below it: with cy = 20, 15 rows of 80 make
    // 1200 pixels.
    EXPECT_EQ(Count(m.dc(), {0, 5 + s.cy, 80, 40}, ground), 80 * (35 - s.cy)) << name << ": below untouched";
    // Covers columns 0 to 8; column 9, next to the cell, is left out of the check.
    EXPECT_EQ(Count(m.dc(), {0, 0, 9, 40}, ground), 9 * 40) << name << ": left of the cell untouched";
    EXPECT_EQ(Count(m.dc(), cell, paper) > 0, mode == OPAQUE) << name << ": background in the cell";
    SelectObject(m.dc(), old);
    DeleteObject(font);
  }
}

TEST_F(GdiTest, TextClippingAndOpaqueRectangle) {
  const COLORREF ground = RGB(0, 0, 255), ink = RGB(255, 255, 255), paper = RGB(255, 0, 0);
  MemDc m(Make565(100, 30));
  HFONT font = MakeFont(24, FW_BOLD, FIXED_PITCH);
  HGDIOBJ old = SelectObject(m.dc(), font);
  SetTextColor(m.dc(), ink);
  SetBkColor(m.dc(), paper);
  SIZE s{};
  GetTextExtentPoint32W(m.dc(), TEXT("MMMMMM"), 6, &s);
  // The text starts at x = 2 and the clip ends at 20, so a width over 40 gives the unclipped case
  // something to draw past it.
  ASSERT_GT(s.cx, 40);
  struct Case {
    const char* what;
    UINT options;
    bool expectInkPastClip;
  } cases[] = {{"ETO_CLIPPED", ETO_CLIPPED, false}, {"no clip", 0, true}};
  for (const Case& c : cases) {
    // Plain ground again, so the counts do not include the previous case's drawing.
    Fill(m.dc(), 0, 0, 100, 30, ground);
    RECT clip = {0, 0, 20, 30};
    EXPECT_TRUE(ExtTextOutW(m.dc(), 2, 2, c.options, &clip, TEXT("MMMMMM"), 6, nullptr));
    EXPECT_GT(Count(m.dc(), clip, ink), 10) << c.what << ": ink inside the clip";
    RECT past = {20, 0, 100, 30};
    EXPECT_EQ(Count(m.dc(), past, ink) > 0, c.expectInkPastClip) << c.what << ": ink past the clip";
    // A new DC starts in OPAQUE mode, so paper is drawn with the text and must stop at the same
    // clip.
    EXPECT_EQ(Count(m.dc(), past, paper) > 0, c.expectInkPastClip) << c.what << ": background past the clip";
  }
  // ETO_OPAQUE fills the whole rectangle with the background colour, even in TRANSPARENT mode.
  Fill(m.dc(), 0, 0, 100, 30, ground);
  SetBkMode(m.dc(), TRANSPARENT);
  // The last pixel inside is (99, 29) and x = 49 is just outside, so the three reads below test
  // the box's edges.
  RECT box = {50, 0, 100, 30};
  EXPECT_TRUE(ExtTextOutW(m.dc(), 52, 2, ETO_OPAQUE | ETO_CLIPPED, &box, TEXT("M"), 1, nullptr));
  EXPECT_EQ(GetPixel(m.dc(), 99, 29), paper);
  EXPECT_EQ(GetPixel(m.dc(), 50, 0), paper);
  EXPECT_EQ(GetPixel(m.dc(), 49, 0), ground);
  EXPECT_GT(Count(m.dc(), box, ink), 10);
  SelectObject(m.dc(), old);
  DeleteObject(font);
}

TEST_F(GdiTest, ManyFontsStayCheap) {
  // A paint creates two fonts; a thousand paints must not open a thousand faces or leak.
  for (int i = 0; i < 2000; i++) {
    // Heights run from 10 to 16 while the weight alternates, so the same 14 combinations keep
    // coming back.
    HFONT f = MakeFont(10 + i % 7, i % 2 ? FW_BOLD : FW_NORMAL, FIXED_PITCH);
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(DeleteObject(f));
  }
}
