// How good the estimate is: at every moment after which the level moves 10 more percent in the
// same direction without a change of power source, the time the estimate implies for those 10
// steps against the time they took. The plug-in (in one or both of its estimators, each from its
// own replay at the same moments) is measured beside two common estimators that the host computes
// from the log itself, independently of the plug-in.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "battery_log.h"
#include "replay/replay.h"

namespace zendrel {

struct ErrorStats {
  int moments = 0;        // moments with a known actual time
  int estimated = 0;      // of them, those the estimator had an estimate for
  double median = NAN;    // relative error |predicted - actual| / actual
  double p90 = NAN;
};

struct EstimatorAccuracy {
  std::string name;
  std::string label;  // short, for a chart's legend
  ErrorStats discharge, charge;
};

// The replays of the plug-in measured side by side (its two estimators), before the two references.
constexpr size_t kMaxPluginReplays = 2;

struct AccuracyPoint {
  int64_t time = 0;
  bool charge = false;
  double actual = 0;  // seconds the 10 steps took
  // By estimator, as Accuracy::estimators; NaN without an estimate. In place, not on the heap:
  // a long log has a point at most of its rows.
  std::array<double, kMaxPluginReplays + 2> predicted{};
};

struct Accuracy {
  std::vector<EstimatorAccuracy> estimators;  // each replay of the plug-in, step mean, linear fit
  Spool<AccuracyPoint> points;                 // in time order
  // Moments left out for every estimator alike: their steps end inside a hole of the log (a gap
  // longer than kHoleRows times its usual period that is not the device switched off), where the
  // time they took is not known.
  int holesDischarge = 0, holesCharge = 0;
  int64_t usualPeriod = 0;  // seconds
};

constexpr int kHoleRows = 5;

constexpr int kAccuracySteps = kNextLevels;
constexpr int kStepMeanWindow = 200;        // recent step durations per mode
constexpr int64_t kLinearFitWindow = 900;   // seconds

// The moments are those of the first replay's rows (at most kMaxPluginReplays replays); every
// replay must have its rows at the same moments, as replays of one log at one refresh period do.
// A few passes over the log's spool and one over each replay's rows, in memory a block of each.
Accuracy ComputeAccuracy(const BatteryLog& log, const std::vector<const Spool<ReplayRow>*>& replays);

}  // namespace zendrel
