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
  static void PutPending(const Bytes& bytes) { testkit::WriteHostFile(PendingHostPath(), bytes); }
};

TEST_F(RateFile, AbsentFileReadsZeroAndIsCreatedEmpty) {
  ASSERT_FALSE(RateFileExists());
  LONG charge = 5;
  LONG discharge = 6;
  ReadRates(charge, discharge);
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
    ReadRates(charge, discharge);
    EXPECT_EQ(charge, c.charge) << c.name;
    EXPECT_EQ(discharge, c.discharge) << c.name;
    EXPECT_EQ(RateFileBytes(), c.bytes) << c.name << ": reading leaves the file as it was";
  }
}

// The file of rates 16 and 300 as rate files have always been named and laid out: the fixture
// bears the published name, so a change of name, offset, size or byte order in the declaration
// fails here.
TEST_F(RateFile, IsNamedAndLaidOutAsPublished) {
  WriteRates(16, 300);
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
    ReadRates(charge, discharge);
    WriteRates(c.charge, c.discharge);
    EXPECT_EQ(RateFileBytes(), c.bytes) << c.charge << ", " << c.discharge;
    ReadRates(charge, discharge);
    EXPECT_EQ(charge, c.charge);
    EXPECT_EQ(discharge, c.discharge);
  }
  // A longer file, read at the start, is replaced by the 8 bytes.
  PutRateFile(Bytes(12, 0xEE));
  LONG charge = 0;
  LONG discharge = 0;
  ReadRates(charge, discharge);
  WriteRates(16, 300);
  EXPECT_EQ(RateFileBytes(), cases[0].bytes);
  EXPECT_FALSE(std::filesystem::exists(PendingHostPath())) << "nothing is left beside the file";
}

TEST_F(RateFile, ARateNotLearnedKeepsWhatTheFileHoldsAtTheWrite) {
  // The read at the start of tracking failed (the file was held), so both rates are 0 in memory;
  // the next learning step learns the discharge rate only.
  PutRateFile(RateBytes(16, 300));
  HANDLE holder = CreateFileW((LPCWSTR)RatePath().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  LONG charge = 5;
  LONG discharge = 6;
  ReadRates(charge, discharge);
  CloseHandle(holder);
  ASSERT_EQ(charge, 0);
  WriteRates(charge, 250);
  EXPECT_EQ(RateFileBytes(), RateBytes(16, 250)) << "the stored charge rate survives";
  // The rate kept is the one in the file at each write, whoever put it there.
  const struct {
    const char* what;
    bool present;
    Bytes put;
    Bytes expected;
  } outside[] = {
      {"another writer's charge rate", true, RateBytes(1234, 9), RateBytes(1234, 250)},
      {"a reset to zeros", true, RateBytes(0, 0), RateBytes(0, 250)},
      {"a file cut to its first value", true, RateBytes(77, 9, 4), RateBytes(77, 250)},
      {"a file deleted", false, {}, RateBytes(0, 250)},
  };
  for (const auto& c : outside) {
    std::filesystem::remove(RateFileHostPath());
    if (c.present) PutRateFile(c.put);
    WriteRates(0, 250);
    EXPECT_EQ(RateFileBytes(), c.expected) << c.what;
  }
}

// Before each write the file is read (8 bytes); when that read fails, what it holds is not known,
// so a rate of 0 in memory would overwrite a stored one: the write waits for a step whose read
// succeeds. With both rates learned there is nothing to keep, and the write goes ahead.
TEST_F(RateFile, AWriteWhoseReadFailsGoesAheadOnlyWithBothRatesLearned) {
  for (uint32_t kinds : {(uint32_t)simdev::kFaultFileRead, (uint32_t)simdev::kFaultFileOpen}) {
    PutRateFile(RateBytes(16, 300));
    // Every read fails, or the first open (the read's) and no other.
    simdev::FailNthCall(kinds, 0, kinds == simdev::kFaultFileRead);
    WriteRates(0, 250);
    simdev::ClearFaults();
    EXPECT_EQ(RateFileBytes(), RateBytes(16, 300)) << "kinds " << kinds << ": the stored charge rate stays";
  }
  simdev::FailNthCall(simdev::kFaultFileRead, 0, true);
  WriteRates(20, 250);
  simdev::ClearFaults();
  EXPECT_EQ(RateFileBytes(), RateBytes(20, 250));
  EXPECT_FALSE(std::filesystem::exists(PendingHostPath()));
}

// Every write replaces the file, even with the bytes it already holds: another opener may have
// changed it since.
TEST_F(RateFile, EveryWriteReplacesTheFile) {
  const std::string host = RateFileHostPath();
  const auto longAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365);
  for (int i = 0; i < 3; ++i) {
    WriteRates(16, 300);
    EXPECT_EQ(RateFileBytes(), RateBytes(16, 300)) << i;
    EXPECT_NE(std::filesystem::last_write_time(host), longAgo) << i;
    std::filesystem::last_write_time(host, longAgo);
  }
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
    ReadRates(charge, discharge);
    simdev::FailNthCall(kDeviceDies, n, true);
    WriteRates(20, 400);
    completed = simdev::FaultsInjected() == 0;
    simdev::ClearFaults();
    ReadRates(charge, discharge);
    const Bytes seen = RateFileBytes();
    EXPECT_TRUE(seen == before || seen == after) << "killed at call " << n;
    EXPECT_EQ(charge == 16 ? 300 : 400, discharge) << "killed at call " << n;
    // What a killed write leaves beside the file does not stop the next one.
    WriteRates(20, 400);
    EXPECT_EQ(RateFileBytes(), after) << "killed at call " << n;
  }
  EXPECT_TRUE(completed) << "the write never ran to its end";
}

// A write that stopped after its whole successor was written leaves it beside a missing (or, from
// an earlier reader, short) file: the next reader moves it in, and nothing leaves an empty file
// in front of it.
TEST_F(RateFile, AWholeSuccessorBesideAMissingOrShortFileIsMovedIn) {
  const Bytes pending = RateBytes(20, 400);
  const struct {
    const char* what;
    bool present;
    Bytes file;
    Bytes pending;
    LONG charge, discharge;
    Bytes left;
    bool pendingLeft;
  } cases[] = {
      {"missing", false, {}, pending, 20, 400, pending, false},
      {"empty", true, {}, pending, 20, 400, pending, false},
      {"short", true, RateBytes(1, 2, 5), pending, 20, 400, pending, false},
      {"whole: the file is the truth", true, RateBytes(16, 300), pending, 16, 300, RateBytes(16, 300), true},
      {"a successor cut short is no successor", true, RateBytes(0x010203, 2, 3), RateBytes(20, 400, 7), 0x010203,
       0, RateBytes(0x010203, 2, 3), true},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(RateFileHostPath());
    if (c.present) PutRateFile(c.file);
    PutPending(c.pending);
    LONG charge = 0;
    LONG discharge = 0;
    ReadRates(charge, discharge);
    EXPECT_EQ(charge, c.charge) << c.what;
    EXPECT_EQ(discharge, c.discharge) << c.what;
    EXPECT_EQ(RateFileBytes(), c.left) << c.what;
    EXPECT_EQ(std::filesystem::exists(PendingHostPath()), c.pendingLeft) << c.what;
  }
  // The write's own read does the same: a rate not learned comes from the successor.
  std::filesystem::remove(RateFileHostPath());
  PutPending(pending);
  WriteRates(0, 500);
  EXPECT_EQ(RateFileBytes(), RateBytes(20, 500));
  EXPECT_FALSE(std::filesystem::exists(PendingHostPath()));
}

// A device whose moves and deletes all fail: the successor cannot be moved in, so the reader takes
// its rates from it and the writer writes the file in place, the successor staying whole until
// the file is.
TEST_F(RateFile, WhenNoMoveSucceedsTheRatesStillReachTheFile) {
  std::filesystem::remove(RateFileHostPath());
  PutPending(RateBytes(20, 400));
  simdev::FailNthCall(simdev::kFaultFileName, 0, true);
  LONG charge = 0;
  LONG discharge = 0;
  ReadRates(charge, discharge);
  EXPECT_EQ(charge, 20);
  EXPECT_EQ(discharge, 400);
  EXPECT_FALSE(RateFileExists()) << "no empty file is made in front of the successor";
  WriteRates(0, 500);
  EXPECT_EQ(RateFileBytes(), RateBytes(20, 500));
  WriteRates(30, 600);
  EXPECT_EQ(RateFileBytes(), RateBytes(30, 600));
  simdev::ClearFaults();
  ReadRates(charge, discharge);
  EXPECT_EQ(charge, 30);
  EXPECT_EQ(discharge, 600);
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
    ReadRates(charge, discharge);
    EXPECT_EQ(charge, 0) << "holder share " << holderShare;
    EXPECT_EQ(discharge, 0) << "holder share " << holderShare;
    WriteRates(1, 2);
    CloseHandle(holder);
    EXPECT_EQ(RateFileBytes(), stored) << "holder share " << holderShare;
  }
}

TEST_F(RateFile, MissingDocumentsFolderGivesZeroRates) {
  std::filesystem::remove_all(simdev::HostPath(simdev::DocumentsFolder()));
  LONG charge = 5;
  LONG discharge = 6;
  ReadRates(charge, discharge);
  EXPECT_EQ(charge, 0);
  EXPECT_EQ(discharge, 0);
  WriteRates(1, 2);
  EXPECT_FALSE(RateFileExists());
}

TEST_F(RateFile, LivesInTheDocumentsFolderOfEachProfile) {
  for (const simdev::DeviceProfile& profile : simdev::KnownProfiles()) {
    simdev::SetProfile(profile);
    std::filesystem::create_directories(simdev::HostPath(simdev::DocumentsFolder()));
    WriteRates(16, (LONG)profile.osMajor);
    const Bytes expected = RateBytes(16, (int32_t)profile.osMajor);
    EXPECT_EQ(RateFileBytes(), expected) << profile.name << " " << simdev::ToUtf8(simdev::DocumentsFolder());
  }
}

struct PathCase {
  size_t folderLength;
  bool fits;
};

TEST(RateFilePath, IsBuiltOnlyWhenItFitsItsBuffer) {
  // Every whole folder path (up to MAX_PATH units with its terminator) leaves room for the
  // backslash, the name and the terminator. Desktop documents folders of 116 and of 248 units once
  // did not fit; a longer text than any folder the platform reports is refused.
  const size_t longest = kRatePathCapacity - 2 - std::u16string(kRateFileName).size();
  const PathCase cases[] = {{1, true},       {21, true},           {116, true},         {248, true},
                            {MAX_PATH - 1, true}, {longest, true}, {longest + 1, false}};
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
