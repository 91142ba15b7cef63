// The banded two-speed estimator: a learned step time per mode (battery, external power), shaped
// by eleven level bands, from which the time left is summed level by level. A lithium-ion cell
// neither drains nor charges evenly: the bands learn where its steps are slower or faster, and the
// slow and fast means follow the long run and the last few steps. Arithmetic is signed 32-bit with
// divisions truncated towards zero; step times are held in seconds x 256.
#pragma once

#include "formats/banded_state_format.h"
#include "platform.h"

enum : LONG {
  kBandedFactorOne = 256,  // Q8
  kBandedFactorMin = 51,
  kBandedFactorMax = 1280,
  kBandedCountMax = 100,
  kBandedStepMax = 500000,  // seconds: a longer step is the device lying idle, not a measurement
};

// A measured step of `seconds` (1 to kBandedStepMax) in a band of `factor`, as it would be in a
// band of factor 1.0, in seconds x 256: what the means learn.
constexpr LONG BandedNormalisedStep(LONG seconds, LONG factor) { return ((seconds * 4096) / factor) * 16; }

enum : LONG {
  // The range of every learned mean: a mean of normalised steps lies between the smallest and
  // the largest of them. The estimate's 32-bit sums hold it at every level.
  kBandedMeanMin = BandedNormalisedStep(1, kBandedFactorMax),
  kBandedMeanMax = BandedNormalisedStep(kBandedStepMax, kBandedFactorMin),
};

// On external power only the top bands, where the charger tapers off, learn a shape: below them a
// charge runs at the charger's pace and their factors stay 1.0.
enum : unsigned { kBandedFirstChargeBand = 8 };

// What one mode has learned; it lives in the state file.
struct BandedLearned {
  LONG slow = 0;  // seconds x 256; 0 = not learned
  LONG fast = 0;  // battery only
  BYTE count = 0;  // steps learned, saturating at kBandedCountMax
  WORD factor[kBandedBandCount] = {256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256};
};

enum BandedMode : LONG { kBandedUnknown = -1, kBandedBattery = 0, kBandedExternal = 1 };

// The current run, since the last start or change of source; never stored.
struct BandedRun {
  LONG mode = kBandedUnknown;
  DWORD level = 0;
  LONG clock = 0;  // seconds, the refresh period added at every timer event
  bool stepClockKnown = false;
  LONG stepClock = 0;  // the clock at the last level change
  LONGLONG chargeSum = 0;  // normalised steps learned on external power in this run
  LONG chargeCount = 0;
};

struct BandedEstimator {
  BandedLearned learned[2];  // indexed by BandedMode
  BandedRun run;
};

// Forgets everything learned: zeros and every factor 1.0.
void ResetBandedLearned(BandedEstimator& b);
// A new run; what was learned stays.
void ResetBandedRun(BandedEstimator& b);

// One refresh after the timer step: the clock advances by the period, then a change of source
// starts a new run, a move in the expected direction learns one step per level left, and a move
// the other way restarts the step clock. A percent of 255 is no reading and restarts the step
// clock too, and so does a move after a clock that did not advance (a refresh period of 0 or
// less measures nothing). Answers true when a step was learned.
bool BandedRefresh(BandedEstimator& b, DWORD percent, bool external, LONG refreshSeconds);

// Seconds the estimate gives for the next `levels` levels from `percent` (until empty on battery,
// full on external power, when fewer remain). False when there is no estimate: nothing learned
// for the mode yet, or a percent of 255. 0 % on battery and 100 % on external power give 0.
bool BandedLevelsSeconds(const BandedEstimator& b, DWORD percent, bool external, DWORD levels, LONG& seconds);
// The whole time to empty or full; 0 when there is no estimate.
LONG BandedRemainingSeconds(const BandedEstimator& b, DWORD percent, bool external);
// The life of a full battery: the battery steps of all 100 levels; 0 before any is learned.
LONG BandedFullBatterySeconds(const BandedEstimator& b);
