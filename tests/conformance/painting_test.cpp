// Painting: the gauge's two halves and its fill width, the icon's row for the power source, the
// selected variants, positions from the event's rectangle, texts clipped to it and drawn in the
// host's colours, and no GDI object left behind.
#include "home_screen.h"

namespace conformance {
namespace {

using namespace contract;

class Painting : public HomeScreen {
 protected:
  void SetUp() override {
    HomeScreen::SetUp();
    // A gauge of 100 x 40: red base half over a green fill half; a 41-row one whose last row is blue.
    WriteBmp("\\Storage\\g.bmp", 100, 40, [](int, int y) { return y < 20 ? kRed : kGreen; });
    WriteBmp("\\Storage\\g41.bmp", 100, 41, [](int, int y) { return y == 40 ? kBlue : y < 20 ? kRed : kGreen; });
    WriteBmp("\\Storage\\gs.bmp", 100, 40, [](int, int y) { return y < 20 ? kRed : kYellow; });
    // An icon of 16 x 32: cyan battery row over a white external-power row, magenta corner keyed out.
    WriteBmp("\\Storage\\i.bmp", 16, 32, [](int x, int y) { return x == 0 ? kMagenta : y < 16 ? kCyan : kWhite; });
    WriteBmp("\\Storage\\is.bmp", 16, 32, [](int, int y) { return y < 16 ? kYellow : kGreen; });
  }
  COLORREF At(int x, int y) { return Coarse(GetPixel(screen_.dc, x, y)); }
  // The columns of one row painted in colour, from x0 on.
  int Run(int x0, int y, COLORREF colour) {
    int n = 0;
    while (x0 + n < width_ && At(x0 + n, y) == colour) ++n;
    return n;
  }
  void Paint(IPlugin* plugin, BOOL selected, RECT rect) {
    Clear();
    Event event = {kPaint, screen_.dc, selected, rect};
    EXPECT_EQ(plugin->OnEvent(&event), S_OK);
  }
};

TEST_F(Painting, TheGaugeFillFollowsTheCharge) {
  IPlugin* plugin = Configured(
      "<plugin marge_left=\"10\" marge_right=\"10\"><skin unselected=\"\\Storage\\g.bmp\" x=\"4\" y=\"6\"/></plugin>");
  ASSERT_NE(plugin, nullptr);
  struct Case {
    BYTE percent;
    int fill;
  } cases[] = {{50, 50}, {0, 10}, {100, 90}, {33, 36}};
  for (const Case& c : cases) {
    testplatform::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, c.percent);
    Paint(plugin, FALSE, {0, 0, width_, height_});
    for (int row : {0, 10, 19}) {
      EXPECT_EQ(Run(4, 6 + row, kGreen), c.fill) << int(c.percent) << "%, row " << row;
      EXPECT_EQ(Run(4 + c.fill, 6 + row, kRed), 100 - c.fill) << int(c.percent) << "%, row " << row;
    }
    EXPECT_EQ(At(4, 6 + 20), kBlack) << "the halves are 20 rows high";
    EXPECT_EQ(At(3, 6), kBlack);
  }
  Initialize(plugin, "<plugin><skin unselected=\"\\Storage\\g41.bmp\"/></plugin>");
  Paint(plugin, FALSE, {0, 0, width_, height_});
  for (int y = 0; y < height_; ++y) EXPECT_EQ(Run(0, y, kBlue), 0) << "the odd last row never shows; row " << y;
  EXPECT_EQ(At(0, 19), kGreen);
  EXPECT_EQ(At(0, 20), kBlack);
  EXPECT_EQ(plugin->Release(), 0u);
}

TEST_F(Painting, TheIconRowFollowsThePowerSourceAndSelectionPicksBothVariants) {
  IPlugin* plugin = Configured(
      "<plugin><skin selected=\"\\Storage\\gs.bmp\" unselected=\"\\Storage\\g.bmp\"/>"
      "<state selected=\"\\Storage\\is.bmp\" unselected=\"\\Storage\\i.bmp\" x=\"120\" y=\"2\"/></plugin>");
  ASSERT_NE(plugin, nullptr);
  testplatform::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 50);
  Paint(plugin, FALSE, {0, 0, width_, height_});
  EXPECT_EQ(At(128, 10), kCyan) << "battery: the top row";
  EXPECT_EQ(At(120, 10), kBlack) << "magenta is transparent";
  EXPECT_EQ(At(128, 2 + 16), kBlack) << "16 rows drawn";
  EXPECT_EQ(At(10, 5), kGreen) << "the unselected gauge";
  testplatform::SetPower(AC_LINE_ONLINE, BATTERY_FLAG_CHARGING, 50);
  Paint(plugin, FALSE, {0, 0, width_, height_});
  EXPECT_EQ(At(128, 10), kWhite) << "external power: the bottom row";
  Paint(plugin, TRUE, {0, 0, width_, height_});
  EXPECT_EQ(At(128, 10), kGreen) << "the selected icon's bottom row";
  EXPECT_EQ(At(10, 5), kYellow) << "the selected gauge";
  EXPECT_EQ(plugin->Release(), 0u);
}

// Places are offsets from the rectangle's corner; texts are clipped to the rectangle and drawn in
// the colours the host's device context carries.
TEST_F(Painting, PlacesFromTheRectangleAndTextsClippedToIt) {
  IPlugin* plugin = Configured("<plugin><percent x=\"30\" y=\"0\" font-size=\"30\" font-weight=\"bold\"/></plugin>");
  ASSERT_NE(plugin, nullptr);
  const RECT rect = {20, 10, 70, 40};
  SetTextColor(screen_.dc, kMagenta);
  SetBkMode(screen_.dc, TRANSPARENT);
  testplatform::RecordDrawnTexts();
  Paint(plugin, FALSE, rect);
  const std::vector<testplatform::DrawnText> drawn = testplatform::DrawnTexts();
  testplatform::StopRecordingDrawnTexts();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].x, 50);
  EXPECT_EQ(drawn[0].y, 10);
  EXPECT_EQ(drawn[0].text, "50%");
  int inside = 0;
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) {
      const COLORREF c = GetPixel(screen_.dc, x, y);
      const bool in = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
      if (c != kBlack && !in) {
        ADD_FAILURE() << "painted outside the rectangle at " << x << "," << y;
        x = width_, y = height_;
      }
      if (in && x >= 50 && Coarse(c) == kMagenta) ++inside;
    }
  EXPECT_GT(inside, 20) << "the text in the host's text colour";

  Initialize(plugin, "<plugin><skin unselected=\"\\Storage\\g.bmp\" x=\"4\" y=\"2\"/></plugin>");
  Paint(plugin, FALSE, rect);
  EXPECT_EQ(At(24, 12), kGreen) << "the gauge at the rectangle's corner plus its offset";
  EXPECT_EQ(At(23, 12), kBlack);
  EXPECT_EQ(At(24, 11), kBlack);
  EXPECT_EQ(plugin->Release(), 0u);
}

// A paint makes its gauge, icon, fonts and DCs and releases them all; only the decoded background
// stays, and goes with the object.
TEST_F(Painting, NoGdiObjectOutlivesAPaint) {
  WriteBmp("\\Storage\\bg.bmp", 176, 52, testkit::Solid(kBlue));
  const long before = testplatform::LiveGdiObjects();
  IPlugin* plugin = Configured(
      "<plugin bgimage=\"\\Storage\\bg.bmp\"><skin unselected=\"\\Storage\\g.bmp\"/>"
      "<state unselected=\"\\Storage\\i.bmp\"/><percent x=\"0\"/><time x=\"0\" format=\"JHM\"/></plugin>");
  ASSERT_NE(plugin, nullptr);
  Paint(plugin, FALSE, {0, 0, width_, height_});
  const long painted = testplatform::LiveGdiObjects();
  for (int i = 0; i < 3; ++i) Paint(plugin, i % 2, {0, 0, width_, height_});
  EXPECT_EQ(testplatform::LiveGdiObjects(), painted);
  // Texts switched off cost their fonts all the same, and keep nothing either.
  Initialize(plugin, "<plugin/>");
  Paint(plugin, FALSE, {0, 0, width_, height_});
  EXPECT_EQ(testplatform::LiveGdiObjects(), painted);
  EXPECT_EQ(plugin->Release(), 0u);
  EXPECT_EQ(testplatform::LiveGdiObjects(), before);
}

// The background is decoded at the first paint and drawn from memory after; a Load of a block
// that names another picture has it decoded at the next paint.
TEST_F(Painting, TheBackgroundIsDecodedOnceUntilALoad) {
  WriteBmp("\\Storage\\bg.bmp", 176, 52, testkit::Solid(kBlue));
  WriteBmp("\\Storage\\bg2.bmp", 176, 52, testkit::Solid(kYellow));
  IPlugin* plugin = Configured("<plugin bgimage=\"\\Storage\\bg.bmp\"/>");
  ASSERT_NE(plugin, nullptr);
  Paint(plugin, FALSE, {0, 0, width_, height_});
  EXPECT_EQ(At(100, 30), kBlue);
  ASSERT_TRUE(testplatform::RemoveDeviceFile("\\Storage\\bg.bmp"));
  Paint(plugin, FALSE, {0, 0, width_, height_});
  EXPECT_EQ(At(100, 30), kBlue) << "drawn from memory";
  std::vector<BYTE> block = Saved(plugin);
  for (unsigned at : {kBackgroundPath, kBackgroundPathCopy}) {
    block[at + 2 * 11] = '2';
    block[at + 2 * 12] = '.';
    block[at + 2 * 13] = 'b';
    block[at + 2 * 14] = 'm';
    block[at + 2 * 15] = 'p';
    block[at + 2 * 16] = 0;
  }
  ASSERT_EQ(TextAt(block, kBackgroundPath, kPathUnits), "\\Storage\\bg2.bmp");
  ASSERT_EQ(LoadInto(plugin, block), S_OK);
  Paint(plugin, FALSE, {0, 0, width_, height_});
  EXPECT_EQ(At(100, 30), kYellow) << "decoded after the Load";
  EXPECT_EQ(plugin->Release(), 0u);
}

}  // namespace
}  // namespace conformance
