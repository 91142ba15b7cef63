// The estimate and its texts: the rates learned from the charge moving past the reference, the
// time left in the configured style, and the readings and periods from which nothing is learned.
#include "home_screen.h"

namespace conformance {
namespace {

using namespace contract;

const char kTexts[] = "<plugin refresh=\"600\"><percent x=\"0\"/><time x=\"60\" format=\"JHM\"/></plugin>";
const std::vector<std::string> Texts(const char* percent, const char* time) { return {percent, time}; }

class Estimate : public HomeScreen {
 protected:
  IPlugin* Started(BYTE ac, BYTE flag, BYTE percent, const char* layout = kTexts) {
    testplatform::SetPower(ac, flag, percent);
    return Configured(layout);
  }
  void Power(BYTE ac, BYTE flag, BYTE percent) { testplatform::SetPower(ac, flag, percent); }
};

// On battery from 80 percent: the reference is 79; learning needs the charge past it and a
// counted period, and then averages each measurement with the rate before.
TEST_F(Estimate, DischargeRatesAreLearnedPastTheReference) {
  IPlugin* plugin = Started(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 80);
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(contract::Get32(Saved(plugin), kReferencePercent), 79u);
  Power(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 79);
  EXPECT_EQ(PaintedTexts(plugin), Texts("79%", "------")) << "at the reference: nothing learned";
  Send(plugin, kTimer);
  Power(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 78);
  EXPECT_EQ(PaintedTexts(plugin), Texts("78%", "0J13H0M")) << "600 s/% x 78";
  EXPECT_EQ(HeldRates(plugin), std::make_pair(0, 600));
  EXPECT_EQ(PaintedTexts(plugin), Texts("78%", "0J13H0M")) << "(600 + 600) / 2";
  Power(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 77);
  EXPECT_EQ(PaintedTexts(plugin), Texts("77%", "0J9H37M")) << "600 s over two steps: (600 + 300) / 2 = 450, x 77";
  EXPECT_EQ(StoredBytes().size(), size_t(kRateFileSize));
  EXPECT_EQ(HeldRates(plugin), std::make_pair(0, 450));
  EXPECT_EQ(plugin->Release(), 0u);
}

// A fall of two steps before any period was counted learns nothing and writes nothing.
TEST_F(Estimate, NothingIsLearnedBeforeAPeriodIsCounted) {
  ASSERT_TRUE(testplatform::WriteDeviceFile(RatePath(), {0, 0, 0, 0, 0xBC, 0x02, 0, 0, 7, 7, 7, 7}));  // 0, 700
  IPlugin* plugin = Started(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 50);
  ASSERT_NE(plugin, nullptr);
  Power(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 48);
  EXPECT_EQ(PaintedTexts(plugin), Texts("48%", "0J9H20M")) << "48 x 700";
  EXPECT_EQ(StoredBytes().size(), 12u) << "the file was not written";
  EXPECT_EQ(plugin->Release(), 0u);
}

// A change of power source restarts the reference and the count and keeps both rates; charge
// learning needs the charging flag beyond the high-charge flag alone.
TEST_F(Estimate, ChargeRatesAfterASwitchToExternalPower) {
  StoreRates(100, 600);
  IPlugin* plugin = Started(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 50);
  ASSERT_NE(plugin, nullptr);
  Send(plugin, kTimer);
  Power(AC_LINE_ONLINE, BATTERY_FLAG_CHARGING, 50);
  EXPECT_EQ(PaintedTexts(plugin), Texts("50%", "0J1H23M")) << "(100 - 50) x 100";
  std::vector<BYTE> block = Saved(plugin);
  EXPECT_EQ(contract::Get32(block, kReferencePercent), 51u);
  EXPECT_EQ(contract::Get32(block, kElapsedSeconds), 0u);
  EXPECT_EQ(StoredBytes(), [] {
    std::vector<BYTE> b(8);
    contract::Put32(b, 0, 100);
    contract::Put32(b, 4, 600);
    return b;
  }()) << "nothing learned at the switch";

  Send(plugin, kTimer);
  Power(AC_LINE_ONLINE, BATTERY_FLAG_HIGH, 60);
  EXPECT_EQ(PaintedTexts(plugin), Texts("60%", "0J1H6M")) << "the high-charge flag alone learns nothing: 40 x 100";
  EXPECT_EQ(HeldRates(plugin), std::make_pair(100, 600));
  Power(AC_LINE_ONLINE, BATTERY_FLAG_CHARGING | BATTERY_FLAG_HIGH, 60);
  EXPECT_EQ(PaintedTexts(plugin), Texts("60%", "0J0H55M")) << "600 s over 9 steps: (100 + 66) / 2 = 83, x 40";
  EXPECT_EQ(HeldRates(plugin), std::make_pair(83, 600));
  Power(AC_LINE_ONLINE, BATTERY_FLAG_CHARGING, 100);
  EXPECT_EQ(PaintedTexts(plugin)[1], "------") << "full: nothing left to charge";
  EXPECT_EQ(plugin->Release(), 0u);
}

// A reading of 255 (no percentage) is drawn as it is and estimates nothing; tracking starts
// afresh when the percentage enters or leaves it, so no rate is learned across it.
TEST_F(Estimate, NoPercentageLearnsNothingAndShowsNoTime) {
  struct Case {
    const char* what;
    BYTE ac, flag;
    BYTE start, after;
  } cases[] = {
      {"external power, into 255", AC_LINE_ONLINE, BATTERY_FLAG_CHARGING, 50, 255},
      {"battery, into 255", AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 50, 255},
      {"battery, a run that starts at 255", AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 255, 50},
      {"external power, a run that starts at 255", AC_LINE_ONLINE, BATTERY_FLAG_CHARGING, 255, 90},
  };
  for (const Case& c : cases) {
    StoreRates(700, 600);
    IPlugin* plugin = Started(c.ac, c.flag, c.start);
    ASSERT_NE(plugin, nullptr);
    Send(plugin, kTimer);
    Power(c.ac, c.flag, c.after);
    const std::vector<std::string> texts = PaintedTexts(plugin);
    ASSERT_EQ(texts.size(), 2u) << c.what;
    if (c.after == 255) {
      EXPECT_EQ(texts, Texts("255%", "------")) << c.what;
    }
    Send(plugin, kTimer);
    Send(plugin, 0);
    EXPECT_EQ(HeldRates(plugin), std::make_pair(700, 600)) << c.what;
    EXPECT_EQ(StartedWith(), std::make_pair(700, 600)) << c.what << ": the file";
    testplatform::ClearMessageBoxes();
    Power(c.ac, c.flag, 255);
    Send(plugin, kInformation);
    const std::vector<testplatform::MessageBoxRecord> boxes = testplatform::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u) << c.what;
    EXPECT_NE(boxes[0].text.find("Total : ------\nBattery : ------\n"), std::string::npos) << c.what << "\n"
                                                                                         << boxes[0].text;
    EXPECT_EQ(boxes[0].text.find("-1"), std::string::npos) << c.what << ": no negative time\n" << boxes[0].text;
    EXPECT_EQ(plugin->Release(), 0u);
  }
}

// A refresh period of 0 or less counts nothing to learn from; the timer is still armed with it.
TEST_F(Estimate, ANegativePeriodLearnsNothing) {
  StoreRates(0, 600);
  Site site;
  testplatform::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 80);
  IPlugin* plugin = Configured("<plugin refresh=\"-60\"><time format=\"JHM\"/></plugin>", &site);
  ASSERT_NE(plugin, nullptr);
  Send(plugin, kPaint);
  ASSERT_EQ(site.timers.size(), 1u);
  EXPECT_EQ(site.timers[0].second, DWORD(-60000)) << "the period times 1000, as 32 bits";
  Send(plugin, kTimer);
  Send(plugin, kTimer);
  Power(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 78);
  Send(plugin, 0);
  EXPECT_EQ(HeldRates(plugin), std::make_pair(0, 600));
  EXPECT_EQ(StartedWith(), std::make_pair(0, 600));
  EXPECT_EQ(plugin->Release(), 0u);
}

// --- the time text: a duration split into days, hours and minutes, in one of twelve styles -----

class DurationText : public Estimate {
 protected:
  // The texts of an object started at 1 percent with a discharge rate of `seconds`: its
  // estimate is those seconds.
  std::vector<std::string> ShownFor(int32_t seconds, const std::string& format, BYTE percent = 1) {
    StoreRates(0, seconds);
    testplatform::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, percent);
    IPlugin* plugin =
        Configured("<plugin><percent x=\"0\"/><time x=\"60\" format=\"" + format + "\"/></plugin>");
    if (!plugin) return {};
    const std::vector<std::string> texts = PaintedTexts(plugin);
    plugin->Release();
    return texts;
  }
};

TEST_F(DurationText, EveryStyleWritesDaysHoursAndMinutes) {
  const char* styles[][2] = {
      {"JHM", "1J2H5M"},       {"J H M", "1J 2H 5M"}, {" J  H  M", "1 J 2 H 5 M"}, {"jhm", "1j2h5m"},
      {"j h m", "1j 2h 5m"},   {" j  h  m", "1 j 2 h 5 m"}, {"DHM", "1D2H5M"},   {"D H M", "1D 2H 5M"},
      {" D  H  M", "1 D 2 H 5 M"}, {"dhm", "1d2h5m"}, {"d h m", "1d 2h 5m"},     {" d  h  m", "1 d 2 h 5 m"},
  };
  for (const auto& style : styles) {
    const std::vector<std::string> texts = ShownFor(93900, style[0]);  // 1 day, 2 hours, 5 minutes
    ASSERT_EQ(texts.size(), 2u) << style[0];
    EXPECT_EQ(texts[1], style[1]) << "'" << style[0] << "'";
  }
}

TEST_F(DurationText, SplitsAndTheUnderAMinuteText) {
  struct Case {
    int32_t seconds;
    BYTE percent;
    const char* format;
    const char* percentText;
    const char* timeText;
  } cases[] = {
      {0, 1, "JHM", "1%", "------"},           {59, 1, "JHM", "1%", "------"},
      {60, 1, "JHM", "1%", "0J0H1M"},          {11909, 23, "d h m", "23%", "3d 4h 5m"},  // 273907 s
      {3599, 1, "DHM", "1%", "0D0H59M"},       {86400, 1, "dhm", "1%", "1d0h0m"},
      {1000, 100, "JHM", "100%", "1J3H46M"},   {0, 0, "JHM", "0%", "------"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShownFor(c.seconds, c.format, c.percent), Texts(c.percentText, c.timeText))
        << c.seconds << " s/% at " << int(c.percent) << "%";
  }
}

// A code that differs from a row's only by the case of a letter or a trailing space matches no
// row: the time text keeps what an earlier event wrote into it.
TEST_F(DurationText, AnUnknownCodeKeepsTheEarlierText) {
  StoreRates(0, 60);
  testplatform::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 1);
  IPlugin* plugin = Configured(kTexts);
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(PaintedTexts(plugin), Texts("1%", "0J0H1M"));
  for (const char* code : {"jHm", "JHM ", "J  H  M"}) {
    Initialize(plugin, std::string("<plugin><percent x=\"0\"/><time x=\"60\" format=\"") + code + "\"/></plugin>");
    testplatform::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 3);
    EXPECT_EQ(PaintedTexts(plugin), Texts("3%", "0J0H1M")) << "'" << code << "'";
  }
  EXPECT_EQ(plugin->Release(), 0u);
}

}  // namespace
}  // namespace conformance
