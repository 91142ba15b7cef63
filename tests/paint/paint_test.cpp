// Painting: the gauge's halves and fill, the icon rows, the selected variants, the texts and
// their clip, the background, and skins that cannot be loaded.
#include <gtest/gtest.h>

#include "paint_test_support.h"

using namespace imgtest;
using namespace painttest;

namespace {

// Each channel is 0 or 255, values that a 16-bit surface keeps too, so the tests can compare
// colours exactly.
const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kRed = RGB(255, 0, 0);
const COLORREF kBlue = RGB(0, 0, 255);
const COLORREF kCyan = RGB(0, 255, 255);
const COLORREF kYellow = RGB(255, 255, 0);
const COLORREF kBlack = RGB(0, 0, 0);
const COLORREF kGreen = RGB(0, 255, 0);
const COLORREF kMagenta = RGB(255, 0, 255);

// A gauge: base half in one colour, fill half in another, the last column of both transparent,
// and any odd last row black.
PixelFn Gauge(int width, int height, COLORREF base, COLORREF fill) {
  return [=](int x, int y) {
    // Integer division finds the odd row: height 41 gives 40, so row 40 is black, while height 40
    // has no such row.
    if (y >= (height / 2) * 2) return kBlack;
    // Magenta is the colour the paint leaves out; the tests expect the white canvas to show
    // through here.
    if (x == width - 1) return kMagenta;
    return y < height / 2 ? base : fill;
  };
}

PixelFn Icon(COLORREF battery, COLORREF external) {
  return [=](int x, int y) {
    // The transparent column comes before the row choice, so it runs through both 16-row icons.
    if (x == 0) return kMagenta;
    return y < 16 ? battery : external;
  };
}

// Fixture whose skins, paths and positions are ready while the show switches stay as a new state
// has them, so each test turns on just what it looks at. Canvas, state and background are made
// anew for each test; within a test the background and the state carry over from one paint to the
// next.
class PaintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteDeviceFile(u"\\Storage\\Skins\\gauge.bmp", BmpFile(100, 40, Gauge(100, 40, kBlue, kRed)));
    WriteDeviceFile(u"\\Storage\\Skins\\gauge_sel.bmp", BmpFile(100, 40, Gauge(100, 40, kCyan, kYellow)));
    WriteDeviceFile(u"\\Storage\\Skins\\gauge41.bmp", BmpFile(100, 41, Gauge(100, 41, kBlue, kRed)));
    WriteDeviceFile(u"\\Storage\\Skins\\icon.bmp", BmpFile(16, 32, Icon(kCyan, kYellow)));
    WriteDeviceFile(u"\\Storage\\Skins\\icon_sel.bmp", BmpFile(16, 32, Icon(kBlue, kRed)));
    std::vector<uint8_t> cut = BmpFile(16, 32, Solid(kBlue));
    // A BMP row takes at least 4 bytes, so 32 rows need 128 or more; 70 bytes cannot hold them,
    // though the file still starts like a good one.
    cut.resize(70);
    WriteDeviceFile(u"\\Storage\\Skins\\cut.bmp", cut);
    SetPath(state.m_skinUnselectedPath, u"\\Storage\\Skins\\gauge.bmp");
    SetPath(state.m_skinSelectedPath, u"\\Storage\\Skins\\gauge_sel.bmp");
    SetPath(state.m_stateUnselectedPath, u"\\Storage\\Skins\\icon.bmp");
    SetPath(state.m_stateSelectedPath, u"\\Storage\\Skins\\icon_sel.bmp");
    state.m_marginLeft = 10;
    state.m_marginRight = 10;
    // GaugeRow and the icon checks repeat these offsets as plain numbers, so a change here must be
    // made there too.
    state.m_skinX = 5;
    state.m_skinY = 2;
    state.m_stateX = 120;
    state.m_stateY = 3;
  }

  // Goes through the release check, which fails if the number of live bitmaps changes. A paint
  // that loads the background for the first time must therefore call Paint directly.
  void PaintOnce(BOOL selected = 0) { PaintAndCheckRelease(state, background, PaintEvent(canvas.dc, rect, selected)); }

  // The colour of each column of one row of the gauge's area, 101 columns from its left edge.
  std::vector<COLORREF> GaugeRow(int row) const {
    std::vector<COLORREF> out;
    // The 5 and 2 are the skin position from SetUp, so row 0 starts at canvas pixel 13,6. Column
    // 100 lies just past the 100-wide bitmap, and a row of -1 reads the line above it.
    for (int x = 0; x <= 100; ++x) out.push_back(canvas.At(rect.left + 5 + x, rect.top + 2 + row));
    return out;
  }

  Canvas canvas{176, 60, kWhite};
  // Smaller than the canvas on all four sides, so anything drawn outside the rectangle lands on
  // white pixels and can be seen.
  RECT rect = {8, 4, 168, 48};
  PluginState state;
  ImageSurface background;
};

// The fill half covers columns [0, fill) over the base half; the last column is transparent.
std::vector<COLORREF> ExpectedGaugeRow(int fill, COLORREF base, COLORREF filled) {
  std::vector<COLORREF> out;
  // The test for column 99 comes first: even a fill of 100 leaves that column white, as it is
  // transparent, and column 100 is outside the bitmap.
  for (int x = 0; x <= 100; ++x) out.push_back(x >= 99 ? kWhite : x < fill ? filled : base);
  return out;
}

TEST_F(PaintTest, GaugeFillFollowsThePercentage) {
  struct Case {
    DWORD percent;
    LONG marginLeft, marginRight;
    // Left margin plus the percentage of the width between the margins, rounded down: 33% of 80 is
    // 26, and 10 more gives 36. Margins of 60/60 overlap, and the table expects a full gauge for
    // them, not 50 columns.
    int fill;
  } cases[] = {
      {50, 10, 10, 50}, {0, 10, 10, 10}, {100, 10, 10, 90}, {33, 10, 10, 36}, {100, 0, 0, 100},
      // Outside the bitmap: held to it.
      {255, 10, 10, 100}, {50, 60, 60, 100}, {0, -30, 0, 0},
  };
  state.m_showSkin = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.percent << "% margins " << c.marginLeft << "/" << c.marginRight);
    // Transparent columns keep whatever was there before, so each case must start from white.
    canvas.Fill(0, 0, 176, 60, kWhite);
    state.m_currentPercent = c.percent;
    state.m_marginLeft = c.marginLeft;
    state.m_marginRight = c.marginRight;
    PaintOnce();
    EXPECT_EQ(GaugeRow(0), ExpectedGaugeRow(c.fill, kBlue, kRed));
    EXPECT_EQ(GaugeRow(19), ExpectedGaugeRow(c.fill, kBlue, kRed));
    // The 40-row bitmap covers only 20 rows on screen, because its fill half is laid over the base
    // half and not below it.
    EXPECT_EQ(GaugeRow(20), std::vector<COLORREF>(101, kWhite)) << "halves of 20 rows";
    EXPECT_EQ(GaugeRow(-1), std::vector<COLORREF>(101, kWhite));
    EXPECT_EQ(canvas.At(rect.left + 4, rect.top + 2), kWhite);
  }
}

// Half of 41 rounds down to 20, so the base half is rows 0 to 19, the fill half rows 20 to 39, and
// row 40 belongs to neither. That row is the only black in the skin, so one black pixel anywhere
// on the canvas gives it away.
TEST_F(PaintTest, OddHeightGaugeNeverShowsItsLastRow) {
  SetPath(state.m_skinUnselectedPath, u"\\Storage\\Skins\\gauge41.bmp");
  state.m_showSkin = 1;
  state.m_currentPercent = 50;
  PaintOnce();
  EXPECT_EQ(GaugeRow(0), ExpectedGaugeRow(50, kBlue, kRed));
  EXPECT_EQ(GaugeRow(19), ExpectedGaugeRow(50, kBlue, kRed));
  EXPECT_EQ(GaugeRow(20), std::vector<COLORREF>(101, kWhite));
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 176; ++x) ASSERT_NE(canvas.At(x, y), kBlack) << x << "," << y;
}

TEST_F(PaintTest, IconRowFollowsThePowerSource) {
  struct Case {
    // Zero alone picks the battery row. The values 2 and 255 catch a comparison with 1, and
    // 0x80000000 catches a signed test for greater than zero.
    DWORD acLine;
    COLORREF expected;
  } cases[] = {{0, kCyan}, {1, kYellow}, {2, kYellow}, {255, kYellow}, {0x80000000u, kYellow}};
  state.m_showState = 1;
  const int x = rect.left + 120, y = rect.top + 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ACLineStatus " << c.acLine);
    canvas.Fill(0, 0, 176, 60, kWhite);
    state.m_acLineStatus = c.acLine;
    PaintOnce();
    EXPECT_EQ(canvas.At(x, y), kWhite) << "transparent column";
    EXPECT_EQ(canvas.At(x + 1, y), c.expected);
    EXPECT_EQ(canvas.At(x + 15, y + 15), c.expected);
    // The icon is 16 columns wide and one 16-row half is drawn, so this column and the row checked
    // next must stay white.
    EXPECT_EQ(canvas.At(x + 16, y), kWhite);
    EXPECT_EQ(canvas.At(x + 1, y + 16), kWhite) << "one row of 16";
  }
}

TEST_F(PaintTest, SelectedFlagTakesBothSelectedBitmaps) {
  state.m_showSkin = 1;
  state.m_showState = 1;
  state.m_currentPercent = 50;
  state.m_acLineStatus = 1;
  // The 7 is there to catch a comparison with TRUE: any nonzero flag has to count as selected, for
  // the gauge and the icon alike.
  for (BOOL selected : {0, 1, 7}) {
    SCOPED_TRACE(testing::Message() << "selected " << selected);
    canvas.Fill(0, 0, 176, 60, kWhite);
    PaintOnce(selected);
    EXPECT_EQ(GaugeRow(0), selected ? ExpectedGaugeRow(50, kCyan, kYellow) : ExpectedGaugeRow(50, kBlue, kRed));
    EXPECT_EQ(canvas.At(rect.left + 121, rect.top + 3), selected ? kRed : kYellow);
  }
}

TEST_F(PaintTest, SkinsThatCannotBeLoadedAreSkipped) {
  struct Case {
    const char16_t* gauge;
    const char16_t* icon;
  } cases[] = {
      {u"\\Storage\\Skins\\none.bmp", u"\\Storage\\Skins\\cut.bmp"},
      {u"\\Storage\\Skins\\cut.bmp", u""},
      {u"", u"\\Storage\\Skins\\none.bmp"},
  };
  state.m_showSkin = 1;
  state.m_showState = 1;
  state.m_currentPercent = 50;
  // A good paint first, so the record still holds the size of the last bitmap that loaded.
  PaintOnce();
  for (const Case& c : cases) {
    SCOPED_TRACE(simdev::ToUtf8(c.gauge) + " / " + simdev::ToUtf8(c.icon));
    canvas.Fill(0, 0, 176, 60, kWhite);
    // Changing the path is enough for the next paint to use it; these skins have no reload flag
    // such as the background's.
    SetPath(state.m_skinUnselectedPath, c.gauge);
    SetPath(state.m_stateUnselectedPath, c.icon);
    PaintOnce();
    // The whole canvas is scanned because a size left over from the good paint could otherwise
    // draw something anywhere.
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 176; ++x) ASSERT_EQ(canvas.At(x, y), kWhite) << x << "," << y;
  }
  // A good icon beside a bad gauge is still drawn.
  SetPath(state.m_stateUnselectedPath, u"\\Storage\\Skins\\icon.bmp");
  PaintOnce();
  // Cyan is the battery row of the unselected icon; this test never sets the line status, so it
  // also relies on a new state starting at zero.
  EXPECT_EQ(canvas.At(rect.left + 121, rect.top + 3), kCyan);
}

// Counts the pixels that differ from white in a rectangle of the canvas.
int Inked(const Canvas& canvas, int left, int top, int right, int bottom) {
  // Right and bottom are exclusive, so neighbouring areas such as 148 to 168 and 168 to 176 share
  // no column.
  int n = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) n += canvas.At(x, y) != kWhite;
  return n;
}

TEST_F(PaintTest, TextsUseTheHostColoursAndAreClippedToTheRectangle) {
  StringCchCopyW(state.m_percentText, kPercentTextCapacity, TEXT("100%"));
  StringCchCopyW(state.m_timeText, kTimeTextCapacity, TEXT("2 J 3 H 4 M"));
  state.m_showPercent = 1;
  // Positions count from the rectangle: 8 + 140 puts the text at column 148, with 20 columns left
  // before the edge. The time text starts at row 4 + 36 = 40, with 8 rows left.
  state.m_percentX = 140;  // runs past the right edge at 168
  state.m_percentY = 2;
  state.m_percentFontSize = 16;
  state.m_percentFontWeight = 700;
  state.m_showTime = 1;
  state.m_timeX = 4;
  state.m_timeY = 36;  // runs past the bottom edge at 48
  state.m_timeFontSize = 14;
  SetTextColor(canvas.dc, kBlue);
  SetBkMode(canvas.dc, TRANSPARENT);
  PaintOnce();
  // The DC belongs to the host, so the paint must hand back its text colour and background mode
  // unchanged.
  EXPECT_EQ(GetTextColor(canvas.dc), kBlue);
  EXPECT_EQ(GetBkMode(canvas.dc), TRANSPARENT);
  EXPECT_GT(Inked(canvas, 148, 6, 168, 24), 0) << "percent text inside the rectangle";
  EXPECT_GT(Inked(canvas, 12, 40, 80, 48), 0) << "time text inside the rectangle";
  EXPECT_EQ(Inked(canvas, 168, 0, 176, 60), 0) << "nothing right of the rectangle";
  EXPECT_EQ(Inked(canvas, 0, 48, 176, 60), 0) << "nothing below it";
  int blue = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 176; ++x) blue += canvas.At(x, y) == kBlue;
  // Smoothed glyph edges may be blends of blue and white, so the test asks for some pure blue and
  // not for all ink to be blue.
  EXPECT_GT(blue, 0) << "drawn in the DC's text colour";
}

TEST_F(PaintTest, TextsSwitchedOffDrawNothing) {
  StringCchCopyW(state.m_percentText, kPercentTextCapacity, TEXT("55%"));
  StringCchCopyW(state.m_timeText, kTimeTextCapacity, TEXT("3 H 20 M"));
  // Text and font size are both given, so the show switches alone keep the canvas white.
  state.m_percentFontSize = 20;
  PaintOnce();
  EXPECT_EQ(Inked(canvas, 0, 0, 176, 60), 0);
}

TEST_F(PaintTest, BackgroundDecodedOnceThenDrawnFromMemory) {
  WriteDeviceFile(u"\\Storage\\bg.bmp", BmpFile(40, 20, [](int x, int) { return x < 20 ? kGreen : kBlack; }));
  SetPath(state.m_backgroundPath, u"\\Storage\\bg.bmp");
  state.m_showBackground = 1;
  // A new state already asks for a load, which is why the first paint decodes without being told
  // to.
  ASSERT_EQ(state.m_reloadBackground, 1);
  simdev::GdiCounts before = simdev::LiveGdiObjects();
  HostEvent event = PaintEvent(canvas.dc, rect, 0);
  // Called directly and not through PaintOnce, since this paint is meant to leave one more bitmap
  // alive.
  Paint(state, background, &event);
  EXPECT_EQ(state.m_reloadBackground, 0);
  EXPECT_EQ(simdev::LiveGdiObjects().bitmaps, before.bitmaps + 1) << "the background alone persists";
  EXPECT_EQ(canvas.At(rect.left, rect.top), kGreen);
  // The last pixel of the 40 x 20 picture falls at offset 39,19 and the next column is white:
  // drawn at its own size from the rectangle's corner, neither stretched nor tiled.
  EXPECT_EQ(canvas.At(rect.left + 39, rect.top + 19), kBlack);
  EXPECT_EQ(canvas.At(rect.left + 40, rect.top), kWhite);
  // The file is gone; the picture is still drawn from memory.
  std::filesystem::remove(simdev::HostPath(u"\\Storage\\bg.bmp"));
  canvas.Fill(0, 0, 176, 60, kWhite);
  PaintOnce();
  EXPECT_EQ(canvas.At(rect.left, rect.top), kGreen);
  // A reload of a file that cannot be decoded keeps the picture and clears the flag.
  WriteDeviceFile(u"\\Storage\\bg.bmp", std::vector<uint8_t>(500, 0x42));
  state.m_reloadBackground = 1;
  PaintOnce();
  // Clearing the flag after a failure too means that a bad file is tried once per request, not
  // again at each paint.
  EXPECT_EQ(state.m_reloadBackground, 0);
  EXPECT_EQ(canvas.At(rect.left, rect.top), kGreen);
}

TEST_F(PaintTest, BackgroundThatCannotBeDecodedIsNotDrawn) {
  WriteDeviceFile(u"\\Storage\\bg.png", std::vector<uint8_t>(500, 0x42));
  SetPath(state.m_backgroundPath, u"\\Storage\\bg.png");
  state.m_showBackground = 1;
  HostEvent event = PaintEvent(canvas.dc, rect, 0);
  Paint(state, background, &event);
  EXPECT_EQ(state.m_reloadBackground, 0);
  // Unlike the failed reload in the test before, there is no earlier picture to fall back on, so
  // the surface stays empty.
  EXPECT_EQ(background.IsLoaded(), 0);
  EXPECT_EQ(Inked(canvas, 0, 0, 176, 60), 0);
}

}  // namespace

namespace {

// Layout numbers at the ends of 32 bits: positions and widths wrap as on the device (no undefined
// sum), whatever lands off the canvas is not drawn, and the device's GDI never throws.
TEST_F(PaintTest, NumbersAtTheLimitsWrapAndDrawOnlyWhatLandsInside) {
  struct Case {
    LONG marginLeft, marginRight;
    // All three cases end in a fill of 0. By the percentage rule with 32-bit wrapping, two margins
    // of INT32_MAX make the width between them 102; half is 51, and adding that to INT32_MAX wraps
    // to a negative fill, which is held to 0.
    DWORD percent;
  } margins[] = {{INT32_MIN, 10, 50}, {INT32_MIN, INT32_MIN, 100}, {INT32_MAX, INT32_MAX, 50}};
  state.m_showSkin = 1;
  for (const Case& c : margins) {
    SCOPED_TRACE(testing::Message() << "margins " << c.marginLeft << "/" << c.marginRight);
    canvas.Fill(0, 0, 176, 60, kWhite);
    state.m_marginLeft = c.marginLeft;
    state.m_marginRight = c.marginRight;
    state.m_currentPercent = c.percent;
    PaintOnce();
    EXPECT_EQ(GaugeRow(0), ExpectedGaugeRow(0, kBlue, kRed)) << "the wrapped fill is held to the bitmap";
  }
  state.m_marginLeft = 10;
  state.m_marginRight = 10;
  state.m_showState = 1;
  state.m_showPercent = 1;
  state.m_showTime = 1;
  StringCchCopyW(state.m_percentText, kPercentTextCapacity, TEXT("50%"));
  StringCchCopyW(state.m_timeText, kTimeTextCapacity, TEXT("1 J 2 H 3 M"));
  // INT32_MAX wraps as soon as the rectangle's origin is added. INT32_MAX - 8 plus the left edge
  // of 8 lands exactly on INT32_MAX, so there the wrap comes only when a width is added.
  const LONG far[] = {INT32_MAX, INT32_MIN, INT32_MAX - 8};
  for (LONG at : far) {
    SCOPED_TRACE(at);
    canvas.Fill(0, 0, 176, 60, kWhite);
    state.m_skinX = state.m_skinY = state.m_stateX = state.m_stateY = at;
    state.m_percentX = state.m_percentY = state.m_timeX = state.m_timeY = at;
    state.m_percentFontSize = state.m_timeFontSize = 1100000000;
    PaintOnce();
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 176; ++x) ASSERT_EQ(canvas.At(x, y), kWhite) << "drawn at " << x << "," << y;
  }
  // An absurd font size at an ordinary place draws what falls inside the rectangle only.
  state.m_showSkin = state.m_showState = 0;
  // Only the percent text comes back to the rectangle's corner; the time text keeps the last far
  // position.
  state.m_percentX = state.m_percentY = 0;
  // Negative sizes are tried as well, and INT32_MIN has no positive counterpart in 32 bits.
  for (LONG size : {1100000000, -1100000000, INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE(size);
    canvas.Fill(0, 0, 176, 60, kWhite);
    state.m_percentFontSize = state.m_timeFontSize = size;
    PaintOnce();
    for (int y = 0; y < 60; ++y) {
      for (int x = 0; x < 176; ++x) {
        // Pixels inside are not judged, as glyphs of such sizes have no expected shape; only the
        // clip is checked.
        const bool inside = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
        if (!inside) {
          ASSERT_EQ(canvas.At(x, y), kWhite) << "drawn outside the rectangle at " << x << "," << y;
        }
      }
    }
  }
}

}  // namespace
