// OnEvent: the opening every kind runs, the refresh-timer cycle with and without a host
// environment, the diagnostic memory log and the information box.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "battery/duration_text.h"
#include "device_control.h"
#include "display/event_handling.h"
#include "support/host_file.h"

namespace {

const std::u16string kLogPath = u"\\Storage\\verifmem.TXT";
const std::u16string kCredit = u"Battery gauge and learned time-left estimate";

// A host environment that records the two calls the plug-in makes.
class RecordingEnvironment : public IHostEnvironment {
 public:
  // The argument holds the erase flag for "invalidate" and the period in milliseconds for "timer".
  struct Call {
    std::string what;
    HPLUGIN handle;
    DWORD argument;
  };
  std::vector<Call> calls;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The counts are constants because the fixture owns this object as a member; releasing it must
  // never delete it.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE InvalidatePlugin(HPLUGIN handle, BOOL erase) override {
    calls.push_back({"invalidate", handle, static_cast<DWORD>(erase)});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetPluginTimer(HPLUGIN handle, DWORD milliseconds) override {
    calls.push_back({"timer", handle, milliseconds});
    return S_OK;
  }
};

std::string LogBytes() { return testkit::ReadHostFile(simdev::HostPath(kLogPath)); }

// Widens ASCII only: each character becomes its own byte followed by a zero byte, low byte first,
// with no byte order mark. A character above 0x7F would come out wrong.
std::string Utf16Le(const std::string& ascii) {
  std::string bytes;
  for (char c : ascii) {
    bytes.push_back(c);
    bytes.push_back('\0');
  }
  return bytes;
}

// Gives each test a plug-in state on battery at 80 percent with a 60 second refresh, an empty
// message box list and no log file. Tests set fields of the state directly, pass an event through
// Send, then look at the state, the recorded environment calls, the boxes or the log bytes.
class Events : public ::testing::Test {
 protected:
  void SetUp() override {
    simdev::SetProfile(simdev::KnownProfiles().front());
    simdev::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 80);
    // The log is a real file on the host that is only ever appended to, so lines from an earlier
    // test would otherwise show up in the byte comparisons.
    std::remove(simdev::HostPath(kLogPath).c_str());
    simdev::ClearMessageBoxes();
    m_hdc = simdev::CreateScreenDC(176, 40);
    s.m_pluginHandle = 0x1234;
    s.m_acLineStatus = 0;
    // One below the level of 80 set above. Tests that change the level keep this distance: 49 for
    // 50 percent, 99 for 100.
    s.m_referencePercent = 79;
    s.m_refreshSeconds = 60;
  }
  void TearDown() override { simdev::DeleteScreenDC(m_hdc); }

  // Delivers one event of the given kind to the shared state. The site may be null, which stands
  // for a host that offers no environment.
  HRESULT Send(DWORD kind, IHostEnvironment* site) {
    HostEvent event = {};
    event.kind = kind;
    event.hdc = m_hdc;
    event.rect = {0, 0, 176, 40};
    return HandleEvent(s, site, m_background, &event);
  }

  PluginState s;
  ImageSurface m_background;
  RecordingEnvironment m_env;
  HDC m_hdc = nullptr;
};

TEST_F(Events, KindsWithoutActionRunOnlyTheOpening) {
  for (DWORD kind : {0u, 3u, 5u, 0xFFFFFFFFu}) {
    // Emptied in each round so that "80%" below proves this event built the text, not the one
    // before it.
    s.m_percentText[0] = 0;
    s.m_elapsedSeconds = 300;
    uint64_t samples = simdev::PowerSampleCount();
    EXPECT_EQ(Send(kind, &m_env), S_OK) << "kind " << kind;
    EXPECT_EQ(simdev::PowerSampleCount(), samples + 1) << "kind " << kind << ": one status refresh";
    EXPECT_EQ(simdev::ToUtf8(s.m_percentText), "80%") << "kind " << kind << ": texts built";
    EXPECT_EQ(s.m_elapsedSeconds, 300) << "kind " << kind;
    EXPECT_EQ(s.m_timerArmed, 0) << "kind " << kind;
  }
  EXPECT_TRUE(m_env.calls.empty());
  EXPECT_TRUE(simdev::MessageBoxes().empty());

  // No event at all: the opening still runs and nothing is read through the pointer.
  uint64_t samples = simdev::PowerSampleCount();
  // The sample count is the evidence here: it rises by one although there is no kind to act on.
  EXPECT_EQ(HandleEvent(s, &m_env, m_background, nullptr), S_OK);
  EXPECT_EQ(simdev::PowerSampleCount(), samples + 1);
}

TEST_F(Events, PaintArmsOnceAndTheTimerAddsThePeriodAndAsksForAPaint) {
  EXPECT_EQ(Send(HOST_EVENT_PAINT, &m_env), S_OK);
  // The first paint set m_timerArmed, and that flag keeps the second one from calling
  // SetPluginTimer again.
  EXPECT_EQ(Send(HOST_EVENT_PAINT, &m_env), S_OK);
  ASSERT_EQ(m_env.calls.size(), 1u) << "two paints arm the timer once";
  EXPECT_EQ(m_env.calls[0].what, "timer");
  EXPECT_EQ(m_env.calls[0].handle, 0x1234u);
  EXPECT_EQ(m_env.calls[0].argument, 60000u);
  EXPECT_EQ(s.m_timerArmed, 1);

  EXPECT_EQ(Send(HOST_EVENT_TIMER, &m_env), S_OK);
  EXPECT_EQ(s.m_elapsedSeconds, 60);
  // Clearing the flag is what lets the next paint arm again; if it stayed set, the cycle would
  // stop after one period.
  EXPECT_EQ(s.m_timerArmed, 0);
  ASSERT_EQ(m_env.calls.size(), 2u);
  EXPECT_EQ(m_env.calls[1].what, "invalidate");
  EXPECT_EQ(m_env.calls[1].handle, 0x1234u);
  EXPECT_EQ(m_env.calls[1].argument, 1u);

  EXPECT_EQ(Send(HOST_EVENT_PAINT, &m_env), S_OK);
  ASSERT_EQ(m_env.calls.size(), 3u) << "the paint after a timer event arms again";
  EXPECT_EQ(m_env.calls[2].what, "timer");

  // A timer event is honoured whether or not a timer was armed.
  EXPECT_EQ(Send(HOST_EVENT_TIMER, &m_env), S_OK);
  EXPECT_EQ(Send(HOST_EVENT_TIMER, &m_env), S_OK);
  // Three timer events of 60 s each. The second of the last pair arrived with the flag already
  // clear and still counted.
  EXPECT_EQ(s.m_elapsedSeconds, 180);
  ASSERT_EQ(m_env.calls.size(), 5u);
  EXPECT_EQ(m_env.calls[4].what, "invalidate");
}

// The calls to the host are skipped when the environment is null, but the state must change as if
// they had been made.
TEST_F(Events, WithoutAnEnvironmentTheFlagAndTheCountStillMove) {
  EXPECT_EQ(Send(HOST_EVENT_TIMER, nullptr), S_OK);
  EXPECT_EQ(s.m_elapsedSeconds, 60);
  EXPECT_EQ(Send(HOST_EVENT_PAINT, nullptr), S_OK);
  EXPECT_EQ(s.m_timerArmed, 1);
  EXPECT_EQ(Send(HOST_EVENT_TIMER, nullptr), S_OK);
  EXPECT_EQ(s.m_timerArmed, 0);
  EXPECT_EQ(s.m_elapsedSeconds, 120);
}

// The period in milliseconds is refresh x 1000 modulo 2^32: 4294968 x 1000 = 4294968000, less
// 4294967296, leaves 704. The elapsed sum wraps as a signed value: 100 + INT_MAX is 0x80000063, a
// negative count.
TEST_F(Events, TheArmingProductAndTheElapsedSumWrapIn32Bits) {
  struct Case {
    LONG refresh;
    DWORD milliseconds;
    LONG elapsedAfter;  // from an elapsed count of 100
  } cases[] = {
      {60, 60000u, 160},
      {1, 1000u, 101},
      {-5, 4294962296u, 95},  // a negative period is kept: (DWORD)-5000
      {4294968, 704u, 4295068},
      {INT_MAX, 4294966296u, static_cast<LONG>(0x80000063u)},
  };
  for (const Case& c : cases) {
    PluginState fresh;
    // A default state per round leaves nothing from the previous refresh value, above all no armed
    // flag that would suppress the timer call checked below.
    s = fresh;
    s.m_pluginHandle = 9;
    s.m_referencePercent = 79;
    s.m_refreshSeconds = c.refresh;
    s.m_elapsedSeconds = 100;
    m_env.calls.clear();
    Send(HOST_EVENT_PAINT, &m_env);
    ASSERT_EQ(m_env.calls.size(), 1u);
    EXPECT_EQ(m_env.calls[0].argument, c.milliseconds) << "refresh " << c.refresh;
    Send(HOST_EVENT_TIMER, &m_env);
    EXPECT_EQ(s.m_elapsedSeconds, c.elapsedAfter) << "refresh " << c.refresh;
  }
}

TEST_F(Events, DiagnosticLineIsAppendedAsUtf16WithoutMark) {
  MEMORYSTATUS memory = {};
  memory.dwLength = sizeof(memory);
  memory.dwAvailPhys = 1048576;
  memory.dwAvailPageFile = 0;
  memory.dwAvailVirtual = 33554432;
  simdev::SetMemoryStatus(memory);
  s.m_elapsedSeconds = 120;

  Send(HOST_EVENT_INFORMATION + 2, &m_env);  // kind 3: the line comes with every kind
  EXPECT_EQ(LogBytes(), "") << "no line while the diagnostic mode is off";

  s.m_debug = 1;
  Send(HOST_EVENT_TIMER, &m_env);
  // The fields are elapsed seconds, then available physical, page file and virtual memory, joined
  // by dashes. That is 22 characters plus CR and LF, so 24 units of two bytes.
  const std::string first = Utf16Le("120-1048576-0-33554432\r\n");
  EXPECT_EQ(first.size(), 48u);
  EXPECT_EQ(LogBytes(), first) << "the line holds the count from before the timer's addition";

  memory.dwAvailPhys = 3000000000u;
  simdev::SetMemoryStatus(memory);
  Send(0, &m_env);
  // The earlier timer event raised the count from 120 to 180. 3000000000 read as signed 32 bits is
  // 3000000000 - 4294967296 = -1294967296, whose minus sign follows the separator and gives the
  // double dash.
  EXPECT_EQ(LogBytes(), first + Utf16Le("180--1294967296-0-33554432\r\n")) << "appended; large counts print negative";
  // Eight fields of four bytes, the size of the structure on a 32-bit device, even where this
  // build's own structure is larger.
  EXPECT_EQ(s.m_memoryStatus.dwLength, 32u);
}

// The figures the device's 32-bit fields would print, whatever the width of this build's fields.
TEST(DiagnosticFigures, AreClampedToTheDevicesField) {
  EXPECT_EQ(DeviceMemoryFigure(0), 0);
  EXPECT_EQ(DeviceMemoryFigure(33554432), 33554432);
  EXPECT_EQ(DeviceMemoryFigure(3000000000u), -1294967296);
  EXPECT_EQ(DeviceMemoryFigure(0xFFFFFFFFu), -1);
  // Only a wider SIZE_T can hold 5 GiB. The value is first limited to 0xFFFFFFFF, which prints as
  // -1; keeping just the low 32 bits would report a believable but false 1 GiB.
  if (sizeof(SIZE_T) > 4) {
    const unsigned long long fiveGiB = 5ull << 30;  // low 32 bits: 1 GiB
    EXPECT_EQ(DeviceMemoryFigure(static_cast<SIZE_T>(fiveGiB)), -1) << "clamped, not cut to 1073741824";
  }
}

TEST_F(Events, MemoryLogAppendsWithoutLimitAndLosesTheLineWhenItCannotOpen) {
  AppendMemoryLog(u"a\r\n");
  AppendMemoryLog(u"\u00E9\r\n");
  // The length is given because the literal contains zero bytes, at which a plain C string would
  // end. Each line is three UTF-16 units, so six bytes, and U+00E9 is stored as E9 00 rather than
  // as UTF-8.
  EXPECT_EQ(LogBytes(), std::string("a\0\r\0\n\0\xE9\0\r\0\n\0", 12));

  // Held open with share mode 0 by someone else: the line is dropped, nothing fails.
  HANDLE held = CreateFileW(reinterpret_cast<LPCWSTR>(kLogPath.c_str()), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  AppendMemoryLog(u"lost\r\n");
  CloseHandle(held);
  // Still the two lines of six bytes: the dropped line is neither written in part nor kept for
  // later.
  EXPECT_EQ(LogBytes().size(), 12u);
}

TEST_F(Events, InformationBoxOfTheExample) {
  // 50 percent on battery at 144 s per percent: an estimate of 7200 s; 3900 s counted.
  simdev::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 50);
  s.m_referencePercent = 49;
  s.m_dischargeRate = 144;
  s.m_elapsedSeconds = 3900;
  EXPECT_EQ(Send(HOST_EVENT_INFORMATION, &m_env), S_OK);
  // 50 percent x 144 s = 7200 s, which the opening computes before the box is built.
  EXPECT_EQ(s.m_remainingSeconds, 7200);
  std::vector<simdev::MessageBoxRecord> boxes = simdev::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  // Running is the 3900 s counted, 1H5M. Total adds the estimate: 3900 + 7200 = 11100 s, 3H5M.
  // Battery is a full charge at the learned rate: 100 x 144 = 14400 s, 4H0M.
  EXPECT_EQ(simdev::ToUtf8(boxes[0].text),
            "Running : 0J1H5M\nTotal : 0J3H5M\nBattery : 0J4H0M\n\n\nZendrel 0.2.8\n" + simdev::ToUtf8(kCredit));
  EXPECT_FALSE(boxes[0].hasCaption);
  EXPECT_EQ(boxes[0].flags, static_cast<UINT>(MB_OK | MB_ICONINFORMATION));
  EXPECT_TRUE(m_env.calls.empty());
  EXPECT_EQ(simdev::ToUtf8(s.m_timeText), "0J2H0M") << "the time text of the opening is not changed";
}

// Without a percentage (255) the percent text says so as it is, and every estimate is unknown:
// the time text and the box's total and full-battery times, never a negative time.
TEST_F(Events, AReadingOf255ShowsNoEstimate) {
  for (BYTE acLine : {AC_LINE_ONLINE, AC_LINE_OFFLINE}) {
    SCOPED_TRACE(acLine == AC_LINE_ONLINE ? "external power" : "battery");
    simdev::SetPower(acLine, BATTERY_FLAG_CHARGING, 255);
    s.m_acLineStatus = acLine;
    s.m_referencePercent = acLine == AC_LINE_ONLINE ? 256 : 254;
    s.m_chargeRate = 700;
    s.m_dischargeRate = 600;
    s.m_elapsedSeconds = 3900;
    simdev::ClearMessageBoxes();
    EXPECT_EQ(Send(HOST_EVENT_INFORMATION, nullptr), S_OK);
    EXPECT_EQ(simdev::ToUtf8(s.m_percentText), "255%");
    EXPECT_EQ(simdev::ToUtf8(s.m_timeText), "------");
    std::vector<simdev::MessageBoxRecord> boxes = simdev::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(simdev::ToUtf8(boxes[0].text),
              "Running : 0J1H5M\nTotal : ------\nBattery : ------\n\n\nZendrel 0.2.8\n" + simdev::ToUtf8(kCredit));
  }
}

// A negative refresh period: the timer is armed and the count moves as always, but nothing is
// learned from a count that went below 0 (two timer events once stored 240 over a learned 600).
TEST_F(Events, ANegativeRefreshLearnsNothing) {
  s.m_refreshSeconds = -60;
  s.m_dischargeRate = 600;
  simdev::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 77);
  const uint64_t writes = simdev::FilesOpenedForWriting();
  EXPECT_EQ(Send(HOST_EVENT_PAINT, &m_env), S_OK);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Send(HOST_EVENT_TIMER, &m_env), S_OK);
  EXPECT_EQ(s.m_elapsedSeconds, -180);
  EXPECT_EQ(s.m_dischargeRate, 600);
  EXPECT_EQ(simdev::FilesOpenedForWriting(), writes);
  ASSERT_FALSE(m_env.calls.empty());
  EXPECT_EQ(m_env.calls[0].what, "timer");
  EXPECT_EQ(m_env.calls[0].argument, static_cast<DWORD>(-60) * 1000u);
}

TEST_F(Events, InformationBoxKeepsEveryLineInEveryStyle) {
  // The longest durations: every part at its most negative.
  simdev::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 100);
  for (const WCHAR* code : kDurationStyleCodes) {
    PluginState fresh;
    s = fresh;
    StringCchCopyW(s.m_format, kFormatCapacity, code);
    s.m_referencePercent = 99;
    // The most negative rate whose product with 100 percent still fits 32 bits: -2147483600. One
    // lower would wrap and no longer give a long negative duration.
    s.m_dischargeRate = -21474836;
    s.m_elapsedSeconds = INT_MIN;
    simdev::ClearMessageBoxes();
    Send(HOST_EVENT_INFORMATION, nullptr);
    std::vector<simdev::MessageBoxRecord> boxes = simdev::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    const std::u16string& text = boxes[0].text;
    const std::u16string tail = u"\n\n\nZendrel 0.2.8\n" + kCredit;
    // Guards the subtraction in the next check, which would wrap around for a text shorter than
    // the tail.
    ASSERT_GE(text.size(), tail.size());
    // The version and credit come last, so finding them whole at the end shows that long durations
    // did not cut the text short.
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << "style \"" << simdev::ToUtf8(code) << "\" gave "
                                                            << simdev::ToUtf8(text);
    // INT_MIN seconds divided by 86400 is -24855 whole days, and every style has to begin with
    // that figure.
    EXPECT_EQ(text.find(u"Running : -24855"), 0u) << simdev::ToUtf8(text);
    EXPECT_NE(text.find(u"\nTotal : "), std::u16string::npos);
    EXPECT_NE(text.find(u"\nBattery : "), std::u16string::npos);
  }
}

}  // namespace
