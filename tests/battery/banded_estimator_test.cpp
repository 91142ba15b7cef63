// The banded estimator's arithmetic against steps computed by hand, and its state file.
#include <gtest/gtest.h>

#include <vector>

#include "battery/banded_state_file.h"
#include "battery/battery_fixture.h"
#include "fault_injection.h"
#include "formats/little_endian.h"

namespace {

const LONG kNone = -1;  // no estimate

// One refresh: the seconds since the last, the sample, and what must follow.
struct Refresh {
  LONG seconds;
  DWORD percent;
  bool external;
  bool learns;
  LONG remaining;  // the time to empty or full after it, or kNone
};

struct Sequence {
  const char* name;
  std::vector<Refresh> refreshes;
};

LONG Remaining(const BandedEstimator& b, DWORD percent, bool external) {
  LONG seconds = 0;
  return BandedLevelsSeconds(b, percent, external, 1000, seconds) ? seconds : kNone;
}

void Play(BandedEstimator& b, const std::vector<Refresh>& refreshes) {
  for (size_t i = 0; i < refreshes.size(); ++i) {
    const Refresh& r = refreshes[i];
    EXPECT_EQ(r.learns, BandedRefresh(b, r.percent, r.external, r.seconds)) << "refresh " << i;
    EXPECT_EQ(r.remaining, Remaining(b, r.percent, r.external)) << "refresh " << i << " at " << r.percent << " %";
  }
}

// From factors of 1.0 and nothing learned. On battery: 80 % starts the run, 79 % the step clock,
// 78 % after 600 s learns a step of 600 s (x 256 = 153600, slow and fast alike), so every level
// takes 600 s; 60 s spent at 78 % come off. At 77 % after 900 s, band 7 (based on 600 s) learns
// x = 256 * 900 / 600 = 384 and its factor moves by (384 - 256) / 50 = 2 to 258; slow becomes
// 192000, fast 172800, base 182400: 712 s a level, 717 in band 7: 69 * 712 + 8 * 717 = 54864.
// A rise on battery stops the step clock, so the next fall only starts it again; a change of
// source starts a new run with nothing learned on external power.
const Sequence kBattery = {"battery",
                           {{60, 80, false, false, kNone},
                            {540, 79, false, false, kNone},
                            {600, 78, false, true, 78 * 600},
                            {60, 78, false, false, 78 * 600 - 60},
                            {840, 77, false, true, 54864},
                            {60, 78, false, false, 69 * 712 + 9 * 717},
                            {600, 77, false, false, 54864},
                            {60, 77, true, false, kNone}}};

// On external power 50 % starts the run and 51 % the step clock; 52 % after 120 s learns 120 s
// (30720): 48 levels to full. Two levels in 300 s learn 150 s (38400) twice: slow 34560 then
// 35840, the run's mean 107520 / 3, base (107520 + 3 * 35840) / 6 = 35840, 140 s a level.
// Bands below 80 learn no factor on external power.
const Sequence kExternal = {"external",
                            {{60, 50, true, false, kNone},
                             {240, 51, true, false, kNone},
                             {120, 52, true, true, 48 * 120},
                             {300, 54, true, true, 46 * 140},
                             {60, 100, true, true, 0},
                             {60, 255, true, false, kNone}}};

TEST(BandedEstimator, LearnsTheHandComputedSteps) {
  for (const Sequence* sequence : {&kBattery, &kExternal}) {
    SCOPED_TRACE(sequence->name);
    BandedEstimator b;
    Play(b, sequence->refreshes);
  }
  BandedEstimator b;
  Play(b, kBattery.refreshes);
  const BandedLearned& battery = b.learned[kBandedBattery];
  EXPECT_EQ(192000, battery.slow);
  EXPECT_EQ(172800, battery.fast);
  EXPECT_EQ(2, battery.count);
  EXPECT_EQ(258, battery.factor[7]);
  EXPECT_EQ(256, battery.factor[6]);
  EXPECT_EQ(0, b.learned[kBandedExternal].slow);
}

TEST(BandedEstimator, TheNextLevelsTheFullBatteryAndTheEnds) {
  BandedEstimator b;
  Play(b, std::vector<Refresh>(kBattery.refreshes.begin(), kBattery.refreshes.begin() + 5));
  LONG seconds = 0;
  ASSERT_TRUE(BandedLevelsSeconds(b, 77, false, 10, seconds));
  EXPECT_EQ(2 * 712 + 8 * 717, seconds);  // levels 68 to 77
  // 69 levels below band 7, band 7 whole, 20 levels above it and 100 % alone.
  EXPECT_EQ(69 * 712 + 10 * 717 + 20 * 712 + 712, BandedFullBatterySeconds(b));
  ASSERT_TRUE(BandedLevelsSeconds(b, 0, false, 10, seconds));
  EXPECT_EQ(0, seconds);
  EXPECT_FALSE(BandedLevelsSeconds(b, 255, false, 10, seconds));
  EXPECT_FALSE(BandedLevelsSeconds(b, 77, true, 10, seconds)) << "nothing learned on external power";
  EXPECT_EQ(0, BandedFullBatterySeconds(BandedEstimator()));
}

// A step ten times the learned one asks for a factor of 2560, held at 1280: the factor moves by
// (1280 - 256) / 50 = 20. A step of 10 s asks for 0, held at 51: (51 - 276) / 50 truncates to -4.
TEST(BandedEstimator, BandFactorsAreClampedAndMoveByTruncatedSteps) {
  BandedEstimator b;
  BandedLearned& battery = b.learned[kBandedBattery];
  battery.slow = battery.fast = 153600;
  battery.count = 1;
  Play(b, {{60, 50, false, false, 50 * 600}, {60, 49, false, false, 49 * 600}, {6000, 48, false, true, 39 * 2625 + 9 * 2830}});
  EXPECT_EQ(276, battery.factor[4]);
  EXPECT_EQ(153600 + (1536000 - 153600) / 2, battery.slow);
  EXPECT_EQ(153600 + (1536000 - 153600) / 4, battery.fast);
  EXPECT_TRUE(BandedRefresh(b, 47, false, 10));
  EXPECT_EQ(272, battery.factor[4]);
  // slow 844800 and fast 499200 give 2625 s a level, 2625 * 276 / 256 = 2830 in band 4.
  // The step of 10 s normalised by the old factor: (10 * 4096 / 276) * 16 = 2368.
  EXPECT_EQ(844800 + (2368 - 844800) / 3, battery.slow);

  // On external power the bands from 80 up learn, ten times faster: x = 256 * 240 / 120 = 512.
  BandedEstimator e;
  BandedLearned& external = e.learned[kBandedExternal];
  external.slow = 30720;
  external.count = 1;
  Play(e, {{60, 80, true, false, 20 * 120}, {60, 81, true, false, 19 * 120}, {240, 82, true, true, 8 * 214 + 10 * 195}});
  EXPECT_EQ(256 + (512 - 256) / 10, external.factor[8]);
  EXPECT_EQ(256, external.factor[5]);
}

// A clock that stood still or ran backwards (a refresh period of 0 or less) measures nothing: the
// step is skipped, the means and factors stay, and the next step is timed from there.
TEST(BandedEstimator, AStepThatMeasuresNothingIsSkipped) {
  for (LONG period : {-600, 0}) {
    SCOPED_TRACE(period);
    BandedEstimator b;
    BandedLearned& battery = b.learned[kBandedBattery];
    battery.slow = battery.fast = 153600;
    battery.count = 1;
    const BandedLearned before = battery;
    Play(b, {{period, 80, false, false, 80 * 600},
             {period, 79, false, false, 79 * 600},
             {period, 78, false, false, 78 * 600},
             {period, 77, false, false, 77 * 600}});
    EXPECT_EQ(before.slow, battery.slow);
    EXPECT_EQ(before.fast, battery.fast);
    EXPECT_EQ(before.count, battery.count);
    for (unsigned band = 0; band < kBandedBandCount; ++band) EXPECT_EQ(256, battery.factor[band]) << band;
    // A real step after them learns again.
    Play(b, {{600, 76, false, true, 76 * 600}});
  }
}

// The largest step times and the extreme factors a learning step can make, at every level and
// reading: every estimate is a time of 0 or more (32-bit sums that cannot overflow).
TEST(BandedEstimator, TheLargestLearnedValuesGiveNoNegativeTime) {
  for (WORD factor : {(WORD)kBandedFactorMin, (WORD)kBandedFactorMax}) {
    BandedEstimator b;
    for (BandedLearned& m : b.learned) {
      m.slow = kBandedMeanMax;
      m.count = kBandedCountMax;
      for (WORD& f : m.factor) f = factor;
    }
    b.learned[kBandedBattery].fast = kBandedMeanMax;
    for (bool external : {false, true}) {
      // A run under way on this source whose clock ran far ahead or back.
      for (LONG clock : {0x7FFFFFFF, (LONG)0x80000000, 5}) {
        b.run = BandedRun();
        b.run.mode = external ? kBandedExternal : kBandedBattery;
        b.run.stepClockKnown = true;
        b.run.clock = clock;
        b.run.chargeSum = 4 * (LONGLONG)kBandedMeanMax;
        b.run.chargeCount = 4;
        for (DWORD percent = 0; percent <= 255; ++percent) {
          for (DWORD levels : {1u, 10u, 1000u}) {
            LONG seconds = -1;
            BandedLevelsSeconds(b, percent, external, levels, seconds);
            ASSERT_GE(seconds, 0) << factor << " " << external << " " << percent << "% " << levels;
          }
        }
      }
    }
    EXPECT_GT(BandedFullBatterySeconds(b), 0);
  }
}

TEST(BandedEstimator, AStepLongerThanTheLimitCountsAsTheLimit) {
  BandedEstimator b;
  Play(b, {{60, 50, false, false, kNone}, {60, 49, false, false, kNone}, {900000, 48, false, true, 48 * 500000}});
  EXPECT_EQ(500000 * 256, b.learned[kBandedBattery].slow);
}

class BandedStateFile : public BatteryDevice {
 protected:
  static std::string HostPath() { return simdev::HostPath(simdev::DocumentsFolder() + u"\\" + kBandedStateFileName); }
  static std::vector<uint8_t> Bytes() { return testkit::ReadHostBytes(HostPath()); }
  static void Put(const std::vector<uint8_t>& bytes) { testkit::WriteHostFile(HostPath(), bytes); }
  static BandedEstimator Learned() {
    BandedEstimator b, charged;
    Play(b, kBattery.refreshes);
    Play(charged, std::vector<Refresh>(kExternal.refreshes.begin(), kExternal.refreshes.begin() + 4));
    b.learned[kBandedExternal] = charged.learned[kBandedExternal];
    return b;
  }
};

TEST_F(BandedStateFile, KeepsWhatWasLearnedAcrossARestartFieldByField) {
  const BandedEstimator learned = Learned();
  WriteBandedState(learned);
  const std::vector<uint8_t> bytes = Bytes();
  ASSERT_EQ(kBandedStateSize, bytes.size());
  EXPECT_EQ((std::vector<uint8_t>{kBandedStateVersion, 0, 0, 0}),
            std::vector<uint8_t>(bytes.begin() + kBandedStateVersionOffset, bytes.begin() + kBandedStateVersionOffset + 4));
  // The battery record's slow step 192000 = 0x0002EE00, its count, band 7's factor 258 = 0x0102.
  const uint8_t* battery = bytes.data() + kBandedStateRecordsOffset;
  const uint8_t* external = battery + kBandedRecordSize;
  EXPECT_EQ((std::vector<uint8_t>{0x00, 0xEE, 0x02, 0x00}),
            std::vector<uint8_t>(battery + kBandedRecordSlow, battery + kBandedRecordSlow + 4));
  EXPECT_EQ(2, battery[kBandedRecordCount]);
  EXPECT_EQ(0x02, battery[kBandedRecordFactors + 2 * 7]);
  EXPECT_EQ(0x01, battery[kBandedRecordFactors + 2 * 7 + 1]);
  EXPECT_EQ(35840u, GetLittleEndian32(external + kBandedRecordSlow));
  EXPECT_EQ(0u, GetLittleEndian32(external + kBandedRecordFast));

  // A new start: everything learned, a fresh run, an estimate at once, and the first move after
  // the start only starts the step clock.
  BandedEstimator restarted;
  ReadBandedState(restarted);
  for (int mode = 0; mode < 2; ++mode) {
    EXPECT_EQ(learned.learned[mode].slow, restarted.learned[mode].slow);
    EXPECT_EQ(learned.learned[mode].fast, restarted.learned[mode].fast);
    EXPECT_EQ(learned.learned[mode].count, restarted.learned[mode].count);
    for (unsigned band = 0; band < kBandedBandCount; ++band)
      EXPECT_EQ(learned.learned[mode].factor[band], restarted.learned[mode].factor[band]);
  }
  EXPECT_EQ(kBandedUnknown, restarted.run.mode);
  EXPECT_EQ(54864, Remaining(restarted, 77, false));
  Play(restarted, {{60, 77, false, false, 54864}, {600, 76, false, false, 54864 - 717}});
}

TEST_F(BandedStateFile, AnythingButAWholeFileOfThisVersionReadsAsNothingLearned) {
  WriteBandedState(Learned());
  const std::vector<uint8_t> whole = Bytes();
  std::vector<uint8_t> otherVersion = whole;
  otherVersion[kBandedStateVersionOffset] = kBandedStateVersion + 1;
  std::vector<uint8_t> longer = whole;
  longer.push_back(0);
  std::vector<uint8_t> badFactor = whole;
  // Battery band 0 at 0: no learning step makes it.
  badFactor[kBandedStateRecordsOffset + kBandedRecordFactors] = 0;
  badFactor[kBandedStateRecordsOffset + kBandedRecordFactors + 1] = 0;
  // Values no learning step makes, which the estimate's sums are not made for.
  auto with = [&whole](unsigned record, unsigned offset, uint32_t value) {
    std::vector<uint8_t> bytes = whole;
    PutLittleEndian32(bytes.data() + kBandedStateRecordsOffset + record * kBandedRecordSize + offset, value);
    return bytes;
  };
  std::vector<uint8_t> noCount = whole;
  noCount[kBandedStateRecordsOffset + kBandedRecordCount] = 0;
  std::vector<uint8_t> lowExternalBand = whole;
  lowExternalBand[kBandedStateRecordsOffset + kBandedRecordSize + kBandedRecordFactors] = 0x2C;  // 300
  lowExternalBand[kBandedStateRecordsOffset + kBandedRecordSize + kBandedRecordFactors + 1] = 0x01;
  const std::vector<std::vector<uint8_t>> files = {
      otherVersion,
      longer,
      badFactor,
      std::vector<uint8_t>(whole.begin(), whole.end() - 1),
      {},
      with(0, kBandedRecordSlow, 0x7FFFFFFF),
      with(0, kBandedRecordFast, 0x7FFFFFFF),
      with(1, kBandedRecordSlow, (uint32_t)kBandedMeanMax + 1),
      with(0, kBandedRecordSlow, (uint32_t)kBandedMeanMin - 1),
      with(0, kBandedRecordSlow, 0),           // a count without a step time
      with(0, kBandedRecordFast, 0),           // a battery record learns both at once
      with(1, kBandedRecordFast, 30720),       // external power has no fast mean
      noCount,                                 // a step time without a count
      lowExternalBand,                         // below 80 % a charge learns no shape
  };
  for (size_t i = 0; i < files.size(); ++i) {
    Put(files[i]);
    BandedEstimator b = Learned();
    ReadBandedState(b);
    EXPECT_EQ(0, b.learned[0].slow) << "file " << i;
    EXPECT_EQ(0, b.learned[1].slow) << "file " << i;
    EXPECT_EQ(0, b.learned[0].count) << "file " << i;
    for (unsigned band = 0; band < kBandedBandCount; ++band) EXPECT_EQ(256, b.learned[0].factor[band]);
  }
  std::remove(HostPath().c_str());
  BandedEstimator absent = Learned();
  ReadBandedState(absent);
  EXPECT_EQ(0, absent.learned[0].slow);
  EXPECT_FALSE(std::filesystem::exists(HostPath())) << "reading never creates the file";
}

TEST_F(BandedStateFile, AWriteInterruptedAtAnyPointKeepsTheOldStateOrTheNew) {
  const BandedEstimator before = Learned();
  BandedEstimator after = Learned();
  after.learned[kBandedBattery].slow += 256;
  const uint32_t deviceDies =
      simdev::kFaultFileOpen | simdev::kFaultFileRead | simdev::kFaultFileWrite | simdev::kFaultFileName;
  bool completed = false;
  for (uint64_t n = 0; !completed && n < 100; ++n) {
    WriteBandedState(before);
    simdev::FailNthCall(deviceDies, n, true);
    WriteBandedState(after);
    completed = simdev::FaultsInjected() == 0;
    simdev::ClearFaults();
    BandedEstimator read;
    ReadBandedState(read);
    const LONG slow = read.learned[kBandedBattery].slow;
    EXPECT_TRUE(slow == before.learned[kBandedBattery].slow || slow == after.learned[kBandedBattery].slow)
        << "killed at call " << n << ": " << slow;
  }
  EXPECT_TRUE(completed) << "the write never ran to its end";
}

}  // namespace
