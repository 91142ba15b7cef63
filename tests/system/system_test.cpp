// Power and memory status, the version record, recorded message boxes and debug texts, system
// message texts and local memory. The same source runs on the simulated device and on Win32; the
// simulated device's profiles, call timer and control API are system_device_test.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform.h"
#include "support/test_platform.h"

namespace {

using testplatform::Narrow;

// The power, message box and debug output calls of this program are observed as the module
// under test's are: through the test-support interface.
class System : public ::testing::Test {
 protected:
  void SetUp() override {
    testplatform::FreshDeviceRoot("platform");
    testplatform::WatchTestProgram();
  }
};

TEST_F(System, PowerRecordIsWhatTheDeviceReports) {
  testplatform::SetPower(AC_LINE_ONLINE, BATTERY_FLAG_CHARGING, 42);
  SYSTEM_POWER_STATUS_EX2 s;
  std::memset(&s, 0xCD, sizeof s);
  EXPECT_EQ(GetSystemPowerStatusEx2(&s, sizeof s, TRUE), 56u);
  EXPECT_EQ(s.ACLineStatus, AC_LINE_ONLINE);
  EXPECT_EQ(s.BatteryFlag, BATTERY_FLAG_CHARGING);
  EXPECT_EQ(s.BatteryLifePercent, 42);
  EXPECT_EQ(s.Reserved1, 0);
  EXPECT_EQ(s.BatteryLifeTime, BATTERY_LIFE_UNKNOWN);
  EXPECT_EQ(s.BatteryFullLifeTime, BATTERY_LIFE_UNKNOWN);
  if (KNOWN_DIFFERENCE(Win32, "the desktop reports no backup battery, voltage, temperature or chemistry: those "
                              "fields of the power record are unknown or 0")) {
    EXPECT_EQ(s.BackupBatteryFlag, BATTERY_FLAG_UNKNOWN);
    EXPECT_EQ(s.BackupBatteryLifePercent, BATTERY_PERCENTAGE_UNKNOWN);
    EXPECT_EQ(s.BatteryVoltage, 0u);
    EXPECT_EQ(s.BatteryChemistry, BATTERY_CHEMISTRY_UNKNOWN);
  } else {
    EXPECT_EQ(s.BackupBatteryFlag, BATTERY_FLAG_HIGH);
    EXPECT_EQ(s.BackupBatteryLifePercent, 100);
    EXPECT_GT(s.BatteryVoltage, 0u);
    EXPECT_EQ(s.BatteryChemistry, BATTERY_CHEMISTRY_LION);
  }
  EXPECT_EQ(s.BackupBatteryLifeTime, BATTERY_LIFE_UNKNOWN);

  testplatform::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_LOW, 9);
  EXPECT_EQ(GetSystemPowerStatusEx2(&s, sizeof s, FALSE), 56u);
  EXPECT_EQ(s.ACLineStatus, AC_LINE_OFFLINE);
  EXPECT_EQ(s.BatteryFlag, BATTERY_FLAG_LOW);
  EXPECT_EQ(s.BatteryLifePercent, 9);
  EXPECT_EQ(GetSystemPowerStatusEx2(nullptr, sizeof s, TRUE), 0u);
}

// The record is filled only as far as the caller's length, and the answer says how far.
TEST_F(System, PowerLengthBoundsTheCopy) {
  testplatform::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 77);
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
      EXPECT_EQ(buf[2], 77);
    }
  }
}

// The call sets the record's length itself, whatever the caller left in it.
TEST_F(System, MemoryStatusSetsItsLength) {
  MEMORYSTATUS m;
  std::memset(&m, 0xAB, sizeof m);
  m.dwLength = 0;
  GlobalMemoryStatus(&m);
  EXPECT_EQ(m.dwLength, sizeof(MEMORYSTATUS));
  if (sizeof(void*) == 8 && KNOWN_DIFFERENCE(Win32, "on x86_64 the memory status fields are 64 bits and the record "
                                                    "56 bytes; the device's are 32 bits, 32 bytes")) {
    EXPECT_EQ(sizeof(MEMORYSTATUS), 56u);
  } else {
    EXPECT_EQ(sizeof(MEMORYSTATUS), 32u);
  }
  EXPECT_LE(m.dwMemoryLoad, 100u);
  EXPECT_GT(m.dwTotalPhys, 0u);
  EXPECT_LE(m.dwAvailPhys, m.dwTotalPhys);
  if (KNOWN_DIFFERENCE(Win32, "GlobalMemoryStatus reads a figure past its field as -1 (Wine's page file on i686), "
                              "so an available figure can pass its total; the device's figures fit")) {
    EXPECT_TRUE(m.dwAvailPageFile <= m.dwTotalPageFile || m.dwAvailPageFile == SIZE_T(-1)) << m.dwAvailPageFile;
  } else {
    EXPECT_LE(m.dwAvailPageFile, m.dwTotalPageFile);
  }
  EXPECT_GT(m.dwTotalVirtual, 0u);
  EXPECT_LE(m.dwAvailVirtual, m.dwTotalVirtual);
}

TEST_F(System, VersionRecordSizeMustMatch) {
  // VER_PLATFORM_WIN32_CE and _NT, which each platform's headers declare only for itself.
  const DWORD kPlatformCe = 3;
  const DWORD kPlatformNt = 2;
  // OSVERSIONINFOEXW adds two service-pack words, a suite mask and two bytes; the device lacks it.
  const DWORD exSize = sizeof(OSVERSIONINFOW) + 8;
  const DWORD refused[] = {0, sizeof(OSVERSIONINFOW) - 1, sizeof(OSVERSIONINFOW) + 1, 148, exSize + 1};
  const bool silentRefusal = KNOWN_DIFFERENCE(Win32, "Wine's GetVersionExW refuses a record of the wrong size "
                                                     "without a last error; Windows and the device set "
                                                     "ERROR_INSUFFICIENT_BUFFER");
  for (DWORD size : refused) {
    SCOPED_TRACE(testing::Message() << "size " << size);
    BYTE record[sizeof(OSVERSIONINFOW) + 16] = {};
    reinterpret_cast<OSVERSIONINFOW*>(record)->dwOSVersionInfoSize = size;
    SetLastError(0);
    EXPECT_FALSE(GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(record)));
    EXPECT_EQ(GetLastError(), silentRefusal ? 0u : static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(reinterpret_cast<OSVERSIONINFOW*>(record)->dwMajorVersion, 0u);
  }

  OSVERSIONINFOW v;
  std::memset(&v, 0xAB, sizeof v);
  v.dwOSVersionInfoSize = sizeof v;
  ASSERT_TRUE(GetVersionExW(&v));
  EXPECT_EQ(v.dwOSVersionInfoSize, sizeof v);
  EXPECT_GE(v.dwMajorVersion, 3u);

  BYTE ex[sizeof(OSVERSIONINFOW) + 16] = {};
  reinterpret_cast<OSVERSIONINFOW*>(ex)->dwOSVersionInfoSize = exSize;
  SetLastError(0);
  const BOOL exAnswer = GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(ex));
  if (KNOWN_DIFFERENCE(Win32, "the desktop answers its own version with VER_PLATFORM_WIN32_NT and takes the "
                              "OSVERSIONINFOEXW record too; the device answers VER_PLATFORM_WIN32_CE and refuses it")) {
    EXPECT_EQ(v.dwPlatformId, kPlatformNt);
    EXPECT_TRUE(exAnswer);
    EXPECT_EQ(reinterpret_cast<OSVERSIONINFOW*>(ex)->dwMajorVersion, v.dwMajorVersion);
  } else {
    EXPECT_EQ(v.dwPlatformId, kPlatformCe);
    EXPECT_EQ(v.szCSDVersion[0], 0);
    EXPECT_FALSE(exAnswer);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  }
}

TEST_F(System, MessageBoxesAndDebugTextsAreRecorded) {
  EXPECT_EQ(MessageBoxW(nullptr, TEXT("Zendrel 0.2.8\n"), TEXT("Battery"), MB_OK | MB_ICONINFORMATION), IDOK);
  EXPECT_EQ(MessageBoxW(nullptr, TEXT("no caption"), nullptr, MB_OKCANCEL), IDOK);
  const std::vector<testplatform::MessageBoxRecord> boxes = testplatform::MessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Zendrel 0.2.8\n");
  EXPECT_EQ(boxes[0].caption, "Battery");
  EXPECT_EQ(boxes[0].flags, static_cast<UINT>(MB_OK | MB_ICONINFORMATION));
  EXPECT_EQ(boxes[1].text, "no caption");
  EXPECT_EQ(boxes[1].caption, "");
  EXPECT_EQ(boxes[1].flags, static_cast<UINT>(MB_OKCANCEL));
  testplatform::ClearMessageBoxes();
  EXPECT_TRUE(testplatform::MessageBoxes().empty());

  OutputDebugStringW(TEXT("first\n"));
  OutputDebugStringW(nullptr);
  OutputDebugStringW(TEXT("\u00E9 \u20AC\n"));
  const std::vector<std::string> texts = testplatform::DebugTexts();
  ASSERT_EQ(texts.size(), 2u) << "a null text is no text";
  EXPECT_EQ(texts[0], "first\n");
  EXPECT_EQ(texts[1], "\xC3\xA9 \xE2\x82\xAC\n");
  testplatform::ClearDebugTexts();
  EXPECT_TRUE(testplatform::DebugTexts().empty());
}

TEST(MessageTexts, FromTheSystem) {
  struct Case {
    DWORD code;
    const char* text;      // Windows's and the device's
    const char* wineText;  // Wine's own
  };
  const Case cases[] = {
      {0, "The operation completed successfully.\r\n", "Success.\r\n"},
      {2, "The system cannot find the file specified.\r\n", "File not found.\r\n"},
      {3, "The system cannot find the path specified.\r\n", "Path not found.\r\n"},
      {5, "Access is denied.\r\n", "Access denied.\r\n"},
      {32, "The process cannot access the file because it is being used by another process.\r\n",
       "Sharing violation.\r\n"},
      {87, "The parameter is incorrect.\r\n", "Invalid parameter.\r\n"},
      {131, "An attempt was made to move the file pointer before the beginning of the file.\r\n",
       "Negative seek.\r\n"},
      {183, "Cannot create a file when that file already exists.\r\n", "File already exists.\r\n"},
      {1814, "The specified resource name cannot be found in the image file.\r\n", "Resource name not found.\r\n"},
  };
  const bool wine = KNOWN_DIFFERENCE(Win32, "Wine's system message texts are short wordings of its own (for 2: File "
                                            "not found.), not Windows's, which the device has");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code);
    const char* expected = wine ? c.wineText : c.text;
    LPWSTR text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, c.code,
                                   0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(Narrow(text), expected);
    EXPECT_EQ(n, std::strlen(expected));
    EXPECT_EQ(LocalFree(text), nullptr);
  }
  // Every common code has a text ending in a line break.
  const DWORD codes[] = {0,   1,   2,   3,   4,   5,   6,    8,    14,   19,   32,   38,   50,   80,   87,   112, 122,
                         123, 126, 127, 131, 145, 183, 234, 259, 1010, 1011, 1012, 1013, 1812, 1813, 1814};
  for (DWORD code : codes) {
    WCHAR buf[256];
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, 0, buf, 256, nullptr);
    ASSERT_GT(n, 2u) << "code " << code;
    EXPECT_EQ(buf[n - 2], '\r') << "code " << code;
    EXPECT_EQ(buf[n - 1], '\n') << "code " << code;
    EXPECT_EQ(buf[n], 0) << "code " << code;
  }
}

TEST(MessageTexts, Failures) {
  LPWSTR text = nullptr;
  SetLastError(0);
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 9999, 0,
                           reinterpret_cast<LPWSTR>(&text), 0, nullptr),
            0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));
  EXPECT_EQ(text, nullptr);
  WCHAR small[8] = {'#'};
  SetLastError(0);
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 5, 0, small, 8, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(LocalMemory, ZeroInitAndFree) {
  BYTE* p = static_cast<BYTE*>(LocalAlloc(LPTR, 64));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(p[i], 0) << "byte " << i;
  EXPECT_EQ(LocalFree(p), nullptr);
  EXPECT_EQ(LocalFree(nullptr), nullptr);
  const DWORD t0 = GetTickCount();
  EXPECT_LE(GetTickCount() - t0, 1000u);
}

}  // namespace
