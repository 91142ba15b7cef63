// How good the estimate is: at every moment after which the level moves 10 more percent in the
// same direction without a change of power source, the time the estimate implies for those 10
// steps against the time they took. The plug-in is measured beside two common estimators that
// the host computes from the log itself.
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
  ErrorStats discharge, charge;
};

struct AccuracyPoint {
  int64_t time = 0;
  bool charge = false;
  double actual = 0;                  // seconds the 10 steps took
  double predicted[3] = {NAN, NAN, NAN};  // plug-in, step mean, linear fit; NaN without an estimate
};

struct Accuracy {
  std::vector<EstimatorAccuracy> estimators;  // plug-in, step mean, linear fit
  std::vector<AccuracyPoint> points;
};

constexpr int kAccuracySteps = 10;
constexpr int kStepMeanWindow = 200;        // recent step durations per mode
constexpr int64_t kLinearFitWindow = 900;   // seconds

Accuracy ComputeAccuracy(const BatteryLog& log, const std::vector<ReplayRow>& rows);

// The p-quantile (0..1) of values, interpolated between ranks; NaN when empty.
double Quantile(std::vector<double> values, double p);

}  // namespace zendrel
