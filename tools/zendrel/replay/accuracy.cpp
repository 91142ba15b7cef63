#include "replay/accuracy.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <deque>
#include <functional>
#include <iterator>
#include <stdexcept>

namespace zendrel {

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

// The recent samples of the current run: those the linear fit may still look at.
class FitWindow {
 public:
  void Restart() { samples_.clear(); }
  void Add(const LogSample& s) { samples_.push_back({s.time, s.percent}); }
  // The times only move forward, so what falls out of the window at t is never needed again.
  void Trim(int64_t t) {
    while (!samples_.empty() && samples_.front().first < t - kLinearFitWindow) samples_.pop_front();
  }
  // The fit over the samples of the window before t, newest first.
  double Predict(int64_t t, bool charge) {
    Trim(t);
    double n = 0, st = 0, sl = 0, stt = 0, stl = 0;
    for (auto k = samples_.rbegin(); k != samples_.rend(); ++k) {
      double x = static_cast<double>(k->first - t), y = k->second;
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

 private:
  std::deque<std::pair<int64_t, int>> samples_;
};

constexpr int64_t kNotReached = INT64_MAX;

struct Reach {
  int64_t time = kNotReached;
  bool inHole = false;  // the row that reaches the steps follows a hole of the log
};

// The log's usual gap between rows, the device on. Of a log written at a period, the gap that
// half of its time is spent in gaps no longer than: rows written on events, seconds apart, can be
// many, but they cover little of the time. Of a log written on change, whose plateaus hold most of
// its time, the median gap: the time a step usually takes.
int64_t UsualPeriod(const Spool<LogSample>& v, bool onChange) {
  constexpr int64_t kLongest = 7200;  // longer gaps are counted as this long
  std::vector<int64_t> weight(kLongest + 1, 0);
  int64_t total = 0;
  auto reader = v.Read();
  LogSample a, b;
  if (!reader.Next(&b)) return 0;
  while (a = b, reader.Next(&b)) {
    if (b.offBefore) continue;
    const int64_t gap = b.time - a.time, w = onChange ? 1 : gap;
    weight[std::min(gap, kLongest)] += w;
    total += w;
  }
  int64_t seen = 0;
  for (int64_t gap = 0; gap <= kLongest; ++gap)
    if ((seen += weight[gap]) * 2 >= total && seen > 0) return gap;
  return 0;
}

// A gap in which the time a level was reached is lost: longer than kHoleRows usual periods, with
// the device on; in a log written on change, also one the level moved by two or more across
// (a single step is written when it happens, however long after the last).
bool IsHole(const LogSample& before, const LogSample& s, int64_t holeGap, bool onChange) {
  return !s.offBefore && s.time - before.time > holeGap && (!onChange || std::abs(s.percent - before.percent) >= 2);
}

// For each sample, the first later sample of the same power source whose level has moved the
// accuracy's steps on from it (up on external power, down on battery): its time, or kNotReached,
// and whether a hole comes just before it. One pass
// from the end, a block at a time, keeping the nearest later row of each level, so a long flat
// run costs no more than a short one.
Spool<Reach> StepsReached(const Spool<LogSample>& v, int64_t holeGap, bool onChange) {
  Spool<Reach> reached;
  for (uint64_t i = 0; i < v.Count(); ++i) reached.Append({});
  Reach nearest[101];
  std::vector<LogSample> block;
  std::vector<Reach> out;
  LogSample after;
  bool hasAfter = false;
  for (uint64_t end = v.Count(); end > 0;) {
    const uint64_t first = end > Spool<LogSample>::kBlock ? end - Spool<LogSample>::kBlock : 0;
    block.resize(end - first);
    out.resize(end - first);
    v.Read(first, block.size(), block.data());
    for (size_t j = block.size(); j-- > 0;) {
      const LogSample& s = block[j];
      if (hasAfter && after.source != s.source) std::fill(std::begin(nearest), std::end(nearest), Reach{});
      // The gap before the row after this one is known now: it ends the hole check of that row.
      if (hasAfter && nearest[after.percent].time == after.time)
        nearest[after.percent].inHole = IsHole(s, after, holeGap, onChange);
      const bool charge = s.source == Source::External;
      const int target = charge ? s.percent + kAccuracySteps : s.percent - kAccuracySteps;
      Reach best;
      if (target >= 0 && target <= 100)
        for (int level = charge ? target : 0; level <= (charge ? 100 : target); ++level)
          if (nearest[level].time < best.time) best = nearest[level];
      out[j] = best;
      nearest[s.percent] = {s.time, false};
      after = s;
      hasAfter = true;
    }
    reached.Write(first, out.size(), out.data());
    end = first;
  }
  return reached;
}

// The plug-in's time for the next steps: its banded answer, or 10 times its learned rate.
double PluginPrediction(const ReplayRow& row, bool charge) {
  if (row.banded) return row.nextLevelsKnown ? static_cast<double>(row.nextLevels) : NAN;
  int32_t rate = charge ? row.chargeRate : row.dischargeRate;
  return rate > 0 ? static_cast<double>(kAccuracySteps) * rate : NAN;
}

EstimatorAccuracy PluginEstimator(const Spool<ReplayRow>& rows) {
  bool banded = false;
  auto reader = rows.Read();
  for (ReplayRow row; !banded && reader.Next(&row);) banded = row.banded;
  if (banded) return {"Zendrel banded (its next 10 levels)", "Zendrel banded", {}, {}};
  return {"Zendrel (10 x its learned rate)", "Zendrel", {}, {}};
}

}  // namespace

Accuracy ComputeAccuracy(const BatteryLog& log, const std::vector<const Spool<ReplayRow>*>& replays) {
  if (replays.empty() || replays.size() > kMaxPluginReplays)
    throw std::invalid_argument("ComputeAccuracy: between 1 and " + std::to_string(kMaxPluginReplays) + " replays");
  Accuracy acc;
  for (const Spool<ReplayRow>* replay : replays) acc.estimators.push_back(PluginEstimator(*replay));
  const size_t plugins = replays.size();
  acc.estimators.push_back({"Mean of the last 200 step durations", "mean of 200 steps", {}, {}});
  acc.estimators.push_back({"Linear fit over the last 15 minutes", "15-minute linear fit", {}, {}});
  const size_t count = acc.estimators.size();

  acc.usualPeriod = UsualPeriod(log.samples, log.onChange);
  const Spool<Reach> reach = StepsReached(log.samples, kHoleRows * acc.usualPeriod, log.onChange);
  auto samples = log.samples.Read();
  auto reaches = reach.Read();
  LogSample sample;  // the last sample at or before the current row
  Reach reached;
  samples.Next(&sample);
  reaches.Next(&reached);
  StepMean steps;
  FitWindow fit;
  steps.Restart(sample);
  fit.Add(sample);

  std::vector<Spool<ReplayRow>::Reader> rows;
  for (const Spool<ReplayRow>* replay : replays) rows.push_back(replay->Read());
  std::vector<ReplayRow> at(plugins);
  std::vector<bool> present(plugins);
  // The errors of each estimator in each mode, for their quantiles: [estimator * 2 + charge].
  std::vector<Spool<double>> errors(count * 2);
  while (rows[0].Next(&at[0])) {
    present[0] = true;
    for (size_t e = 1; e < plugins; ++e) present[e] = rows[e].Next(&at[e]);
    const ReplayRow& row = at[0];
    if (row.afterInformation || row.time < log.first.time) continue;
    for (const LogSample* next; (next = samples.Peek()) && next->time <= row.time;) {
      const LogSample before = sample;
      samples.Next(&sample);
      reaches.Next(&reached);
      steps.Add(before, sample);
      if (sample.source != before.source) fit.Restart();
      fit.Add(sample);
    }
    fit.Trim(row.time);
    bool charge = sample.source == Source::External;
    int target = charge ? sample.percent + kAccuracySteps : sample.percent - kAccuracySteps;
    if (target < 0 || target > 100) continue;
    if (reached.time == kNotReached || reached.time <= row.time) continue;
    if (reached.inHole) {
      ++(charge ? acc.holesCharge : acc.holesDischarge);
      continue;
    }
    AccuracyPoint point;
    point.time = row.time;
    point.charge = charge;
    point.actual = static_cast<double>(reached.time - row.time);
    point.predicted.fill(NAN);
    for (size_t e = 0; e < plugins; ++e)
      if (present[e] && at[e].time == row.time) point.predicted[e] = PluginPrediction(at[e], charge);
    point.predicted[plugins] = steps.Predict(charge);
    point.predicted[plugins + 1] = fit.Predict(row.time, charge);
    acc.points.Append(point);
    for (size_t e = 0; e < count; ++e) {
      ErrorStats& stats = charge ? acc.estimators[e].charge : acc.estimators[e].discharge;
      ++stats.moments;
      if (std::isnan(point.predicted[e])) continue;
      ++stats.estimated;
      errors[e * 2 + charge].Append(std::fabs(point.predicted[e] - point.actual) / point.actual);
    }
  }
  for (size_t e = 0; e < count; ++e) {
    for (const bool charge : {false, true}) {
      ErrorStats& stats = charge ? acc.estimators[e].charge : acc.estimators[e].discharge;
      stats.median = SpoolQuantile(errors[e * 2 + charge], 0.5);
      stats.p90 = SpoolQuantile(errors[e * 2 + charge], 0.9);
    }
  }
  return acc;
}

}  // namespace zendrel
