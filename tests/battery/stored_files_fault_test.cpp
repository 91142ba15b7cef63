// The rate file and the banded state file under a device that fails from one call on: every
// position of the first failure, for each kind of call. Whatever fails, the files hold what was
// stored before or what a learning step wrote whole, never a rate of 0 over a learned one nor a
// broken file, and a new start reads exactly that.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "battery/banded_state_file.h"
#include "battery/banded_tracking.h"
#include "battery/estimator.h"
#include "battery_fixture.h"
#include "fault_injection.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Only a device that dies between a delete and the write after it can leave the file itself
// missing or short, with its whole successor beside it; every other failure leaves the file whole.
const struct {
  const char* what;
  uint32_t kinds;
  bool fileStaysWhole;
} kFailures[] = {
    {"the device dies", simdev::kFaultFileOpen | simdev::kFaultFileRead | simdev::kFaultFileWrite |
                            simdev::kFaultFileName, false},
    {"every read fails", simdev::kFaultFileRead, true},
    {"every open fails", simdev::kFaultFileOpen, true},
    {"every write fails", simdev::kFaultFileWrite, true},
    {"every move and delete fails", simdev::kFaultFileName, true},
};

class StoredFilesUnderFaults : public BatteryDevice {
 protected:
  void TearDown() override { simdev::ClearFaults(); }
  static std::string HostFile(const WCHAR* name) { return simdev::HostPath(simdev::DocumentsFolder() + u"\\" + name); }

  // What a reader is to find: the file when whole, else a successor of exactly `size` bytes,
  // else the file as it is (empty when absent). `broken` when neither is whole.
  static Bytes Held(const WCHAR* name, const WCHAR* pendingName, size_t size, size_t least, bool* broken) {
    const std::string file = HostFile(name), pending = HostFile(pendingName);
    const Bytes stored = testkit::ReadHostBytes(file);
    *broken = false;
    if (std::filesystem::exists(file) && stored.size() >= least) return Bytes(stored.begin(), stored.begin() + size);
    const Bytes successor = testkit::ReadHostBytes(pending);
    if (std::filesystem::exists(pending) && successor.size() == size) return successor;
    *broken = true;
    return stored;
  }
};

// Tracking starts on battery at 80 % with the stored rates 16 and 300; two learning steps at 78 %
// write 16/450 and 16/1125.
TEST_F(StoredFilesUnderFaults, TheRateFileKeepsTheLastWholeRates) {
  const std::vector<Bytes> whole = {RateBytes(16, 300), RateBytes(16, 450), RateBytes(16, 1125)};
  for (const auto& failure : kFailures) {
    bool completed = false;
    for (uint64_t n = 0; !completed && n < 200; ++n) {
      SCOPED_TRACE(::testing::Message() << failure.what << " from call " << n);
      std::filesystem::remove(HostFile(kRatePendingFileName));
      PutRateFile(whole[0]);
      simdev::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 80);
      simdev::FailNthCall(failure.kinds, n, true);
      PluginState s;
      StartTracking(s, true);
      simdev::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 78);
      for (LONG elapsed : {600, 1800}) {
        s.m_elapsedSeconds = elapsed;
        RefreshStatus(s);
      }
      completed = simdev::FaultsInjected() == 0;
      simdev::ClearFaults();
      bool broken = false;
      const Bytes held = Held(kRateFileName, kRatePendingFileName, kRateFileSize, kRateFileSize, &broken);
      EXPECT_FALSE(broken) << "file " << ::testing::PrintToString(held);
      if (failure.fileStaysWhole) {
        EXPECT_GE(RateFileBytes().size(), kRateFileSize) << "the file itself holds the rates";
      }
      EXPECT_TRUE(held == whole[0] || held == whole[1] || held == whole[2]) << ::testing::PrintToString(held);
      if (completed) {
        EXPECT_EQ(held, whole[2]);
      }
      PluginState fresh;
      StartTracking(fresh, true);
      EXPECT_EQ(RateBytes(fresh.m_chargeRate, fresh.m_dischargeRate), held) << "a new start reads what is held";
      EXPECT_EQ(RateFileBytes(), held) << "and leaves it in the file";
    }
    EXPECT_TRUE(completed) << failure.what << ": the run never ended without a fault";
  }
}

// The banded state file: a learned state, then a run that learns two steps (80 % starts the run,
// 79 % the step clock, 78 % and 77 % learn), each written whole.
TEST_F(StoredFilesUnderFaults, TheBandedStateFileKeepsTheLastWholeState) {
  const auto play = [](PluginState& s) {
    for (DWORD percent : {80u, 79u, 78u, 77u}) {
      s.m_currentPercent = percent;
      RefreshBandedTracking(s);
    }
  };
  auto fresh = []() {
    PluginState s;
    s.m_useBanded = 1;
    s.m_refreshSeconds = 600;
    s.m_acLineStatus = 0;
    return s;
  };
  // The states a run without faults writes, from a file that already holds a longer learned run
  // than this one, so a run that started from nothing writes something else.
  std::filesystem::remove(HostFile(kBandedStateFileName));
  PluginState first = fresh();
  StartBandedTracking(first);
  for (DWORD percent : {90u, 89u, 88u, 87u, 86u, 85u}) {
    first.m_currentPercent = percent;
    RefreshBandedTracking(first);
  }
  std::vector<Bytes> whole = {testkit::ReadHostBytes(HostFile(kBandedStateFileName))};
  ASSERT_EQ(kBandedStateSize, whole[0].size());
  {
    PluginState s = fresh();
    StartBandedTracking(s);
    for (DWORD percent : {80u, 79u, 78u}) {
      s.m_currentPercent = percent;
      RefreshBandedTracking(s);
    }
    whole.push_back(testkit::ReadHostBytes(HostFile(kBandedStateFileName)));
    s.m_currentPercent = 77;
    RefreshBandedTracking(s);
    whole.push_back(testkit::ReadHostBytes(HostFile(kBandedStateFileName)));
    testkit::WriteHostFile(HostFile(kBandedStateFileName), whole[0]);
  }
  ASSERT_NE(whole[0], whole[1]);
  ASSERT_NE(whole[1], whole[2]);
  for (const auto& failure : kFailures) {
    bool completed = false;
    for (uint64_t n = 0; !completed && n < 200; ++n) {
      SCOPED_TRACE(::testing::Message() << failure.what << " from call " << n);
      std::filesystem::remove(HostFile(kBandedStatePendingFileName));
      testkit::WriteHostFile(HostFile(kBandedStateFileName), whole[0]);
      simdev::FailNthCall(failure.kinds, n, true);
      PluginState s = fresh();
      StartBandedTracking(s);
      play(s);
      completed = simdev::FaultsInjected() == 0;
      simdev::ClearFaults();
      bool broken = false;
      const Bytes held =
          Held(kBandedStateFileName, kBandedStatePendingFileName, kBandedStateSize, kBandedStateSize, &broken);
      EXPECT_FALSE(broken);
      if (failure.fileStaysWhole) {
        EXPECT_EQ(kBandedStateSize, testkit::ReadHostBytes(HostFile(kBandedStateFileName)).size())
            << "the file itself holds the state";
      }
      EXPECT_TRUE(held == whole[0] || held == whole[1] || held == whole[2]) << "a state no run without faults wrote";
      if (completed) {
        EXPECT_EQ(held, whole[2]);
      }
      PluginState next = fresh();
      StartBandedTracking(next);
      BYTE image[kBandedStateSize];
      EncodeBandedState(next.m_banded, image);
      EXPECT_EQ(Bytes(image, image + kBandedStateSize), held) << "a new start reads what is held";
    }
    EXPECT_TRUE(completed) << failure.what << ": the run never ended without a fault";
  }
}

}  // namespace
