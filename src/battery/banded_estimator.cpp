#include "battery/banded_estimator.h"

namespace {

const LONG kFactorRateBattery = 50;  // steps for a band factor to move most of the way
const LONG kFactorRateExternal = 10;
// The long-run charge rate counts as this many steps beside those of the charge under way.
const LONG kChargePriorWeight = 3;
const LONG kFastWeight = 4;

// Sums and products wrap as 32-bit arithmetic does; done unsigned so C++ keeps them defined.
LONG Add(LONG a, LONG b) { return (LONG)((DWORD)a + (DWORD)b); }
LONG Sub(LONG a, LONG b) { return (LONG)((DWORD)a - (DWORD)b); }
LONG Mul(LONG a, LONG b) { return (LONG)((DWORD)a * (DWORD)b); }

LONG Clamp(LONG v, LONG low, LONG high) { return v < low ? low : (v > high ? high : v); }

unsigned Band(DWORD level) { return (unsigned)((level < 100 ? level : 100) / 10); }

// A battery holds no more than 100 levels, whatever a device reports.
DWORD Level(DWORD percent) { return percent < 100 ? percent : 100; }

// The learned step time of the mode in seconds x 256; 0 while nothing is learned.
LONG Base(const BandedEstimator& b, LONG mode) {
  const BandedLearned& m = b.learned[mode];
  if (m.slow == 0) return 0;
  if (mode == kBandedBattery) return m.fast == 0 ? m.slow : (m.slow + m.fast) / 2;
  // The mean of this charge so far, drawn towards the long-run charge rate.
  const bool inRun = b.run.mode == kBandedExternal;
  const LONGLONG sum = inRun ? b.run.chargeSum : 0;
  const LONGLONG count = inRun ? b.run.chargeCount : 0;
  // A mean of means, each within the learned range, so it fits 32 bits again.
  return (LONG)((sum + (LONGLONG)kChargePriorWeight * m.slow) / (count + kChargePriorWeight));
}

// Seconds one level of the band takes; at most kBandedMeanMax / 256 x 5, so 100 levels of it fit
// 32 bits.
LONG StepSeconds(const BandedEstimator& b, LONG mode, LONG base, unsigned band) {
  return (LONG)(((LONGLONG)(base >> 8) * b.learned[mode].factor[band]) >> 8);
}

// Sum of the step times of the levels low..high, band by band.
LONG SumSteps(const BandedEstimator& b, LONG mode, LONG base, DWORD low, DWORD high) {
  LONG sum = 0;
  for (DWORD level = low; level <= high;) {
    const unsigned band = Band(level);
    const DWORD bandEnd = band < kBandedBandCount - 1 ? band * 10 + 9 : high;
    const DWORD last = bandEnd < high ? bandEnd : high;
    sum = Add(sum, Mul((LONG)(last - level + 1), StepSeconds(b, mode, base, band)));
    level = last + 1;
  }
  return sum;
}

void Learn(BandedEstimator& b, LONG mode, DWORD level, LONG d) {
  BandedLearned& m = b.learned[mode];
  const unsigned band = Band(level);
  const LONG fb = m.factor[band];
  const LONG b0 = Base(b, mode);
  d = Clamp(d, 1, kBandedStepMax);
  if (b0 >= 256 && (mode == kBandedBattery || band >= kBandedFirstChargeBand)) {
    const LONG x = Clamp(256 * d / (b0 / 256), kBandedFactorMin, kBandedFactorMax);
    const LONG n = mode == kBandedBattery ? kFactorRateBattery : kFactorRateExternal;
    m.factor[band] = (WORD)(fb + (x - fb) / n);
  }
  const LONG dn = BandedNormalisedStep(d, fb);
  if (m.count < kBandedCountMax) ++m.count;
  m.slow = m.slow == 0 ? dn : m.slow + (dn - m.slow) / m.count;
  if (mode == kBandedBattery) {
    m.fast = m.fast == 0 ? dn : m.fast + (dn - m.fast) / kFastWeight;
  } else {
    b.run.chargeSum += dn;
    b.run.chargeCount += 1;
  }
}

}  // namespace

void ResetBandedLearned(BandedEstimator& b) {
  for (BandedLearned& m : b.learned) m = BandedLearned();
}

void ResetBandedRun(BandedEstimator& b) { b.run = BandedRun(); }

bool BandedRefresh(BandedEstimator& b, DWORD percent, bool external, LONG refreshSeconds) {
  BandedRun& r = b.run;
  r.clock = Add(r.clock, refreshSeconds);
  const LONG mode = external ? kBandedExternal : kBandedBattery;
  if (r.mode != mode) {
    r.mode = mode;
    r.level = percent;
    r.stepClockKnown = false;
    r.chargeSum = 0;
    r.chargeCount = 0;
    return false;
  }
  if (percent == r.level) return false;
  const bool expected = external ? percent > r.level : percent < r.level;
  // Without a reading on either side the time the level was reached is not known.
  if (!expected || percent == 255 || r.level == 255) {
    r.stepClockKnown = false;
    r.level = percent;
    return false;
  }
  const DWORD n = external ? percent - r.level : r.level - percent;
  const LONG d = Sub(r.clock, r.stepClock) / (LONG)n;
  // A clock that stood still or ran backwards (a refresh period of 0 or less) measures nothing.
  const bool learns = r.stepClockKnown && d > 0;
  if (learns) {
    for (DWORD i = 0; i < n; ++i) Learn(b, mode, external ? r.level + i : r.level - i, d);
  }
  r.stepClock = r.clock;
  r.stepClockKnown = true;
  r.level = percent;
  return learns;
}

bool BandedLevelsSeconds(const BandedEstimator& b, DWORD percent, bool external, DWORD levels, LONG& seconds) {
  seconds = 0;
  const LONG mode = external ? kBandedExternal : kBandedBattery;
  const LONG base = Base(b, mode);
  if (percent == 255 || base == 0) return false;
  percent = Level(percent);
  if (levels == 0 || (external ? percent >= 100 : percent == 0)) return true;
  DWORD low = percent, high = percent;
  if (external) {
    high = levels > 100 - percent ? 99 : percent + levels - 1;
  } else {
    low = levels >= percent ? 1 : percent - levels + 1;
  }
  const LONG current = StepSeconds(b, mode, base, Band(percent));
  // Time already spent at this level comes off, never more than its step nor less than nothing.
  LONG spent = 0;
  if (b.run.mode == mode && b.run.stepClockKnown) spent = Clamp(Sub(b.run.clock, b.run.stepClock), 0, current);
  seconds = Sub(SumSteps(b, mode, base, low, high), spent);
  return true;
}

LONG BandedRemainingSeconds(const BandedEstimator& b, DWORD percent, bool external) {
  LONG seconds = 0;
  BandedLevelsSeconds(b, percent, external, ~(DWORD)0, seconds);
  return seconds;
}

LONG BandedFullBatterySeconds(const BandedEstimator& b) {
  const LONG base = Base(b, kBandedBattery);
  if (base == 0) return 0;
  return SumSteps(b, kBandedBattery, base, 1, 100);
}
