// A whole home-screen session through the exports: create, give a site, configure from a layout
// text, paint, tick and ask for information, then save the block and restore it into a second
// object. Built for both platforms.
#include <cstdint>
#include <functional>

#include "home_screen.h"
#include "support/bmp_file.h"

namespace conformance {
namespace {

const char kLayout[] =
    "<plugin titre=\"Zendrel\" refresh=\"30\" height=\"52\" bgimage=\"\\Storage\\Zendrel\\bg.bmp\">\n"
    "  <skin selected=\"\\Storage\\Zendrel\\gauge_sel.bmp\" unselected=\"\\Storage\\Zendrel\\gauge.bmp\""
    " x=\"4\" y=\"6\"/>\n"
    "  <state selected=\"\\Storage\\Zendrel\\state.bmp\" unselected=\"\\Storage\\Zendrel\\state.bmp\""
    " x=\"60\" y=\"6\"/>\n"
    "  <percent x=\"90\" y=\"4\" font-size=\"14\" font-weight=\"bold\"/>\n"
    "  <time x=\"90\" y=\"24\" font-size=\"12\" format=\"JHM\"/>\n"
    "</plugin>\n";

class HostSession : public HomeScreen {
 protected:
  void SetUp() override {
    HomeScreen::SetUp();
    const std::string skin = "\\Storage\\Zendrel\\";
    WriteBmp(skin + "bg.bmp", 176, 52, [](int, int) { return kBlue; });
    // Gauges: the base half above the fill half; a magenta column shows transparency.
    WriteBmp(skin + "gauge.bmp", 40, 20, [](int x, int y) { return x == 39 ? kMagenta : y < 10 ? kRed : kGreen; });
    WriteBmp(skin + "gauge_sel.bmp", 40, 20, [](int x, int y) { return x == 39 ? kMagenta : y < 10 ? kRed : kYellow; });
    // The icon: the battery row above the external-power row.
    WriteBmp(skin + "state.bmp", 16, 32, [](int, int y) { return y < 16 ? kCyan : kWhite; });
  }

  IPlugin* Configured(Site* site) { return HomeScreen::Configured(kLayout, site); }
  COLORREF At(int x, int y) { return Coarse(GetPixel(screen_.dc, x, y)); }
};

TEST_F(HostSession, PaintTimerAndInformationEvents) {
  Site site;
  IPlugin* plugin = Configured(&site);
  ASSERT_NE(plugin, nullptr);
  int height = 0;
  EXPECT_EQ(plugin->GetHeight(&height), S_OK);
  EXPECT_EQ(height, 52);

  const long before = testplatform::LiveGdiObjects();
  Clear();
  EXPECT_EQ(Send(plugin, contract::kPaint), S_OK);
  struct Probe {
    const char* what;
    int x, y;
    COLORREF colour;
  } unselected[] = {
      {"background", 170, 48, kBlue},
      {"gauge fill, left of 50 percent", 4 + 5, 6 + 2, kGreen},
      {"gauge base, right of 50 percent", 4 + 35, 6 + 2, kRed},
      {"gauge's transparent column", 4 + 39, 6 + 2, kBlue},
      {"battery row of the icon", 60 + 8, 6 + 8, kCyan},
  };
  for (const Probe& p : unselected) EXPECT_EQ(At(p.x, p.y), p.colour) << p.what;
  // Only the decoded background stays between paints: its own DC and bitmap.
  const long painted = testplatform::LiveGdiObjects();
  EXPECT_EQ(painted, before + 2);
  ASSERT_EQ(site.timers.size(), 1u);
  EXPECT_EQ(site.timers[0], std::make_pair(kHandle, static_cast<DWORD>(30 * 1000)));

  EXPECT_EQ(Send(plugin, contract::kPaint), S_OK);
  EXPECT_EQ(testplatform::LiveGdiObjects(), painted) << "a paint keeps nothing of its own";
  EXPECT_EQ(site.timers.size(), 1u) << "armed once until the timer fires";
  EXPECT_EQ(Send(plugin, contract::kTimer), S_OK);
  ASSERT_EQ(site.invalidations.size(), 1u);
  EXPECT_EQ(site.invalidations[0], std::make_pair(kHandle, static_cast<DWORD>(1)));

  Clear();
  EXPECT_EQ(Send(plugin, contract::kPaint, TRUE), S_OK);
  EXPECT_EQ(At(4 + 5, 6 + 2), kYellow) << "the selected gauge";
  EXPECT_EQ(site.timers.size(), 2u) << "armed again after the timer";

  testplatform::ClearMessageBoxes();
  EXPECT_EQ(Send(plugin, contract::kInformation), S_OK);
  const std::vector<testplatform::MessageBoxRecord> boxes = testplatform::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text.find("Running : "), 0u) << boxes[0].text;
  EXPECT_NE(boxes[0].text.find("\n\n\nZendrel 0.2.8\n"), std::string::npos) << boxes[0].text;
  EXPECT_EQ(boxes[0].caption, "");

  EXPECT_EQ(Send(plugin, 3), S_OK) << "a kind not acted on";
  EXPECT_EQ(plugin->Release(), 0u);
  EXPECT_EQ(testplatform::LiveGdiObjects(), before) << "the background goes with the object";
  EXPECT_EQ(site.refs, 1u) << "the environment given back with the object";
  EXPECT_EQ(dll_.canUnloadNow(), S_OK);
}

// The block's tracking fields, which Load takes afresh from the rate file and a new sample.
bool IsTrackingByte(unsigned offset) {
  for (unsigned field : {contract::kChargeRate, contract::kDischargeRate, contract::kElapsedSeconds,
                         contract::kReferencePercent})
    if (offset >= field && offset < field + 4) return true;
  return false;
}

TEST_F(HostSession, SavedBlockRestoresEverySettingWhileTrackingStartsAfresh) {
  struct Case {
    const char* what;
    bool rateFile;
    int32_t charge, discharge;  // what the restored object holds afterwards
  } cases[] = {
      {"no rate file", false, 0, 0},
      {"rates in the file", true, 111, 222},
  };
  for (const Case& c : cases) {
    Site first;
    IPlugin* saved = Configured(&first);
    ASSERT_NE(saved, nullptr);
    Send(saved, contract::kPaint);
    Send(saved, contract::kTimer);
    std::vector<BYTE> block = Saved(saved);
    ASSERT_EQ(block.size(), size_t(contract::kBlockSize)) << c.what;
    EXPECT_EQ(contract::Get32(block, contract::kElapsedSeconds), 30u) << c.what << ": one refresh counted";
    EXPECT_EQ(contract::Get32(block, contract::kReferencePercent), 49u) << c.what << ": one below 50 percent on battery";
    saved->Release();
    // Stored rates and elapsed time that must not survive.
    contract::Put32(block, contract::kChargeRate, 30);
    contract::Put32(block, contract::kDischargeRate, 40);
    contract::Put32(block, contract::kElapsedSeconds, 5000);

    const std::string rateFile = testplatform::DocumentsFolder() + "\\" + contract::kRateFileName;
    testplatform::RemoveDeviceFile(rateFile);
    if (c.rateFile) {
      std::vector<BYTE> rates(contract::kRateFileSize);
      contract::Put32(rates, contract::kRateCharge, static_cast<uint32_t>(c.charge));
      contract::Put32(rates, contract::kRateDischarge, static_cast<uint32_t>(c.discharge));
      ASSERT_TRUE(testplatform::WriteDeviceFile(rateFile, rates));
    }
    testplatform::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 30);

    Site second;
    IPlugin* restored = dll_.Create();
    ASSERT_NE(restored, nullptr);
    ASSERT_EQ(restored->SetSite(&second), S_OK);
    EXPECT_EQ(LoadInto(restored, block), S_OK);
    const std::vector<BYTE> again = Saved(restored);
    ASSERT_EQ(again.size(), size_t(contract::kBlockSize));
    EXPECT_EQ(static_cast<int32_t>(contract::Get32(again, contract::kChargeRate)), c.charge) << c.what;
    EXPECT_EQ(static_cast<int32_t>(contract::Get32(again, contract::kDischargeRate)), c.discharge) << c.what;
    EXPECT_EQ(contract::Get32(again, contract::kElapsedSeconds), 0u) << c.what;
    EXPECT_EQ(contract::Get32(again, contract::kReferencePercent), 29u) << c.what << ": from the fresh sample";
    for (size_t i = 0; i < again.size(); ++i) {
      if (IsTrackingByte(static_cast<unsigned>(i))) continue;
      ASSERT_EQ(again[i], block[i]) << c.what << ": byte " << i << " of the settings and paths";
    }

    // The restored object paints its background at once and arms its timer with the stored handle.
    Clear();
    EXPECT_EQ(Send(restored, contract::kPaint), S_OK);
    EXPECT_EQ(At(170, 48), kBlue) << c.what;
    ASSERT_EQ(second.timers.size(), 1u) << c.what;
    EXPECT_EQ(second.timers[0], std::make_pair(kHandle, static_cast<DWORD>(30 * 1000))) << c.what;
    EXPECT_EQ(restored->Release(), 0u);
    EXPECT_EQ(second.refs, 1u);
    testplatform::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 50);
  }
  EXPECT_EQ(dll_.canUnloadNow(), S_OK);
}

}  // namespace
}  // namespace conformance
