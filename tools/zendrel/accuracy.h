// How good the estimate is: at every moment after which the level moves 10 more percent in the
// same direction without a change of power source, the time the estimate implies for those 10
// steps against the time they took. The plug-in (in one or both of its estimators, each from its
// own replay at the same moments) is measured beside two common estimators that the host computes
// from the log itself, independently of the plug-in.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "battery_log.h"
#include "replay.h"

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

struct AccuracyPoint {
  int64_t time = 0;
  bool charge = false;
  double actual = 0;                  // seconds the 10 steps took
  std::vector<double> predicted;      // by estimator; NaN without an estimate
};

struct Accuracy {
  std::vector<EstimatorAccuracy> estimators;  // each replay of the plug-in, step mean, linear fit
  std::vector<AccuracyPoint> points;
};

constexpr int kAccuracySteps = kNextLevels;
constexpr int kStepMeanWindow = 200;        // recent step durations per mode
constexpr int64_t kLinearFitWindow = 900;   // seconds

// The moments are those of the first replay's rows; every replay must have its rows at the same
// moments, as replays of one log at one refresh period do.
Accuracy ComputeAccuracy(const BatteryLog& log, const std::vector<const std::vector<ReplayRow>*>& replays);
Accuracy ComputeAccuracy(const BatteryLog& log, const std::vector<ReplayRow>& rows);

// The p-quantile (0..1) of values, interpolated between ranks; NaN when empty.
double Quantile(std::vector<double> values, double p);

}  // namespace zendrel
