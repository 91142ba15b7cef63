// Power, memory and version status, recorded output, system message texts and the UTF-8
// helpers, through the API and the control API.
#include "device_root.h"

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

TEST(Version, RecordSizeMustMatch) {
  const DWORD sizes[] = {0, sizeof(OSVERSIONINFOW) - 1, sizeof(OSVERSIONINFOW) + 1, 148};
  for (DWORD size : sizes) {
    SCOPED_TRACE(testing::Message() << "size " << size);
    OSVERSIONINFOW v;
    std::memset(&v, 0, sizeof v);
    v.dwOSVersionInfoSize = size;
    SetLastError(0);
    EXPECT_FALSE(GetVersionExW(&v));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(v.dwMajorVersion, 0u);
  }
}

TEST(Power, DefaultRecordThenWhatTheHostSets) {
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

// The record is filled only as far as the caller's length, and the answer says how far.
TEST(Power, LengthBoundsTheCopy) {
  struct Case {
    DWORD len;
    DWORD answer;
  };
  const Case cases[] = {{0, 0}, {3, 3}, {12, 12}, {55, 55}, {56, 56}, {100, 56}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "dwLen " << c.len);
    unsigned char buf[128];
    std::memset(buf, 0xEE, sizeof buf);
    EXPECT_EQ(GetSystemPowerStatusEx2(reinterpret_cast<PSYSTEM_POWER_STATUS_EX2>(buf), c.len, TRUE), c.answer);
    EXPECT_EQ(buf[c.answer], 0xEE) << "first byte past the copy";
    if (c.answer >= 3) {
      EXPECT_EQ(buf[2], simdev::PowerStatus().BatteryLifePercent);
    }
  }
}

TEST(Memory, HostStatusWithFixedLength) {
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

TEST(Recorded, MessageBoxesAndDebugTexts) {
  simdev::ClearMessageBoxes();
  simdev::ClearDebugTexts();
  EXPECT_EQ(MessageBoxW(nullptr, u"Zendrel 0.2.8\n", u"Battery", MB_OK | MB_ICONINFORMATION), IDOK);
  EXPECT_EQ(MessageBoxW(nullptr, u"no caption", nullptr, MB_OKCANCEL), IDOK);
  const auto boxes = simdev::MessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(simdev::ToUtf8(boxes[0].text), "Zendrel 0.2.8\n");
  EXPECT_TRUE(boxes[0].hasCaption);
  EXPECT_EQ(simdev::ToUtf8(boxes[0].caption), "Battery");
  EXPECT_EQ(boxes[0].flags, static_cast<UINT>(MB_OK | MB_ICONINFORMATION));
  EXPECT_FALSE(boxes[1].hasCaption);
  EXPECT_EQ(boxes[1].flags, static_cast<UINT>(MB_OKCANCEL));

  OutputDebugStringW(u"first\n");
  OutputDebugStringW(nullptr);
  simdev::EchoDebugToStderr(true);
  testing::internal::CaptureStderr();
  OutputDebugStringW(u"echo \u00E9\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "echo é\n");
  simdev::EchoDebugToStderr(false);
  const auto texts = simdev::DebugTexts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(simdev::ToUtf8(texts[0]), "first\n");
  EXPECT_EQ(simdev::ToUtf8(texts[1]), "echo é\n");
  simdev::ClearDebugTexts();
  EXPECT_TRUE(simdev::DebugTexts().empty());
}

TEST(FormatMessage, SystemTexts) {
  struct Case {
    DWORD code;
    const char* text;
  };
  const Case cases[] = {
      {0, "The operation completed successfully.\r\n"},
      {2, "The system cannot find the file specified.\r\n"},
      {3, "The system cannot find the path specified.\r\n"},
      {5, "Access is denied.\r\n"},
      {32, "The process cannot access the file because it is being used by another process.\r\n"},
      {87, "The parameter is incorrect.\r\n"},
      {131, "An attempt was made to move the file pointer before the beginning of the file.\r\n"},
      {183, "Cannot create a file when that file already exists.\r\n"},
      {1814, "The specified resource name cannot be found in the image file.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code);
    LPWSTR text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, c.code,
                                   0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(Utf8(text), c.text);
    EXPECT_EQ(n, std::strlen(c.text));
    EXPECT_EQ(LocalFree(text), nullptr);
  }
  // Every common code has a text ending in a line break.
  const DWORD codes[] = {0,  1,   2,   3,   4,   5,   6,   8,   14,  19,   32,   38,   50,   80,   87,   112, 122,
                         123, 126, 127, 131, 145, 183, 234, 259, 1010, 1011, 1012, 1013, 1812, 1813, 1814};
  for (DWORD code : codes) {
    WCHAR buf[256];
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, 0, buf, 256, nullptr);
    ASSERT_GT(n, 2u) << "code " << code;
    EXPECT_EQ(Utf8(buf).substr(n - 2), "\r\n") << "code " << code;
    EXPECT_EQ(wcslen(buf), n) << "code " << code;
  }
}

TEST(FormatMessage, Failures) {
  LPWSTR text = nullptr;
  SetLastError(0);
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 9999, 0,
                           reinterpret_cast<LPWSTR>(&text), 0, nullptr),
            0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));
  EXPECT_EQ(text, nullptr);
  WCHAR small[8] = {u'#'};
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 5, 0, small, 8, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(Utf8, RoundTripsAndReplacesLoneSurrogates) {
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

TEST(LocalMemory, ZeroInitAndFree) {
  // LPTR asks for fixed, zeroed memory. Fixed memory is what lets the result be used as a pointer
  // directly, without LocalLock.
  BYTE* p = static_cast<BYTE*>(LocalAlloc(LPTR, 64));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(p[i], 0) << "byte " << i;
  EXPECT_EQ(LocalFree(p), nullptr);
  EXPECT_EQ(LocalFree(nullptr), nullptr);
  const DWORD t0 = GetTickCount();
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFFF to 4 it gives
  // 5.
  EXPECT_LE(GetTickCount() - t0, 1000u);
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
