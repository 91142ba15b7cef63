// One whole paint of a small skin, compared pixel for pixel with the committed PNG outside the
// boxes of the two texts, whose glyphs depend on the fonts installed. ZEN_UPDATE_GOLDEN=1
// rewrites the PNG from this paint.
#include <gtest/gtest.h>

#include <cstdlib>

#include "paint_test_support.h"

using namespace imgtest;
using namespace painttest;

namespace {

// Holds both the skins that are painted and the golden PNG. An update run writes into this source
// directory; an ordinary run only reads it.
const std::string kFixtures = std::string(ZEN_SOURCE_DIR) + "/tests/paint/fixtures/";
// Half-open like every RECT: the percent box ends at row 20 and the time box starts at row 21, so
// no pixel is in both. Moving a text in the test below means moving its box too.
const RECT kPercentBox = {104, 2, 176, 21};
const RECT kTimeBox = {104, 21, 176, 40};

bool InBox(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// Borrows the bytes, so the vector must outlive the decode; pos never passes the vector's size.
struct MemoryReader {
  const std::vector<uint8_t>* bytes;
  size_t pos;
};

// Answers fewer bytes than wanted near the end and 0 once all are read. With 1500 bytes and asks
// of 1024 the answers are 1024, 476 and 0.
DWORD CALLBACK ReadMemory(LPSTR buffer, DWORD wanted, LPARAM user) {
  MemoryReader* r = reinterpret_cast<MemoryReader*>(user);
  size_t n = std::min<size_t>(wanted, r->bytes->size() - r->pos);
  memcpy(buffer, r->bytes->data() + r->pos, n);
  r->pos += n;
  return DWORD(n);
}

void CALLBACK NoProgress(IImageRender*, BOOL, LPARAM) {}

// The golden PNG decoded by the device's decoder into a bitmap in the screen's format.
HBITMAP DecodeGolden(HDC screen, const std::vector<uint8_t>& png) {
  MemoryReader reader = {&png, 0};
  std::vector<BYTE> work(1024);
  // The HRESULT is not looked at, so a null bitmap is how the caller learns of a failed decode.
  // Otherwise the caller owns the bitmap.
  HBITMAP bitmap = nullptr;
  DecompressRequest request = {};
  request.dwSize = sizeof(request);
  request.pbBuffer = work.data();
  request.dwBufferMax = DWORD(work.size());
  request.phBM = &bitmap;
  // Decoding at the canvas's own depth puts both pictures through the same colour reduction; a
  // 16-bit surface keeps only 5 or 6 bits of a channel.
  request.iBitDepth = GetDeviceCaps(screen, BITSPIXEL);
  request.lParam = reinterpret_cast<LPARAM>(&reader);
  request.hdc = screen;
  request.iScale = 100;
  request.iMaxWidth = 10000;
  request.iMaxHeight = 10000;
  request.pfnGetData = ReadMemory;
  request.pfnImageProgress = NoProgress;
  request.crTransparentOverride = 0xFFFFFFFF;
  DecompressImageIndirect(&request);
  return bitmap;
}

TEST(PaintGolden, WholePaintOfASmallSkin) {
  for (const char* name : {"background.bmp", "gauge.bmp", "icon.bmp"}) {
    WriteDeviceFile(u"\\Storage\\Skins\\golden\\" + simdev::FromUtf8(name), testkit::ReadHostBytes(kFixtures + name));
  }
  Canvas screen(176, 40, RGB(255, 255, 255));
  // Taken after the canvas exists and before the inner scope, so the two counts differ only by
  // what state, background and the paints leave behind.
  simdev::GdiCounts start = simdev::LiveGdiObjects();
  {
    PluginState state;
    state.m_showBackground = 1;
    SetPath(state.m_backgroundPath, u"\\Storage\\Skins\\golden\\background.bmp");
    state.m_showSkin = 1;
    SetPath(state.m_skinUnselectedPath, u"\\Storage\\Skins\\golden\\gauge.bmp");
    SetPath(state.m_skinSelectedPath, u"\\Storage\\Skins\\golden\\gauge.bmp");
    state.m_skinX = 6;
    state.m_skinY = 6;
    state.m_marginLeft = 2;
    state.m_marginRight = 10;
    state.m_showState = 1;
    SetPath(state.m_stateUnselectedPath, u"\\Storage\\Skins\\golden\\icon.bmp");
    SetPath(state.m_stateSelectedPath, u"\\Storage\\Skins\\golden\\icon.bmp");
    state.m_stateX = 80;
    state.m_stateY = 12;
    state.m_currentPercent = 57;
    state.m_acLineStatus = 1;
    state.m_showPercent = 1;
    state.m_percentX = 106;
    state.m_percentY = 3;
    state.m_percentFontSize = 16;
    state.m_percentFontWeight = 700;
    state.m_showTime = 1;
    state.m_timeX = 106;
    state.m_timeY = 23;
    state.m_timeFontSize = 13;
    StringCchCopyW(state.m_percentText, kPercentTextCapacity, TEXT("57%"));
    StringCchCopyW(state.m_timeText, kTimeTextCapacity, TEXT("3 H 20 M"));
    // The host's colours for its items.
    SetTextColor(screen.dc, RGB(255, 255, 255));
    // An opaque mode would fill the glyph cells with the DC's background colour, white by default,
    // and the white pixels counted below would no longer speak for glyphs.
    SetBkMode(screen.dc, TRANSPARENT);
    ImageSurface background;
    HostEvent event = PaintEvent(screen.dc, RECT{0, 0, 176, 40}, 0);
    // The first paint decodes the background, which stays; the second is the one compared.
    Paint(state, background, &event);
    ASSERT_TRUE(background.IsLoaded());
    // This helper demands an unchanged bitmap count, which the first paint cannot meet because its
    // decoded background persists.
    PaintAndCheckRelease(state, background, event);
  }
  EXPECT_TRUE(simdev::LiveGdiObjects() == start);

  // Saved before the comparison, so a failing run leaves its picture to look at.
  std::string actual = std::string(ZEN_BINARY_DIR) + "/paint_golden_actual.png";
  ASSERT_TRUE(simdev::SavePng(screen.dc, actual));
  const char* update = std::getenv("ZEN_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    ASSERT_TRUE(simdev::SavePng(screen.dc, kFixtures + "paint_golden.png"));
    std::printf("rewrote %spaint_golden.png\n", kFixtures.c_str());
  }

  std::vector<uint8_t> png = testkit::ReadHostBytes(kFixtures + "paint_golden.png");
  ASSERT_FALSE(png.empty()) << "no golden PNG; run with ZEN_UPDATE_GOLDEN=1";
  HBITMAP golden = DecodeGolden(screen.dc, png);
  ASSERT_NE(golden, nullptr);
  HDC goldenDC = CreateCompatibleDC(screen.dc);
  HGDIOBJ old = SelectObject(goldenDC, golden);
  BITMAP info = {};
  // A wrong size does not stop the loop: GetPixel answers CLR_INVALID outside the bitmap, and such
  // pixels count as differing.
  GetObjectW(golden, sizeof(info), &info);
  EXPECT_EQ(info.bmWidth, 176);
  EXPECT_EQ(info.bmHeight, 40);
  int differing = 0, textInk = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 176; ++x) {
      COLORREF got = screen.At(x, y);
      if (InBox(kPercentBox, x, y) || InBox(kTimeBox, x, y)) {
        textInk += GetRValue(got) > 200 && GetGValue(got) > 200 && GetBValue(got) > 200;
        continue;
      }
      COLORREF want = GetPixel(goldenDC, x, y);
      // The count rises at each mismatch, but only the first ten are reported: 25 mismatches give
      // ten messages and differing == 25.
      if (got != want && differing++ < 10) {
        ADD_FAILURE() << "pixel " << x << "," << y << ": painted " << std::hex << got << ", golden " << want;
      }
    }
  }
  EXPECT_EQ(differing, 0) << "see " << actual;
  EXPECT_GT(textInk, 20) << "both texts drawn in the host's white";
  // The bitmap must leave the DC first, because GDI does not delete one that is still selected.
  SelectObject(goldenDC, old);
  DeleteDC(goldenDC);
  DeleteObject(golden);
}

}  // namespace
