// The bundled example skin painted through the exports in every state (charge 0 to 100 percent,
// battery and external power, unselected and selected), compared with one golden picture pixel
// for pixel, the texts included, and the drawn strings and their positions with one golden list. Built for both platforms: the same golden holds for the simulated device and Win32. The
// simulated device makes it again with ZEN_UPDATE_GOLDEN=1.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "home_screen.h"
#include "support/host_file.h"

namespace conformance {
namespace {

const int kWidth = 176, kHeight = 44;
const int kPercents = 11, kRows = 4;  // battery, battery selected, external, external selected
// The texts' area: from the percent's x to the right edge, from above the percent down (their
// glyphs come from each platform's fonts).
const RECT kTextArea = {119, 4, kWidth, kHeight};
const COLORREF kGround = RGB(24, 32, 48);
const std::string kGoldenPng = std::string(ZEN_SOURCE_DIR) + "/tests/conformance/fixtures/example_states.png";
const std::string kGoldenTexts = std::string(ZEN_SOURCE_DIR) + "/tests/conformance/fixtures/example_states.txt";

// Where a state's texts put their ink: the box of the bright pixels of the text area.
struct InkBox {
  int left = kWidth, top = kHeight, right = -1, bottom = -1;
  void Add(int x, int y, COLORREF c) {
    if (GetGValue(c) < 160) return;
    left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
  }
  int Distance(const InkBox& o) const {
    return std::max({std::abs(left - o.left), std::abs(top - o.top), std::abs(right - o.right),
                     std::abs(bottom - o.bottom)});
  }
};

// The largest difference of one 8-bit channel between two colours.
int Deviation(COLORREF a, COLORREF b) {
  return std::max({std::abs(int(GetRValue(a)) - int(GetRValue(b))), std::abs(int(GetGValue(a)) - int(GetGValue(b))),
                   std::abs(int(GetBValue(a)) - int(GetBValue(b)))});
}

bool InTextArea(int x, int y) {
  return x >= kTextArea.left && x < kTextArea.right && y >= kTextArea.top && y < kTextArea.bottom;
}

// The RGB565 value a pixel read back stands for.
unsigned Rgb565(COLORREF c) { return (GetRValue(c) >> 3) << 11 | (GetGValue(c) >> 2) << 5 | GetBValue(c) >> 3; }

struct Reader {
  const std::vector<uint8_t>* bytes;
  size_t at;
};

DWORD CALLBACK ReadBytes(LPSTR buffer, DWORD wanted, LPARAM user) {
  Reader* r = reinterpret_cast<Reader*>(user);
  const size_t n = std::min<size_t>(wanted, r->bytes->size() - r->at);
  memcpy(buffer, r->bytes->data() + r->at, n);
  r->at += n;
  return DWORD(n);
}

// The golden picture through the platform's decoder, at 16 bits.
HBITMAP DecodeGolden(HDC dc) {
  const std::vector<uint8_t> png = testkit::ReadHostBytes(kGoldenPng);
  Reader reader = {&png, 0};
  BYTE work[4096];
  HBITMAP bitmap = nullptr;
  DecompressRequest request = {};
  request.dwSize = sizeof(request);
  request.pbBuffer = work;
  request.dwBufferMax = sizeof(work);
  request.phBM = &bitmap;
  request.iBitDepth = 16;
  request.lParam = reinterpret_cast<LPARAM>(&reader);
  request.hdc = dc;
  request.iScale = 100;
  request.pfnGetData = ReadBytes;
  request.crTransparentOverride = 0xFFFFFFFF;
  if (png.empty() || DecompressImageIndirect(&request) != S_OK) return nullptr;
  return bitmap;
}

std::string LayoutNode() {
  const std::string file = testkit::ReadHostFile(std::string(ZEN_SOURCE_DIR) + "/examples/layout.xml");
  const size_t from = file.find("<plugin "), to = file.find("</plugin>");
  return from == std::string::npos || to == std::string::npos ? std::string() : file.substr(from, to + 9 - from);
}

class ExampleStates : public HomeScreen {
 protected:
  ExampleStates() { height_ = kHeight; }
  void SetUp() override {
    HomeScreen::SetUp();
    for (const char* name : {"background.bmp", "gauge.bmp", "gauge-selected.bmp", "power.bmp", "power-selected.bmp"})
      ASSERT_TRUE(testplatform::WriteDeviceFile(std::string("\\Storage\\Zendrel\\") + name,
                                                testkit::ReadHostBytes(std::string(ZEN_SOURCE_DIR) + "/examples/" +
                                                                       name)))
          << name;
  }
};

TEST_F(ExampleStates, EveryStatePaintsAsTheGolden) {
  const bool update = std::getenv("ZEN_UPDATE_GOLDEN") != nullptr;
  Site site;
  IPlugin* plugin = dll_.Create();
  ASSERT_NE(plugin, nullptr);
  ASSERT_EQ(plugin->SetSite(&site), S_OK);
  std::string error;
  IXMLDOMNode* layout = testplatform::DomFromXml(LayoutNode(), &error);
  ASSERT_NE(layout, nullptr) << error;
  ASSERT_EQ(plugin->Initialize(0x1234, layout, nullptr), S_OK);
  layout->Release();

  testplatform::Screen sheet;
  ASSERT_TRUE(testplatform::MakeScreen(kWidth * kPercents, kHeight * kRows, &sheet));
  HBITMAP golden = update ? nullptr : DecodeGolden(screen_.dc);
  HDC goldenDc = CreateCompatibleDC(screen_.dc);
  HGDIOBJ goldenOld = golden ? SelectObject(goldenDc, golden) : nullptr;
  ASSERT_TRUE(update || golden != nullptr) << "cannot decode " << kGoldenPng;

  std::ostringstream texts;
  int differing = 0, textDiffering = 0, textDeviation = 0, inkDistance = 0;
  testplatform::RecordDrawnTexts();
  for (int row = 0; row < kRows; ++row) {
    const bool external = row >= 2, selected = row % 2 == 1;
    for (int column = 0; column < kPercents; ++column) {
      const int percent = column * 10;
      BYTE flag = percent > 66 ? BATTERY_FLAG_HIGH : percent > 33 ? BATTERY_FLAG_LOW : BATTERY_FLAG_CRITICAL;
      if (external && percent < 100) flag |= BATTERY_FLAG_CHARGING;
      testplatform::SetPower(external ? AC_LINE_ONLINE : AC_LINE_OFFLINE, flag, BYTE(percent));
      RECT all = {0, 0, kWidth, kHeight};
      HBRUSH ground = CreateSolidBrush(kGround);
      FillRect(screen_.dc, &all, ground);
      DeleteObject(ground);
      SetTextColor(screen_.dc, RGB(240, 240, 240));
      SetBkMode(screen_.dc, TRANSPARENT);
      contract::Event paint = {contract::kPaint, screen_.dc, selected, {0, 0, kWidth, kHeight}};
      ASSERT_EQ(plugin->OnEvent(&paint), S_OK);

      const std::string state = std::to_string(percent) + "% " + (external ? "external" : "battery") +
                                (selected ? " selected" : "");
      for (const testplatform::DrawnText& t : testplatform::DrawnTexts())
        texts << state << ": " << t.x << "," << t.y << " " << t.text << "\n";
      testplatform::StopRecordingDrawnTexts();
      testplatform::RecordDrawnTexts();

      const int left = column * kWidth, top = row * kHeight;
      InkBox paintedInk, goldenInk;
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          const COLORREF painted = GetPixel(screen_.dc, x, y);
          if (update) {
            SetPixel(sheet.dc, left + x, top + y, painted);
            continue;
          }
          const COLORREF expected = GetPixel(goldenDc, left + x, top + y);
          if (InTextArea(x, y)) {
            paintedInk.Add(x, y, painted);
            goldenInk.Add(x, y, expected);
          }
          if (Rgb565(painted) == Rgb565(expected)) continue;
          if (InTextArea(x, y)) {
            ++textDiffering;
            textDeviation = std::max(textDeviation, Deviation(painted, expected));
            continue;
          }
          if (++differing <= 5)
            ADD_FAILURE() << state << ": pixel " << x << "," << y << " is " << std::hex << painted << ", golden "
                          << expected;
        }
      inkDistance = std::max(inkDistance, paintedInk.Distance(goldenInk));
    }
  }
  testplatform::StopRecordingDrawnTexts();
  EXPECT_EQ(differing, 0) << "pixels that differ from " << kGoldenPng;
  const int textPixels = kPercents * kRows * int((kTextArea.right - kTextArea.left) * (kTextArea.bottom - kTextArea.top));
  printf("text pixels that differ: %d of %d, by at most %d in a channel; ink boxes apart by %d\n", textDiffering,
         textPixels, textDeviation, inkDistance);
  if (!update && KNOWN_DIFFERENCE(Win32, "Wine rasterises the same DejaVu face with its own sizing, hinting and "
                                         "fewer grey levels than the simulated device's FreeType coverage: glyph "
                                         "edges differ, the strings, places and ink boxes agree")) {
    EXPECT_LE(textDiffering, textPixels / 10);
    EXPECT_LE(inkDistance, 1) << "the texts' ink lies where the golden's does, to a pixel";
  } else {
    EXPECT_EQ(textDiffering, 0);
    EXPECT_EQ(inkDistance, 0);
  }
  if (update) {
    EXPECT_TRUE(testplatform::SaveGoldenPng(sheet.dc, kGoldenPng)) << "the golden is made on the simulated device";
    testkit::WriteHostFile(kGoldenTexts, texts.str());
  } else {
    EXPECT_EQ(texts.str(), testkit::ReadHostFile(kGoldenTexts)) << "the drawn strings and their places";
  }
  if (golden) {
    SelectObject(goldenDc, goldenOld);
    DeleteObject(golden);
  }
  DeleteDC(goldenDc);
  testplatform::FreeScreen(&sheet);
  EXPECT_EQ(plugin->Release(), 0u);
}

}  // namespace
}  // namespace conformance
