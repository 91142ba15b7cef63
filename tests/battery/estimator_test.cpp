#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "battery/estimator.h"
#include "battery_fixture.h"

namespace {

using Estimator = BatteryDevice;
using Bytes = std::vector<uint8_t>;

// One host event as the estimator sees it: the device's sample, and the elapsed count that the
// timer events have built up by then.
struct Step {
  BYTE percent;
  // Seconds since tracking started, not since the previous step.
  LONG elapsed;
  // This and the next two fields are what must hold after the event.
  LONG dischargeRate;
  LONG remaining;
  bool written;
};

TEST_F(Estimator, LearnsTheDischargeRateAsThePercentageFalls) {
  simdev::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 80);
  PluginState s;
  StartTracking(s, true);
  EXPECT_EQ(s.m_referencePercent, 79u);
  EXPECT_EQ(s.m_dischargeRate, 0);
  // Every learning step rewrites the file, even with the rate it already holds.
  const Step steps[] = {
      {80, 0, 0, 0, false},
      {79, 600, 0, 0, false},
      {78, 600, 600, 46800, true},
      {78, 600, 600, 46800, true},
      {77, 1500, 675, 77 * 675, true},
  };
  for (const Step& step : steps) {
    const Bytes before = RateFileBytes();
    const uint64_t writes = simdev::FilesOpenedForWriting();
    simdev::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, step.percent);
    s.m_elapsedSeconds = step.elapsed;
    RefreshStatus(s);
    SCOPED_TRACE(::testing::Message() << step.percent << "% after " << step.elapsed << " s");
    EXPECT_EQ(s.m_currentPercent, step.percent);
    EXPECT_EQ(s.m_dischargeRate, step.dischargeRate);
    EXPECT_EQ(s.m_remainingSeconds, step.remaining);
    EXPECT_EQ(s.m_referencePercent, 79u);
    EXPECT_EQ(s.m_elapsedSeconds, step.elapsed);
    EXPECT_EQ(simdev::FilesOpenedForWriting() != writes, step.written);
    EXPECT_EQ(RateFileBytes(), step.written ? RateBytes(0, step.dischargeRate) : before);
  }
}

// What was done to the file from outside while an object learns is met by its next learning step,
// which writes its own rates and, for a rate it never learned, the file's as they are then.
TEST_F(Estimator, EachLearningStepWritesOverWhatWasDoneToTheFile) {
  const struct {
    const char* what;
    bool present;
    Bytes put;
  } outside[] = {
      {"deleted", false, {}},
      {"another writer's 0 and 1234", true, RateBytes(0, 1234)},
      {"a reset to zeros", true, RateBytes(0, 0)},
  };
  simdev::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 80);
  PluginState s;
  StartTracking(s, true);
  simdev::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 78);
  s.m_elapsedSeconds = 600;
  RefreshStatus(s);
  ASSERT_EQ(RateFileBytes(), RateBytes(0, 600));
  for (const auto& c : outside) {
    std::filesystem::remove(RateFileHostPath());
    if (c.present) PutRateFile(c.put);
    RefreshStatus(s);
    EXPECT_EQ(RateFileBytes(), RateBytes(0, 600)) << c.what;
    PluginState next;
    StartTracking(next, true);
    EXPECT_EQ(next.m_chargeRate, 0) << c.what;
    EXPECT_EQ(next.m_dischargeRate, 600) << c.what;
  }
}

// A reading of 255 is no percentage: entering or leaving it restarts tracking as a change of power
// source does, so nothing is learned across it, and while it lasts there is no estimate.
TEST_F(Estimator, AReadingOf255RestartsTrackingAndGivesNoEstimate) {
  const struct {
    const char* what;
    BYTE acLine, flag, start, next;
    DWORD reference;
    LONG remaining;
  } cases[] = {
      {"charging, into 255", AC_LINE_ONLINE, BATTERY_FLAG_CHARGING, 50, 255, 256, 0},
      {"charging, out of 255", AC_LINE_ONLINE, BATTERY_FLAG_CHARGING, 255, 53, 54, 47 * 700},
      {"on battery, out of 255", AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 255, 80, 79, 80 * 600},
      {"on battery, into 255", AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 80, 255, 254, 0},
  };
  for (const auto& c : cases) {
    PutRatesWithTail(700, 600);
    simdev::SetPower(c.acLine, c.flag, c.start);
    PluginState s;
    StartTracking(s, true);
    for (LONG elapsed : {600, 1200}) {
      s.m_elapsedSeconds = elapsed;
      simdev::SetPower(c.acLine, c.flag, c.next);
      RefreshStatus(s);
      SCOPED_TRACE(::testing::Message() << c.what << " after " << elapsed << " s");
      EXPECT_EQ(s.m_chargeRate, 700);
      EXPECT_EQ(s.m_dischargeRate, 600);
      EXPECT_EQ(RateFileBytes().size(), kRateFileSize + 4) << "nothing written";
      EXPECT_EQ(s.m_referencePercent, c.reference);
      EXPECT_EQ(s.m_remainingSeconds, c.remaining);
      // The restart is at the first event only; the next one counts from there.
      EXPECT_EQ(s.m_elapsedSeconds, elapsed == 600 ? 0 : elapsed);
    }
  }
}

// A negative refresh period counts the elapsed seconds down: nothing is measured from a count of
// 0 or less, on either source.
TEST_F(Estimator, LearnsNothingFromANegativeElapsedCount) {
  const struct {
    BYTE acLine, flag, start, now;
  } cases[] = {{AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 80, 77}, {AC_LINE_ONLINE, BATTERY_FLAG_CHARGING, 50, 53}};
  for (const auto& c : cases) {
    PutRatesWithTail(700, 600);
    simdev::SetPower(c.acLine, c.flag, c.start);
    PluginState s;
    StartTracking(s, true);
    simdev::SetPower(c.acLine, c.flag, c.now);
    for (LONG elapsed : {-60, -120, INT_MIN}) {
      s.m_elapsedSeconds = elapsed;
      RefreshStatus(s);
      EXPECT_EQ(s.m_chargeRate, 700) << elapsed;
      EXPECT_EQ(s.m_dischargeRate, 600) << elapsed;
    }
    EXPECT_EQ(RateFileBytes().size(), kRateFileSize + 4) << "nothing written";
  }
}

// A change of source discards the run: the elapsed count returns to 0 and the reference is set
// anew for the new source, one above the percentage on external power. The stored rates stay and
// give the estimate at once. The file keeping its 12 bytes proves it was not rewritten.
TEST_F(Estimator, SwitchToExternalPowerRestartsWithoutLearning) {
  PutRatesWithTail(120, 700);
  simdev::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 52);
  PluginState s;
  StartTracking(s, true);
  s.m_elapsedSeconds = 600;
  simdev::SetPower(AC_LINE_ONLINE, BATTERY_FLAG_CHARGING, 50);
  RefreshStatus(s);
  EXPECT_EQ(s.m_acLineStatus, 1u);
  EXPECT_EQ(s.m_referencePercent, 51u);
  EXPECT_EQ(s.m_elapsedSeconds, 0);
  EXPECT_EQ(s.m_remainingSeconds, 50 * 120);
  EXPECT_EQ(s.m_chargeRate, 120);
  EXPECT_EQ(s.m_dischargeRate, 700);
  EXPECT_EQ(RateFileBytes().size(), 12u);

  // And back: the reference goes one below the new percentage.
  s.m_elapsedSeconds = 900;
  simdev::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 53);
  RefreshStatus(s);
  EXPECT_EQ(s.m_acLineStatus, 0u);
  EXPECT_EQ(s.m_referencePercent, 52u);
  EXPECT_EQ(s.m_elapsedSeconds, 0);
  EXPECT_EQ(s.m_remainingSeconds, 53 * 700);
  EXPECT_EQ(RateFileBytes().size(), 12u);
}

struct ChargeCase {
  BYTE batteryFlag;
  bool learns;
};

// The flag is compared as a number, not tested by bits: 9 learns although its lowest bit is set,
// and so does 255, while 0 and 1 do not.
TEST_F(Estimator, LearnsTheChargeRateOnlyWithABatteryFlagAboveOne) {
  const ChargeCase cases[] = {{0, false}, {1, false}, {2, true}, {8, true}, {9, true}, {255, true}};
  for (const ChargeCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "BatteryFlag " << (int)c.batteryFlag);
    PutRatesWithTail(90, 700);
    simdev::SetPower(AC_LINE_ONLINE, c.batteryFlag, 40);
    PluginState s;
    StartTracking(s, true);
    EXPECT_EQ(s.m_referencePercent, 41u);
    simdev::SetPower(AC_LINE_ONLINE, c.batteryFlag, 43);
    s.m_elapsedSeconds = 1200;
    RefreshStatus(s);
    // 1200 s over the two steps beyond the reference measure 600; averaged with 90.
    const LONG rate = c.learns ? (90 + 600) / 2 : 90;
    EXPECT_EQ(s.m_chargeRate, rate);
    EXPECT_EQ(s.m_dischargeRate, 700);
    // On external power the levels left to full count, here 100 - 43 = 57.
    EXPECT_EQ(s.m_remainingSeconds, 57 * rate);
    if (c.learns) {
      // An exact match also shows that the four tail bytes are gone, so the file was rewritten.
      EXPECT_EQ(RateFileBytes(), RateBytes(345, 700));
    } else {
      EXPECT_EQ(RateFileBytes().size(), 12u);
    }
  }
}

// Two live objects share the rate file: each learning step starts from what the file holds,
// whichever object wrote it last.
TEST_F(Estimator, TwoLiveObjectsEachSeeWhatTheOtherWrote) {
  // A rate the second object never learned (0) keeps the one the first object wrote.
  simdev::SetPower(AC_LINE_ONLINE, BATTERY_FLAG_CHARGING, 40);
  PluginState charging;
  StartTracking(charging, true);
  simdev::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 80);
  PluginState discharging;
  StartTracking(discharging, true);
  // The simulated device has one power state, so it is put back to each object's own source before
  // that object refreshes. Otherwise the refresh would see a change of source and restart instead
  // of learning.
  simdev::SetPower(AC_LINE_ONLINE, BATTERY_FLAG_CHARGING, 43);
  charging.m_elapsedSeconds = 1200;
  RefreshStatus(charging);
  ASSERT_EQ(RateFileBytes(), RateBytes(600, 0));
  simdev::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 78);
  discharging.m_elapsedSeconds = 600;
  RefreshStatus(discharging);
  // The second object loaded 0 for the charge rate, before any file existed, yet the 600 written
  // by the first survives.
  EXPECT_EQ(RateFileBytes(), RateBytes(600, 600));

  // An object that learns again the bytes it wrote last writes them: the other has replaced them.
  PutRateFile(RateBytes(100, 200));
  simdev::SetPower(AC_LINE_ONLINE, BATTERY_FLAG_CHARGING, 40);
  // Both objects start again here, so each holds the rates 100 and 200 from the file before either
  // learns.
  StartTracking(charging, true);
  simdev::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 80);
  StartTracking(discharging, true);
  simdev::SetPower(AC_LINE_ONLINE, BATTERY_FLAG_CHARGING, 43);
  charging.m_elapsedSeconds = 1200;  // measures 600, averaged with 100
  RefreshStatus(charging);
  ASSERT_EQ(RateFileBytes(), RateBytes(350, 200));
  simdev::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 78);
  discharging.m_elapsedSeconds = 600;  // measures 600, averaged with 200
  RefreshStatus(discharging);
  // The charge rate goes back from 350 to 100: this object still holds the 100 it loaded, and a
  // rate that is not 0 replaces the one in the file.
  ASSERT_EQ(RateFileBytes(), RateBytes(100, 400));
  simdev::SetPower(AC_LINE_ONLINE, BATTERY_FLAG_CHARGING, 43);
  charging.m_elapsedSeconds = 700;  // measures 350: the rate stays 350
  RefreshStatus(charging);
  EXPECT_EQ(charging.m_chargeRate, 350);
  // The learned rate did not change, but the file held 100 and 400 by now, so it is written again,
  // with this object's own 200 as the discharge rate.
  EXPECT_EQ(RateFileBytes(), RateBytes(350, 200));
}

struct EstimateCase {
  const char* name;
  BYTE acLine;
  BYTE percent;
  LONG chargeRate;
  LONG dischargeRate;
  LONG remaining;
};

TEST_F(Estimator, EstimatesFromTheRateOfTheSourceInForce) {
  const EstimateCase cases[] = {
      {"battery", AC_LINE_OFFLINE, 58, 30, 700, 58 * 700},
      {"external", AC_LINE_ONLINE, 58, 30, 700, 42 * 30},
      {"external, full", AC_LINE_ONLINE, 100, 30, 700, 0},
      {"battery, empty", AC_LINE_OFFLINE, 0, 30, 700, 0},
      {"external, no percentage: no estimate, never a negative one", AC_LINE_ONLINE, 255, 30, 700, 0},
      {"battery, no percentage", AC_LINE_OFFLINE, 255, 30, 700, 0},
      {"backup power counts as external", AC_LINE_BACKUP_POWER, 20, 30, 700, 80 * 30},
      {"undetermined source counts as external", AC_LINE_UNKNOWN, 20, 30, 700, 80 * 30},
      // 100 x 0x7FFFFFFF and 87 x 0x40000000 wrap in 32 bits.
      {"product wraps", AC_LINE_OFFLINE, 100, 30, 0x7FFFFFFF, -100},
      {"negative product wraps", AC_LINE_ONLINE, 13, 0x40000000, 700, (LONG)0xC0000000},
  };
  for (const EstimateCase& c : cases) {
    PutRatesWithTail(c.chargeRate, c.dischargeRate);
    simdev::SetPower(c.acLine, BATTERY_FLAG_HIGH, c.percent);
    PluginState s;
    StartTracking(s, true);
    RefreshStatus(s);
    EXPECT_EQ(s.m_remainingSeconds, c.remaining) << c.name;
    EXPECT_EQ(RateFileBytes().size(), 12u) << c.name;
  }
}

// 58 is already one step beyond the reference of 59, but the elapsed count is still 0. Learning
// from it would measure 0 s a step and halve the stored 700 to 350.
TEST_F(Estimator, LearnsNothingBeforeTheFirstTimerEvent) {
  PutRatesWithTail(0, 700);
  simdev::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 60);
  PluginState s;
  StartTracking(s, true);
  simdev::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_LOW, 58);
  RefreshStatus(s);
  EXPECT_EQ(s.m_dischargeRate, 700);
  EXPECT_EQ(s.m_remainingSeconds, 58 * 700);
  EXPECT_EQ(RateFileBytes().size(), 12u);
}

struct AverageCase {
  const char* name;
  LONG storedRate;
  LONG elapsed;
  LONG learned;
};

// A stored rate of 0 or below is replaced by the measured one, otherwise the two are averaged.
// With 0x7FFFFFF0 stored, 64 s over two steps measures 32, and the sum 0x80000010 halves to
// 0x40000008 only when taken unsigned; as a signed value it would be negative.
TEST_F(Estimator, AveragesTheRateAsAnUnsignedSum) {
  // Tracking starts at 80 on battery; the event comes at 77, two steps beyond the reference.
  const AverageCase cases[] = {
      {"no rate yet", 0, 1200, 600},
      {"negative rate is replaced", -5, 1200, 600},
      {"sum above 31 bits", 0x7FFFFFF0, 64, 0x40000008},
      {"remainder discarded", 0, 1201, 600},
      {"odd sum rounds down", 601, 1200, 600},
  };
  for (const AverageCase& c : cases) {
    PutRatesWithTail(0, c.storedRate);
    simdev::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 80);
    PluginState s;
    StartTracking(s, true);
    simdev::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 77);
    s.m_elapsedSeconds = c.elapsed;
    RefreshStatus(s);
    EXPECT_EQ(s.m_dischargeRate, c.learned) << c.name;
    EXPECT_EQ(RateFileBytes(), RateBytes(0, c.learned)) << c.name;
  }
}

// At 0 percent the reference stays at 0 instead of going one below. The percentage then never lies
// beyond it, so time spent empty does not count as a step, however long it lasts.
TEST_F(Estimator, EmptyBatteryKeepsTheLearnedDischargeRate) {
  PutRatesWithTail(0, 700);
  simdev::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_CRITICAL, 0);
  PluginState s;
  StartTracking(s, true);
  EXPECT_EQ(s.m_referencePercent, 0u);
  for (LONG elapsed : {60000, 120000, 180000}) {
    s.m_elapsedSeconds = elapsed;
    RefreshStatus(s);
    EXPECT_EQ(s.m_dischargeRate, 700) << elapsed;
    EXPECT_EQ(s.m_remainingSeconds, 0) << elapsed;
  }
  EXPECT_EQ(RateFileBytes().size(), 12u);

  // A restart onto battery at 0 percent does the same.
  simdev::SetPower(AC_LINE_ONLINE, BATTERY_FLAG_CHARGING, 0);
  // This refresh on external power makes the next one a change of source, which sets the reference
  // again.
  RefreshStatus(s);
  simdev::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_CRITICAL, 0);
  RefreshStatus(s);
  EXPECT_EQ(s.m_referencePercent, 0u);
  s.m_elapsedSeconds = 60000;
  RefreshStatus(s);
  EXPECT_EQ(s.m_dischargeRate, 700);
  EXPECT_EQ(s.m_remainingSeconds, 0);
  EXPECT_EQ(RateFileBytes().size(), 12u);
}

// The state is filled with other values first, to show which of them the start overwrites. The
// current percentage is left for the first RefreshStatus to set.
TEST_F(Estimator, StartTrackingReplacesRatesAndElapsedCount) {
  PutRatesWithTail(11, 22);
  simdev::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 60);
  PluginState s;
  s.m_chargeRate = 30;
  s.m_dischargeRate = 40;
  s.m_elapsedSeconds = 5000;
  s.m_acLineStatus = 1;
  s.m_currentPercent = 33;
  StartTracking(s, true);
  EXPECT_EQ(s.m_chargeRate, 11);
  EXPECT_EQ(s.m_dischargeRate, 22);
  EXPECT_EQ(s.m_elapsedSeconds, 0);
  EXPECT_EQ(s.m_acLineStatus, 0u);
  EXPECT_EQ(s.m_referencePercent, 59u);
  EXPECT_EQ(s.m_currentPercent, 33u) << "the start's sample is not the event's";
}

// With false the source in the state stands, although the device is on battery. The reference
// therefore goes above the percentage, to 61, and the first refresh finds the source changed and
// restarts, so the 600 s are dropped without learning.
TEST_F(Estimator, StartTrackingWithoutAdoptingKeepsTheRestoredSource) {
  simdev::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 60);
  PluginState s;
  s.m_acLineStatus = 1;
  s.m_chargeRate = 30;
  StartTracking(s, false);
  EXPECT_EQ(s.m_acLineStatus, 1u);
  EXPECT_EQ(s.m_referencePercent, 61u);
  EXPECT_EQ(s.m_chargeRate, 0) << "no rate file: the restored rate does not survive";
  s.m_elapsedSeconds = 600;
  RefreshStatus(s);
  EXPECT_EQ(s.m_acLineStatus, 0u);
  EXPECT_EQ(s.m_referencePercent, 59u);
  EXPECT_EQ(s.m_elapsedSeconds, 0);
}

// One sample for the start and one for each of the two refreshes make 3.
TEST_F(Estimator, TakesOnePowerSamplePerEvent) {
  simdev::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 60);
  PluginState s;
  const uint64_t before = simdev::PowerSampleCount();
  StartTracking(s, true);
  RefreshStatus(s);
  RefreshStatus(s);
  EXPECT_EQ(simdev::PowerSampleCount() - before, 3u);
}

struct FullCase {
  LONG remaining;
  DWORD percent;
  DWORD full;
};

// The division comes first and drops its remainder: 1000 / 3 = 333, times 100 is 33300. At 0
// percent the result is 0, with no division. The arithmetic is unsigned, so -1 counts as
// 4294967295, which gives 42949672 * 100 = 4294967200.
TEST(FullBattery, ScalesTheEstimateToAFullCharge) {
  const FullCase cases[] = {
      {45000, 50, 90000},
      {1000, 3, 33300},
      {12345, 0, 0},
      {0, 0, 0},
      {-1, 100, 4294967200u},  // the estimate taken unsigned
      {2147483647, 1, 4294967196u},  // the product wraps
      {-4650, 255, 1684299000u},
  };
  for (const FullCase& c : cases) {
    PluginState s;
    s.m_remainingSeconds = c.remaining;
    s.m_currentPercent = c.percent;
    EXPECT_EQ(FullBatterySeconds(s), c.full) << c.remaining << " s at " << c.percent << "%";
  }
}

}  // namespace
