#include "accuracy.h"

#include <algorithm>
#include <deque>
#include <iterator>
#include <stdexcept>

namespace zendrel {

double Quantile(std::vector<double> values, double p) {
  if (values.empty()) return NAN;
  std::sort(values.begin(), values.end());
  double rank = p * static_cast<double>(values.size() - 1);
  size_t low = static_cast<size_t>(std::floor(rank));
  size_t high = std::min(low + 1, values.size() - 1);
  double frac = rank - static_cast<double>(low);
  return values[low] + (values[high] - values[low]) * frac;
}

namespace {

// The two references below are computed by the host from the log on purpose, independently of the
// plug-in: they are what the plug-in's estimate is measured against, not copies of it.

// Step durations of the log, learned in time order as the moments advance.
class StepMean {
 public:
  void Add(const LogSample& previous, const LogSample& s) {
    if (s.source != previous.source) {
      Restart(s);
      return;
    }
    bool charge = s.source == Source::External;
    int moved = charge ? s.percent - anchorLevel_ : anchorLevel_ - s.percent;
    if (moved < 0) {
      Restart(s);  // the level turned: the steps so far do not continue
      return;
    }
    if (moved == 0) return;
    // The first move of a run started at an unknown point of its step, so it is not a duration.
    if (anchorIsStep_) {
      double each = static_cast<double>(s.time - anchorTime_) / moved;
      std::deque<double>& d = charge ? charge_ : discharge_;
      for (int i = 0; i < moved; ++i) {
        d.push_back(each);
        if (static_cast<int>(d.size()) > kStepMeanWindow) d.pop_front();
      }
    }
    anchorTime_ = s.time;
    anchorLevel_ = s.percent;
    anchorIsStep_ = true;
  }
  void Restart(const LogSample& s) {
    anchorTime_ = s.time;
    anchorLevel_ = s.percent;
    anchorIsStep_ = false;
  }
  double Predict(bool charge) const {
    const std::deque<double>& d = charge ? charge_ : discharge_;
    if (d.empty()) return NAN;
    double sum = 0;
    for (double v : d) sum += v;
    return kAccuracySteps * sum / static_cast<double>(d.size());
  }

 private:
  int64_t anchorTime_ = 0;
  int anchorLevel_ = 0;
  bool anchorIsStep_ = false;
  std::deque<double> charge_, discharge_;
};

double LinearFit(const std::vector<LogSample>& v, size_t runStart, size_t at, int64_t t, bool charge) {
  double n = 0, st = 0, sl = 0, stt = 0, stl = 0;
  for (size_t k = at + 1; k-- > runStart;) {
    if (v[k].time < t - kLinearFitWindow) break;
    double x = static_cast<double>(v[k].time - t), y = v[k].percent;
    n += 1;
    st += x;
    sl += y;
    stt += x * x;
    stl += x * y;
  }
  if (n < 2) return NAN;
  double var = stt - st * st / n;
  if (var <= 0) return NAN;
  double slope = (stl - st * sl / n) / var;  // percent per second
  if (charge ? slope <= 0 : slope >= 0) return NAN;
  return kAccuracySteps / std::fabs(slope);
}

// For each row, the first later row of the same power source whose level has moved the accuracy's
// steps on from it (up on external power, down on battery), or -1. One pass from the end, keeping
// the nearest later row of each level, so a long flat run costs no more than a short one.
std::vector<long> StepsReached(const std::vector<LogSample>& v) {
  std::vector<long> reached(v.size(), -1);
  long nearest[101];
  std::fill(std::begin(nearest), std::end(nearest), -1);
  for (size_t i = v.size(); i-- > 0;) {
    if (i + 1 < v.size() && v[i + 1].source != v[i].source) std::fill(std::begin(nearest), std::end(nearest), -1);
    const bool charge = v[i].source == Source::External;
    const int target = charge ? v[i].percent + kAccuracySteps : v[i].percent - kAccuracySteps;
    if (target >= 0 && target <= 100) {
      long best = -1;
      for (int level = charge ? target : 0; level <= (charge ? 100 : target); ++level)
        if (nearest[level] >= 0 && (best < 0 || nearest[level] < best)) best = nearest[level];
      reached[i] = best;
    }
    nearest[v[i].percent] = static_cast<long>(i);
  }
  return reached;
}

// The plug-in's time for the next steps: its banded answer, or 10 times its learned rate.
double PluginPrediction(const ReplayRow& row, bool charge) {
  if (row.banded) return row.nextLevelsKnown ? static_cast<double>(row.nextLevels) : NAN;
  int32_t rate = charge ? row.chargeRate : row.dischargeRate;
  return rate > 0 ? static_cast<double>(kAccuracySteps) * rate : NAN;
}

EstimatorAccuracy PluginEstimator(const std::vector<ReplayRow>& rows) {
  const bool banded = std::any_of(rows.begin(), rows.end(), [](const ReplayRow& r) { return r.banded; });
  if (banded) return {"Zendrel banded (its next 10 levels)", "Zendrel banded", {}, {}};
  return {"Zendrel (10 x its learned rate)", "Zendrel", {}, {}};
}

}  // namespace

Accuracy ComputeAccuracy(const BatteryLog& log, const std::vector<ReplayRow>& rows) {
  return ComputeAccuracy(log, std::vector<const std::vector<ReplayRow>*>{&rows});
}

Accuracy ComputeAccuracy(const BatteryLog& log, const std::vector<const std::vector<ReplayRow>*>& replays) {
  if (replays.empty() || replays.size() > kMaxPluginReplays)
    throw std::invalid_argument("ComputeAccuracy: between 1 and " + std::to_string(kMaxPluginReplays) + " replays");
  Accuracy acc;
  for (const std::vector<ReplayRow>* replay : replays) acc.estimators.push_back(PluginEstimator(*replay));
  const size_t plugins = replays.size();
  acc.estimators.push_back({"Mean of the last 200 step durations", "mean of 200 steps", {}, {}});
  acc.estimators.push_back({"Linear fit over the last 15 minutes", "15-minute linear fit", {}, {}});
  const size_t count = acc.estimators.size();
  const std::vector<ReplayRow>& rows = *replays.front();
  const std::vector<LogSample>& v = log.samples;
  const std::vector<long> reach = StepsReached(v);
  StepMean steps;
  size_t processed = 0, runStart = 0;
  steps.Restart(v.front());

  for (size_t r = 0; r < rows.size(); ++r) {
    const ReplayRow& row = rows[r];
    if (row.afterInformation) continue;
    size_t i = static_cast<size_t>(std::upper_bound(v.begin(), v.end(), row.time,
                                                    [](int64_t t, const LogSample& s) { return t < s.time; }) -
                                   v.begin());
    if (i == 0) continue;
    --i;
    while (processed < i) {
      ++processed;
      steps.Add(v[processed - 1], v[processed]);
      if (v[processed].source != v[processed - 1].source) runStart = processed;
    }
    bool charge = v[i].source == Source::External;
    int target = charge ? v[i].percent + kAccuracySteps : v[i].percent - kAccuracySteps;
    if (target < 0 || target > 100) continue;
    const long reached = reach[i];
    if (reached < 0) continue;
    AccuracyPoint point;
    point.time = row.time;
    point.charge = charge;
    point.actual = static_cast<double>(v[reached].time - row.time);
    if (point.actual <= 0) continue;
    point.predicted.fill(NAN);
    for (size_t e = 0; e < plugins; ++e) {
      const std::vector<ReplayRow>& other = *replays[e];
      if (r < other.size() && other[r].time == row.time) point.predicted[e] = PluginPrediction(other[r], charge);
    }
    point.predicted[plugins] = steps.Predict(charge);
    point.predicted[plugins + 1] = LinearFit(v, runStart, i, row.time, charge);
    acc.points.push_back(point);
  }
  // The errors of one estimator in one mode at a time, from the points the report keeps anyway.
  for (size_t e = 0; e < count; ++e) {
    for (const bool charge : {false, true}) {
      ErrorStats& stats = charge ? acc.estimators[e].charge : acc.estimators[e].discharge;
      std::vector<double> errors;
      for (const AccuracyPoint& point : acc.points) {
        if (point.charge != charge) continue;
        ++stats.moments;
        if (std::isnan(point.predicted[e])) continue;
        ++stats.estimated;
        errors.push_back(std::fabs(point.predicted[e] - point.actual) / point.actual);
      }
      stats.median = Quantile(errors, 0.5);
      stats.p90 = Quantile(std::move(errors), 0.9);
    }
  }
  return acc;
}

}  // namespace zendrel
