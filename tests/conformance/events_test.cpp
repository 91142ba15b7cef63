// Event handling: every kind answers S_OK after the status refresh, the paint and timer events
// form the refresh cycle with the host, the diagnostic line and the information box.
#include "home_screen.h"

namespace conformance {
namespace {

using namespace contract;
using Events = HomeScreen;

uint32_t Elapsed(IPlugin* plugin) { return contract::Get32(testkit::SaveToMemory(plugin), kElapsedSeconds); }

TEST_F(Events, PaintsArmTheTimerOnceAndTimersAddThePeriod) {
  Site site;
  IPlugin* plugin = Configured("<plugin refresh=\"60\"/>", &site);
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(Send(plugin, kTimer), S_OK) << "a timer event with no paint before it";
  EXPECT_EQ(Elapsed(plugin), 60u);
  ASSERT_EQ(site.invalidations.size(), 1u);
  EXPECT_EQ(site.invalidations[0], std::make_pair(kHandle, DWORD(1)));
  EXPECT_TRUE(site.timers.empty());

  EXPECT_EQ(Send(plugin, kPaint), S_OK);
  EXPECT_EQ(Send(plugin, kPaint), S_OK);
  ASSERT_EQ(site.timers.size(), 1u) << "two paints arm once";
  EXPECT_EQ(site.timers[0], std::make_pair(kHandle, DWORD(60000)));
  EXPECT_EQ(Send(plugin, kTimer), S_OK);
  EXPECT_EQ(Send(plugin, kTimer), S_OK) << "honoured whether armed or not";
  EXPECT_EQ(Elapsed(plugin), 180u);
  EXPECT_EQ(site.invalidations.size(), 3u);
  EXPECT_EQ(Send(plugin, kPaint), S_OK);
  EXPECT_EQ(site.timers.size(), 2u) << "armed again after a timer event";
  for (DWORD kind : {0u, 3u, 5u, 0xFFFFFFFFu}) {
    EXPECT_EQ(Send(plugin, kind), S_OK) << kind;
  }
  EXPECT_EQ(Elapsed(plugin), 180u) << "other kinds count nothing";
  EXPECT_EQ(site.timers.size(), 2u);
  EXPECT_EQ(site.invalidations.size(), 3u);
  EXPECT_EQ(plugin->Release(), 0u);
}

// Other kinds still refresh the status: a learning step happens on an event of kind 0 too.
TEST_F(Events, EveryKindRefreshesTheStatus) {
  testplatform::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 80);
  IPlugin* plugin = Configured("<plugin refresh=\"600\"/>");
  ASSERT_NE(plugin, nullptr);
  Send(plugin, kTimer);
  testplatform::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 78);
  EXPECT_EQ(Send(plugin, 3), S_OK);
  EXPECT_EQ(HeldRates(plugin), std::make_pair(0, 600));
  EXPECT_EQ(StartedWith(), std::make_pair(0, 600));
  EXPECT_EQ(plugin->Release(), 0u);
}

// Without an environment paints and timers still work; nothing is asked of a host.
TEST_F(Events, WithoutAnEnvironment) {
  Site refusing;
  refusing.answers = false;
  for (Site* site : {static_cast<Site*>(nullptr), &refusing}) {
    IPlugin* plugin = dll_.Create();
    ASSERT_NE(plugin, nullptr);
    if (site) {
      EXPECT_EQ(plugin->SetSite(site), E_NOINTERFACE);
    }
    Initialize(plugin, "<plugin refresh=\"60\"><percent x=\"0\"/></plugin>");
    EXPECT_EQ(PaintedTexts(plugin), std::vector<std::string>{"50%"});
    EXPECT_EQ(Send(plugin, kTimer), S_OK);
    EXPECT_EQ(Send(plugin, kPaint), S_OK);
    EXPECT_EQ(Elapsed(plugin), 60u);
    testplatform::ClearMessageBoxes();
    EXPECT_EQ(Send(plugin, kInformation), S_OK);
    EXPECT_EQ(testplatform::MessageBoxes().size(), 1u);
    EXPECT_EQ(plugin->Release(), 0u);
  }
  EXPECT_TRUE(refusing.timers.empty());
  EXPECT_TRUE(refusing.invalidations.empty());
}

std::string LogText() {
  std::vector<uint8_t> log;
  if (!testplatform::ReadDeviceFile("\\Storage\\verifmem.TXT", &log)) return "(none)";
  std::string text;
  for (size_t i = 0; i + 1 < log.size(); i += 2) text += log[i + 1] ? '?' : char(log[i]);  // UTF-16LE of ASCII
  return text;
}

// One line per event, of every kind, appended: the count at the start of the event and three
// memory figures, UTF-16LE without a byte-order mark.
TEST_F(Events, TheDiagnosticLine) {
  testplatform::SetAvailableMemory(1048576, 0, 33554432);
  IPlugin* plugin =
      Configured(std::string("<plugin refresh=\"120\" debug=\"") + ZENDREL_DEBUG_ACCESS_CODE + "\"/>");
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(LogText(), "(none)") << "nothing before the first event";
  Send(plugin, kTimer);
  Send(plugin, 7);
  EXPECT_EQ(LogText(), "0-1048576-0-33554432\r\n120-1048576-0-33554432\r\n");
  std::vector<uint8_t> log;
  ASSERT_TRUE(testplatform::ReadDeviceFile("\\Storage\\verifmem.TXT", &log));
  EXPECT_EQ(log.size(), size_t(2 * (22 + 24)));

  // Another value than the access code, or a later Initialize without it, turns the log off.
  for (const char* layout : {"<plugin debug=\"52846421\"/>", "<plugin/>"}) {
    Initialize(plugin, layout);
    Send(plugin, 0);
    EXPECT_EQ(LogText(), "0-1048576-0-33554432\r\n120-1048576-0-33554432\r\n") << layout;
  }
  EXPECT_EQ(plugin->Release(), 0u);
}

// The line prints what the device's 32-bit memory fields would hold for the same amounts: a
// desktop's 64-bit figure above 4 GiB is clamped, not cut to its low 32 bits.
TEST_F(Events, DiagnosticLinePrintsClampedMemoryFigures) {
  const SIZE_T huge = sizeof(SIZE_T) > 4 ? SIZE_T(5ull << 30) : SIZE_T(0xFFFFFFFFu);
  testplatform::SetAvailableMemory(huge, 3000000000u, 33554432);
  IPlugin* plugin =
      Configured(std::string("<plugin refresh=\"30\" debug=\"") + ZENDREL_DEBUG_ACCESS_CODE + "\"/>");
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(Send(plugin, kTimer), S_OK);
  EXPECT_EQ(LogText(), "0--1--1294967296-33554432\r\n");
  EXPECT_EQ(plugin->Release(), 0u);
}

// The running time, the total and a full battery's time in the style of the layout, the version
// line, and the box itself: no owner, no caption, an OK button and the information icon.
TEST_F(Events, TheInformationBox) {
  StoreRates(0, 144);
  IPlugin* plugin = Configured("<plugin refresh=\"3900\"><time format=\"JHM\"/></plugin>");
  ASSERT_NE(plugin, nullptr);
  Send(plugin, kTimer);
  testplatform::ClearMessageBoxes();
  EXPECT_EQ(Send(plugin, kInformation), S_OK);
  const std::vector<testplatform::MessageBoxRecord> boxes = testplatform::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  const std::string expected = "Running : 0J1H5M\nTotal : 0J3H5M\nBattery : 0J4H0M\n\n\nZendrel 0.2.8\n";
  EXPECT_EQ(boxes[0].text.substr(0, expected.size()), expected) << boxes[0].text;
  EXPECT_GT(boxes[0].text.size(), expected.size()) << "a credit line follows";
  EXPECT_EQ(boxes[0].caption, "");
  EXPECT_EQ(boxes[0].flags, UINT(MB_OK | MB_ICONINFORMATION));

  // A zero time shows in its style: the time text's "------" rule is not the box's.
  testplatform::ClearMessageBoxes();
  StoreRates(0, 0);
  Initialize(plugin, "<plugin/>");
  Send(plugin, kInformation);
  ASSERT_EQ(testplatform::MessageBoxes().size(), 1u);
  EXPECT_EQ(testplatform::MessageBoxes()[0].text.find("Running : 0J0H0M\nTotal : 0J0H0M\nBattery : 0J0H0M\n"), 0u)
      << testplatform::MessageBoxes()[0].text;
  EXPECT_EQ(plugin->Release(), 0u);
}

}  // namespace
}  // namespace conformance
