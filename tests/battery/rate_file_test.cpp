#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "battery/rate_file.h"
#include "battery_fixture.h"
#include "fault_injection.h"
#include "support/golden_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Every file call fails from the nth on, as when the battery dies in the middle of a write.
constexpr uint32_t kDeviceDies =
    simdev::kFaultFileOpen | simdev::kFaultFileRead | simdev::kFaultFileWrite | simdev::kFaultFileName;

class RateFile : public BatteryDevice {
 protected:
  void TearDown() override { simdev::ClearFaults(); }
  static std::u16string RatePath() { return simdev::DocumentsFolder() + u"\\" + kRateFileName; }
  static std::string PendingHostPath() {
    return simdev::HostPath(simdev::DocumentsFolder() + u"\\" + kRatePendingFileName);
  }
  // The plug-in object's copy of the file, carried from call to call as the object carries it.
  RateFileCopy copy_;
};

TEST_F(RateFile, AbsentFileReadsZeroAndIsCreatedEmpty) {
  ASSERT_FALSE(RateFileExists());
  LONG charge = 5;
  LONG discharge = 6;
  ReadRates(charge, discharge, copy_);
  EXPECT_EQ(charge, 0);
  EXPECT_EQ(discharge, 0);
  ASSERT_TRUE(RateFileExists());
  EXPECT_EQ(RateFileBytes().size(), 0u);
}

struct ReadCase {
  const char* name;
  Bytes bytes;
  LONG charge;
  LONG discharge;
};

TEST_F(RateFile, ReadsEachValueFromTheBytesPresent) {
  const ReadCase cases[] = {
      {"empty", {}, 0, 0},
      {"eight bytes", RateBytes(16, 300), 16, 300},
      {"twelve bytes", RateBytes(16, 300, kRateFileSize + 4, 9), 16, 300},
      {"four bytes", RateBytes(16, 300, 4), 16, 0},
      {"three bytes", RateBytes(0x030201, 0, 3), 0x030201, 0},
      {"six bytes", RateBytes(16, 300, 6), 16, 300},
      {"negative", RateBytes(-1, INT32_MIN), -1, INT32_MIN},
  };
  for (const ReadCase& c : cases) {
    PutRateFile(c.bytes);
    LONG charge = 77;
    LONG discharge = 78;
    ReadRates(charge, discharge, copy_);
    EXPECT_EQ(charge, c.charge) << c.name;
    EXPECT_EQ(discharge, c.discharge) << c.name;
    EXPECT_EQ(RateFileBytes(), c.bytes) << c.name << ": reading leaves the file as it was";
  }
}

// The file of rates 16 and 300 as rate files have always been named and laid out: the fixture
// bears the published name, so a change of name, offset, size or byte order in the declaration
// fails here.
TEST_F(RateFile, IsNamedAndLaidOutAsPublished) {
  WriteRates(16, 300, copy_);
  const std::filesystem::path golden = std::string(ZEN_SOURCE_DIR) + "/tests/battery/fixtures/Zendrel.dat";
  const std::string written = simdev::HostPath(simdev::DocumentsFolder() + u"\\" + simdev::FromUtf8(golden.filename()));
  testkit::ExpectGoldenBytes(golden.string(), testkit::ReadHostBytes(written));
}

struct WriteCase {
  LONG charge;
  LONG discharge;
  Bytes bytes;
};

TEST_F(RateFile, WritesExactlyEightLittleEndianBytes) {
  const WriteCase cases[] = {
      {16, 300, RateBytes(16, 300)},
      {-1, INT32_MIN, RateBytes(-1, INT32_MIN)},
      {0, 0x7FFFFFFF, RateBytes(0, 0x7FFFFFFF)},
  };
  for (const WriteCase& c : cases) {
    // A start that finds no file, then a write.
    std::filesystem::remove(RateFileHostPath());
    LONG charge = 0;
    LONG discharge = 0;
    ReadRates(charge, discharge, copy_);
    WriteRates(c.charge, c.discharge, copy_);
    EXPECT_EQ(RateFileBytes(), c.bytes) << c.charge << ", " << c.discharge;
    ReadRates(charge, discharge, copy_);
    EXPECT_EQ(charge, c.charge);
    EXPECT_EQ(discharge, c.discharge);
  }
  // A longer file, read at the start, is replaced by the 8 bytes.
  PutRateFile(Bytes(12, 0xEE));
  LONG charge = 0;
  LONG discharge = 0;
  ReadRates(charge, discharge, copy_);
  WriteRates(16, 300, copy_);
  EXPECT_EQ(RateFileBytes(), cases[0].bytes);
  EXPECT_FALSE(std::filesystem::exists(PendingHostPath())) << "nothing is left beside the file";
}

TEST_F(RateFile, ARateNotLearnedKeepsWhatTheFileHolds) {
  // The read at the start of tracking failed (the file was held), so both rates are 0 in memory;
  // the next learning step learns the discharge rate only.
  const Bytes stored = RateBytes(16, 300);
  PutRateFile(stored);
  HANDLE holder = CreateFileW((LPCWSTR)RatePath().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  LONG charge = 5;
  LONG discharge = 6;
  ReadRates(charge, discharge, copy_);
  CloseHandle(holder);
  ASSERT_EQ(charge, 0);
  WriteRates(charge, 250, copy_);
  EXPECT_EQ(RateFileBytes(), RateBytes(16, 250)) << "the stored charge rate survives";
  // That write read the file once; the next one with the same rates needs no file call.
  simdev::FailNthCall(kDeviceDies, UINT64_MAX);
  WriteRates(charge, 250, copy_);
  EXPECT_EQ(simdev::FaultCallsSeen(), 0u);
}

TEST_F(RateFile, AWriteInterruptedAtAnyPointLosesNoRate) {
  // The device dies at the nth file call of the write: that call and every later one fail. A read
  // afterwards (the next start) finds the old rates or the new ones, never a mixture or nothing.
  const Bytes before = RateBytes(16, 300);
  const Bytes after = RateBytes(20, 400);
  bool completed = false;
  for (uint64_t n = 0; !completed && n < 100; ++n) {
    PutRateFile(before);
    LONG charge = 0;
    LONG discharge = 0;
    ReadRates(charge, discharge, copy_);
    simdev::FailNthCall(kDeviceDies, n, true);
    WriteRates(20, 400, copy_);
    completed = simdev::FaultsInjected() == 0;
    simdev::ClearFaults();
    ReadRates(charge, discharge, copy_);
    const Bytes seen = RateFileBytes();
    EXPECT_TRUE(seen == before || seen == after) << "killed at call " << n;
    EXPECT_EQ(charge == 16 ? 300 : 400, discharge) << "killed at call " << n;
    // What a killed write leaves beside the file does not stop the next one.
    WriteRates(20, 400, copy_);
    EXPECT_EQ(RateFileBytes(), after) << "killed at call " << n;
  }
  EXPECT_TRUE(completed) << "the write never ran to its end";
}

TEST_F(RateFile, AMoveThatCannotReplaceIsFinishedByTheNextRead) {
  // The old file was deleted and the new one waits beside it: the read moves it in.
  const Bytes pending = RateBytes(20, 400);
  {
    std::ofstream out(PendingHostPath(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(pending.data()), (std::streamsize)pending.size());
  }
  LONG charge = 0;
  LONG discharge = 0;
  ReadRates(charge, discharge, copy_);
  EXPECT_EQ(charge, 20);
  EXPECT_EQ(discharge, 400);
  EXPECT_EQ(RateFileBytes(), pending);
  EXPECT_FALSE(std::filesystem::exists(PendingHostPath()));
}

// The file is rewritten only when that would change what the plug-in last read or wrote: after
// each step it holds exactly what a rewrite on every learning step would leave, and a step that
// would leave the same 8 bytes touches nothing (no file call is made, and the modification time,
// set back before the step, stays). A change from outside is seen at the next start of tracking.
TEST_F(RateFile, IsRewrittenOnlyWhenItsBytesWouldChange) {
  const Bytes rates16and300 = RateBytes(16, 300);
  struct Step {
    const char* what;
    bool putFirst;  // the host puts `put` in place before the step (an absent file when empty)
    Bytes put;
    bool readFirst;  // tracking starts (the rates are read) before the write
    LONG charge, discharge;
    Bytes expected;
    bool rewritten;
  } steps[] = {
      {"first write, no file", false, {}, false, 16, 300, rates16and300, true},
      {"same rates again", false, {}, false, 16, 300, rates16and300, false},
      {"new discharge rate", false, {}, false, 16, 301, RateBytes(16, 301), true},
      {"back to the first, which the file no longer holds", false, {}, false, 16, 300, rates16and300, true},
      {"a charge rate not learned keeps the one written", false, {}, false, 0, 300, rates16and300, false},
      {"same rates, file changed from outside since", true, Bytes(12, 0xEE), false, 16, 300, Bytes(12, 0xEE), false},
      {"rates as read", true, RateBytes(1, 2), true, 1, 2, RateBytes(1, 2), false},
      {"rates as read from a longer file", true, RateBytes(1, 2, kRateFileSize + 1, 9), true, 1, 2, RateBytes(1, 2),
       true},
      {"zero rates as read from a file just created empty", true, {}, true, 0, 0, Bytes(kRateFileSize, 0), true},
      {"zero rates as read from a short file", true, {0, 0, 0}, true, 0, 0, Bytes(kRateFileSize, 0), true},
      {"rates as read from a file cut to its first value", true, RateBytes(16, 300, 4), true, 16, 0,
       RateBytes(16, 0), true},
  };
  const std::string host = RateFileHostPath();
  const auto longAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365);
  for (const Step& step : steps) {
    if (step.putFirst) {
      std::filesystem::remove(host);
      if (!step.put.empty()) PutRateFile(step.put);
    }
    if (step.readFirst) {
      LONG charge = 0, discharge = 0;
      ReadRates(charge, discharge, copy_);
      EXPECT_EQ(charge, step.charge) << step.what;
      EXPECT_EQ(discharge, step.discharge) << step.what;
    }
    if (std::filesystem::exists(host)) std::filesystem::last_write_time(host, longAgo);
    // Counted, never failed.
    simdev::FailNthCall(kDeviceDies, UINT64_MAX);
    WriteRates(step.charge, step.discharge, copy_);
    const uint64_t fileCalls = simdev::FaultCallsSeen();
    simdev::ClearFaults();
    EXPECT_EQ(RateFileBytes(), step.expected) << step.what;
    EXPECT_EQ(std::filesystem::last_write_time(host) != longAgo, step.rewritten) << step.what;
    EXPECT_EQ(fileCalls != 0, step.rewritten) << step.what;
  }
}

TEST_F(RateFile, FileHeldByAnotherOpenerIsNeitherReadNorWritten) {
  const Bytes stored = RateBytes(16, 300);
  const std::u16string path = simdev::DocumentsFolder() + u"\\" + kRateFileName;
  // Even a holder that shares everything keeps the rates out: they open with share mode 0.
  for (DWORD holderShare : {(DWORD)0, (DWORD)(FILE_SHARE_READ | FILE_SHARE_WRITE)}) {
    PutRateFile(stored);
    HANDLE holder = CreateFileW((LPCWSTR)path.c_str(), GENERIC_READ, holderShare, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    LONG charge = 5;
    LONG discharge = 6;
    ReadRates(charge, discharge, copy_);
    EXPECT_EQ(charge, 0) << "holder share " << holderShare;
    EXPECT_EQ(discharge, 0) << "holder share " << holderShare;
    WriteRates(1, 2, copy_);
    CloseHandle(holder);
    EXPECT_EQ(RateFileBytes(), stored) << "holder share " << holderShare;
  }
}

TEST_F(RateFile, MissingDocumentsFolderGivesZeroRates) {
  std::filesystem::remove_all(simdev::HostPath(simdev::DocumentsFolder()));
  LONG charge = 5;
  LONG discharge = 6;
  ReadRates(charge, discharge, copy_);
  EXPECT_EQ(charge, 0);
  EXPECT_EQ(discharge, 0);
  WriteRates(1, 2, copy_);
  EXPECT_FALSE(RateFileExists());
}

TEST_F(RateFile, LivesInTheDocumentsFolderOfEachProfile) {
  for (const simdev::DeviceProfile& profile : simdev::KnownProfiles()) {
    simdev::SetProfile(profile);
    std::filesystem::create_directories(simdev::HostPath(simdev::DocumentsFolder()));
    RateFileCopy object;  // each profile is another device
    WriteRates(16, (LONG)profile.osMajor, object);
    const Bytes expected = RateBytes(16, (int32_t)profile.osMajor);
    EXPECT_EQ(RateFileBytes(), expected) << profile.name << " " << simdev::ToUtf8(simdev::DocumentsFolder());
  }
}

struct PathCase {
  size_t folderLength;
  bool fits;
};

TEST(RateFilePath, IsBuiltOnlyWhenItFitsItsBuffer) {
  // The longest folder that fits leaves room for the backslash, the name and the terminator. A
  // desktop documents folder of 116 units once did not fit.
  const size_t longest = kRatePathCapacity - 2 - std::u16string(kRateFileName).size();
  const PathCase cases[] = {{1, true}, {21, true}, {116, true}, {longest, true}, {longest + 1, false}, {259, false}};
  for (const PathCase& c : cases) {
    std::u16string folder = u"\\" + std::u16string(c.folderLength - 1, u'f');
    WCHAR buffer[kRatePathCapacity + 8];
    for (WCHAR& unit : buffer) unit = u'#';
    EXPECT_EQ(BuildRateFilePath((LPCWSTR)folder.c_str(), buffer), c.fits) << c.folderLength;
    const std::u16string expected = c.fits ? folder + u"\\" + kRateFileName : u"";
    EXPECT_EQ(simdev::ToUtf8(buffer), simdev::ToUtf8(expected)) << c.folderLength;
    for (unsigned i = kRatePathCapacity; i < kRatePathCapacity + 8; ++i) {
      EXPECT_EQ(buffer[i], u'#') << "written past the path buffer at " << i;
    }
  }
  WCHAR buffer[kRatePathCapacity];
  buffer[0] = u'#';
  EXPECT_FALSE(BuildRateFilePath(TEXT(""), buffer));
  EXPECT_EQ(buffer[0], 0);
}

}  // namespace
