// The simulated device's own system services: its profiles, the power record and memory status the
// host sets through the control API, the caption-less message box and the debug echo, its UTF-8
// helpers and its call timer. What both platforms share is system_test.cpp.
#include <filesystem>

#include "files/device_root.h"

namespace {

class Profiles : public ::testing::Test {
 protected:
  void TearDown() override { simdev::SetProfile(simdev::KnownProfiles().front()); }
};

TEST_F(Profiles, VersionStoreAndScreenPerProfile) {
  struct Case {
    const char* name;
    DWORD major, minor;
    const char* store;
    int width, height, bits;
  };
  const Case cases[] = {
      {"sp2003", 4, 21, "\\Storage", 176, 220, 16},     {"sp2002", 3, 0, "\\IPSM", 176, 220, 16},
      {"sp2003-qvga", 4, 21, "\\Storage", 240, 320, 16}, {"sp2003-32", 4, 21, "\\Storage", 176, 220, 32},
  };
  EXPECT_EQ(simdev::KnownProfiles().front().name, "sp2003");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    simdev::DeviceProfile p;
    ASSERT_TRUE(simdev::FindProfile(c.name, &p));
    simdev::SetProfile(p);
    OSVERSIONINFOW v;
    std::memset(&v, 0xAB, sizeof v);
    v.dwOSVersionInfoSize = sizeof v;
    SetLastError(0);
    ASSERT_TRUE(GetVersionExW(&v));
    EXPECT_EQ(v.dwMajorVersion, c.major);
    EXPECT_EQ(v.dwMinorVersion, c.minor);
    EXPECT_EQ(v.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_CE));
    EXPECT_EQ(v.szCSDVersion[0], u'\0');
    EXPECT_EQ(simdev::ToUtf8(simdev::StoreRoot()), c.store);
    EXPECT_EQ(simdev::Profile().screenWidth, c.width);
    EXPECT_EQ(simdev::Profile().screenHeight, c.height);
    EXPECT_EQ(simdev::Profile().bitsPerPixel, c.bits);
  }
  EXPECT_FALSE(simdev::FindProfile("ppc2000", nullptr));
}

TEST(DevicePower, DefaultRecordThenWhatTheHostSets) {
  const SYSTEM_POWER_STATUS_EX2 saved = simdev::PowerStatus();
  SYSTEM_POWER_STATUS_EX2 s;
  std::memset(&s, 0xCD, sizeof s);
  const uint64_t before = simdev::PowerSampleCount();
  EXPECT_EQ(GetSystemPowerStatusEx2(&s, sizeof s, TRUE), 56u);
  EXPECT_EQ(simdev::PowerSampleCount(), before + 1);
  EXPECT_EQ(s.ACLineStatus, AC_LINE_OFFLINE);
  EXPECT_EQ(s.BatteryFlag, BATTERY_FLAG_HIGH);
  EXPECT_EQ(s.BatteryLifePercent, 100);
  EXPECT_EQ(s.Reserved1, 0);

  simdev::SetPower(AC_LINE_ONLINE, BATTERY_FLAG_CHARGING, 42);
  EXPECT_EQ(GetSystemPowerStatusEx2(&s, sizeof s, FALSE), 56u);
  EXPECT_EQ(s.ACLineStatus, AC_LINE_ONLINE);
  EXPECT_EQ(s.BatteryFlag, BATTERY_FLAG_CHARGING);
  EXPECT_EQ(s.BatteryLifePercent, 42);
  simdev::SetPowerStatus(saved);
}

TEST(DeviceMemory, HostStatusWithFixedLength) {
  MEMORYSTATUS m;
  std::memset(&m, 0, sizeof m);
  GlobalMemoryStatus(&m);
  EXPECT_EQ(m.dwLength, 32u);
  EXPECT_GT(m.dwTotalPhys, 0u);
  EXPECT_LE(m.dwAvailPhys, m.dwTotalPhys);
  MEMORYSTATUS set = m;
  set.dwLength = 0;
  set.dwAvailPhys = 123456;
  set.dwMemoryLoad = 77;
  simdev::SetMemoryStatus(set);
  GlobalMemoryStatus(&m);
  EXPECT_EQ(m.dwLength, 32u);
  EXPECT_EQ(m.dwAvailPhys, 123456u);
  EXPECT_EQ(m.dwMemoryLoad, 77u);
}

// The device tells a missing caption from an empty one, and echoes debug texts when the host asks.
TEST(DeviceRecorded, CaptionPresenceAndDebugEcho) {
  simdev::ClearMessageBoxes();
  simdev::ClearDebugTexts();
  EXPECT_EQ(MessageBoxW(nullptr, u"with", u"", MB_OK), IDOK);
  EXPECT_EQ(MessageBoxW(nullptr, u"without", nullptr, MB_OK), IDOK);
  const auto boxes = simdev::MessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_TRUE(boxes[0].hasCaption);
  EXPECT_FALSE(boxes[1].hasCaption);
  simdev::ClearMessageBoxes();

  simdev::EchoDebugToStderr(true);
  testing::internal::CaptureStderr();
  OutputDebugStringW(u"echo \u00E9\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "echo \xC3\xA9\n");
  simdev::EchoDebugToStderr(false);
  testing::internal::CaptureStderr();
  OutputDebugStringW(u"quiet\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  const auto texts = simdev::DebugTexts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(simdev::ToUtf8(texts[1]), "quiet\n");
  simdev::ClearDebugTexts();
}

TEST(DeviceUtf8, RoundTripsAndReplacesLoneSurrogates) {
  struct Case {
    std::u16string wide;
    std::string utf8;
  };
  const Case cases[] = {
      {u"abc", "abc"},
      {u"\u00E9\u20AC", "\xC3\xA9\xE2\x82\xAC"},
      {u"\U0001F50B", "\xF0\x9F\x94\x8B"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(simdev::ToUtf8(c.wide), c.utf8);
    EXPECT_EQ(simdev::FromUtf8(c.utf8), c.wide) << c.utf8;
  }
  EXPECT_EQ(simdev::ToUtf8(std::u16string(u"a") + u'\xD800' + u"b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(simdev::ToUtf8(std::u16string(1, u'\xDC00')), "\xEF\xBF\xBD");
  EXPECT_EQ(simdev::FromUtf8("a\xFF" "b"), u"a\uFFFDb");
  EXPECT_EQ(simdev::FromUtf8("\xC0\xAF"), u"\uFFFD\uFFFD");   // overlong '/' is no separator
  EXPECT_EQ(simdev::FromUtf8("\xE2\x82"), u"\uFFFD");         // cut short
  EXPECT_EQ(simdev::FromUtf8("\xED\xA0\x80"), u"\uFFFD");     // an encoded surrogate
}

}  // namespace

namespace {

TEST_F(Profiles, AProfileChangeDoesNotMakeARemovedRootAgain) {
  const std::string root = std::string(ZEN_BINARY_DIR) + "/test-roots/platform/removed-root";
  std::filesystem::remove_all(root);
  ASSERT_TRUE(simdev::SetRoot(root));
  std::filesystem::remove_all(root);
  simdev::SetProfile(simdev::KnownProfiles().back());
  EXPECT_FALSE(std::filesystem::exists(root));
}

}  // namespace

namespace {

// The device's calls are timed only while the host asks, and the sum grows only then.
TEST(DeviceCallTime, GrowsOnlyWhileTimed) {
  SYSTEM_POWER_STATUS_EX2 status{};
  const double before = simdev::DeviceCallSeconds();
  for (int i = 0; i < 100; ++i) GetSystemPowerStatusEx2(&status, sizeof(status), TRUE);
  EXPECT_EQ(simdev::DeviceCallSeconds(), before) << "not timed";
  simdev::TimeDeviceCalls(true);
  for (int i = 0; i < 100; ++i) GetSystemPowerStatusEx2(&status, sizeof(status), TRUE);
  simdev::TimeDeviceCalls(false);
  const double timed = simdev::DeviceCallSeconds();
  EXPECT_GT(timed, before);
  GetSystemPowerStatusEx2(&status, sizeof(status), TRUE);
  EXPECT_EQ(simdev::DeviceCallSeconds(), timed) << "timing switched off again";
}

}  // namespace
