#include "report_charts.h"

#include <algorithm>
#include <cmath>

namespace zendrel {
namespace {

constexpr double kDay = 86400, kWeek = 7 * kDay;

// The points of a series in [from, to], with one on either side so lines run to the edges.
ChartSeries Slice(const ChartSeries& s, double from, double to) {
  ChartSeries out = s;
  auto before = [](const std::pair<double, double>& p, double t) { return p.first < t; };
  auto a = std::lower_bound(s.points.begin(), s.points.end(), from, before);
  auto b = std::lower_bound(a, s.points.end(), to, before);
  if (a != s.points.begin()) --a;
  if (b != s.points.end()) ++b;
  out.points.assign(a, b);
  return out;
}

// Keeps, of each time bucket, the first, lowest, highest and last point (in time order), and every
// break: a chart of the window the bucket was chosen for draws the same picture from far fewer points.
ChartSeries Thin(ChartSeries s, double bucket) {
  if (!(bucket > 0)) return s;
  std::vector<std::pair<double, double>> kept;
  size_t from = 0;
  auto flush = [&](size_t to) {  // the points [from, to) of one bucket
    if (from >= to) return;
    size_t lo = from, hi = from;
    for (size_t i = from; i < to; ++i) {
      if (s.points[i].second < s.points[lo].second) lo = i;
      if (s.points[i].second > s.points[hi].second) hi = i;
    }
    size_t picks[4] = {from, std::min(lo, hi), std::max(lo, hi), to - 1};
    for (size_t k = 0; k < 4; ++k)
      if (k == 0 || picks[k] != picks[k - 1]) kept.push_back(s.points[picks[k]]);
  };
  for (size_t i = 0; i < s.points.size(); ++i) {
    if (std::isnan(s.points[i].second)) {
      flush(i);
      kept.push_back(s.points[i]);
      from = i + 1;
    } else if (std::floor(s.points[i].first / bucket) != std::floor(s.points[from].first / bucket)) {
      flush(i);
      from = i;
    }
  }
  flush(s.points.size());
  s.points = std::move(kept);
  return s;
}

std::vector<ChartBand> BandsIn(const std::vector<ChartBand>& bands, double from, double to) {
  std::vector<ChartBand> out;
  for (const ChartBand& b : bands)
    if (b.to >= from && b.from <= to) out.push_back(b);
  return out;
}

double Quantile98(std::vector<double> v, double q) {
  if (v.empty()) return 1;
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))];
}

}  // namespace

ReportCharts::ReportCharts(const ReportInput& in) : in_(in) {
  const BatteryLog& log = *in.log;
  const ReplayResult& r = *in.replay;
  t0_ = static_cast<double>(log.samples.front().time);
  t1_ = static_cast<double>(log.samples.back().time);
  for (size_t i = 0; i < log.samples.size(); ++i) {
    const double from = static_cast<double>(log.samples[i].time);
    if (i + 1 < log.samples.size() && log.samples[i + 1].offBefore)
      gaps_.push_back({from, static_cast<double>(log.samples[i + 1].time)});
    if (log.samples[i].source != Source::External) continue;
    const double to = i + 1 < log.samples.size() && !log.samples[i + 1].offBefore
                          ? static_cast<double>(log.samples[i + 1].time)
                          : from;
    if (!external_.empty() && std::fabs(external_.back().to - from) < 1) external_.back().to = to;
    else external_.push_back({from, to});
  }
  restarts_.assign(r.restarts.begin(), r.restarts.end());

  level_ = {"level (log)", "#1f6feb", {}, false, false, "", ""};
  // A step line: a level holds until the next row says otherwise; it breaks where the device was off.
  for (size_t i = 0; i < log.samples.size(); ++i) {
    const LogSample& s = log.samples[i];
    if (i > 0 && s.offBefore) level_.points.emplace_back(double(s.time), NAN);
    else if (i > 0) level_.points.emplace_back(double(s.time), log.samples[i - 1].percent);
    level_.points.emplace_back(double(s.time), s.percent);
  }
  estimate_ = {"estimate (right axis)", "#d1242f", {}, true, false, "7 3", ""};
  discharge_ = {"discharge rate", "#1a7f37", {}, false, false, "", ""};
  // Charging is many times faster than discharging, so its rate has its own axis.
  charge_ = {"charge rate (right axis)", "#bf8700", {}, true, false, "2 3", ""};
  std::vector<double> hours, dischargeRates, chargeRates;
  int boot = -1;
  for (const ReplayRow& row : r.rows) {
    const double t = static_cast<double>(row.time);
    if (row.boot != boot && boot >= 0)
      for (ChartSeries* s : {&estimate_, &discharge_, &charge_}) s->points.emplace_back(t, NAN);
    boot = row.boot;
    estimate_.points.emplace_back(t, row.estimate / 3600.0);
    discharge_.points.emplace_back(t, row.dischargeRate);
    charge_.points.emplace_back(t, row.chargeRate);
    hours.push_back(row.estimate / 3600.0);
    dischargeRates.push_back(row.dischargeRate);
    chargeRates.push_back(row.chargeRate);
  }
  // The first estimates after a restart can be far off; they are clipped rather than let flatten the rest.
  estimateMax_ = NiceMax(std::max(1.0, Quantile98(hours, 0.98)));
  dischargeMax_ = NiceMax(std::max(1.0, Quantile98(dischargeRates, 0.995)));
  chargeMax_ = NiceMax(std::max(1.0, Quantile98(chargeRates, 0.995)));

  // The references in grey and violet, the plug-in's estimators in red and green, each with its own mark.
  const Accuracy& acc = *in.accuracy;
  const char* referenceColors[2] = {"#57606a", "#8250df"};
  const char* referenceMarks[2] = {"diamond", "triangle"};
  const char* pluginColors[2] = {"#d1242f", "#1a7f37"};
  const char* pluginMarks[2] = {"circle", "square"};
  const int plugins = static_cast<int>(acc.estimators.size()) - 2;
  for (int e = static_cast<int>(acc.estimators.size()) - 1; e >= 0; --e) {
    const bool plugin = e < plugins;
    ChartSeries s{acc.estimators[e].label, plugin ? pluginColors[e % 2] : referenceColors[e - plugins], {}, false, true,
                  "", plugin ? pluginMarks[e % 2] : referenceMarks[e - plugins]};
    for (const AccuracyPoint& p : acc.points) {
      if (std::isnan(p.predicted[e])) continue;
      double v = (p.predicted[e] - p.actual) / p.actual * 100;
      s.points.emplace_back(double(p.time), std::clamp(v, -100.0, 200.0));
    }
    errors_.push_back(s);
  }
  for (const ExtraSeries& x : log.extras) {
    ChartSeries s{x.what, "#0969da", {}, false, false, "", ""};
    for (const auto& p : x.points) s.points.emplace_back(double(p.first), p.second);
    extras_.push_back(s);
  }
  // Only what the finest chart can show is kept: two points a pixel of its width.
  const std::vector<ChartWindow> windows = Sections();
  const ChartWindow& finest = windows.size() > 1 ? windows[1] : windows[0];
  const double bucket = (finest.to - finest.from) / (2 * ChartLayout().width);
  for (ChartSeries* s : {&level_, &estimate_, &discharge_, &charge_}) *s = Thin(std::move(*s), bucket);
  for (std::vector<ChartSeries>* group : {&errors_, &extras_})
    for (ChartSeries& s : *group) s = Thin(std::move(s), bucket);
}

std::vector<ChartWindow> ReportCharts::Sections() const {
  std::vector<ChartWindow> windows = {{t0_, t1_, ""}};
  const double span = t1_ - t0_;
  if (span <= kWeek) return windows;
  const double unit = span <= 31 * kDay ? kDay : kWeek;
  // Days start at the zone's midnight.
  const double offset = static_cast<double>(in_.log->zone.OffsetAt(static_cast<int64_t>(t0_)));
  for (double from = std::floor((t0_ + offset) / kDay) * kDay - offset; from < t1_; from += unit) {
    const double to = from + unit;
    std::string name = FormatTimeIn(static_cast<int64_t>(std::max(from, t0_)), in_.log->zone).substr(0, 10);
    if (unit == kWeek) name = "week from " + name;
    windows.push_back({from, to, name});
  }
  return windows;
}

std::string ReportCharts::Span(const ChartWindow& w) const {
  const LocalZone& zone = in_.log->zone;
  return FormatTimeIn(static_cast<int64_t>(std::max(w.from, t0_)), zone) + " to " +
         FormatTimeIn(static_cast<int64_t>(std::min(w.to, t1_)), zone) + " " + zone.Name();
}

ChartLayout ReportCharts::Frame(const ChartWindow& w, const std::string& title) const {
  ChartLayout c;
  c.title = w.name.empty() ? title : title + ", " + w.name;
  c.timeMin = w.from;
  c.timeMax = w.to;
  c.bands = BandsIn(external_, w.from, w.to);
  c.bandLabel = "external power";
  c.gaps = BandsIn(gaps_, w.from, w.to);
  c.gapLabel = "device off";
  for (double m : restarts_)
    if (m >= w.from && m <= w.to) c.markers.push_back(m);
  c.markerLabel = "restart";
  c.zoneOffset = in_.log->zone.OffsetAt(static_cast<int64_t>(w.from));
  c.zoneName = in_.log->zone.Name();
  return c;
}

std::string ReportCharts::Level(const ChartWindow& w) const {
  ChartLayout c = Frame(w, "Charge level and the plug-in's estimate");
  c.leftLabel = "percent";
  c.rightLabel = "estimate (hours)";
  c.hasRight = true;
  c.rightMax = estimateMax_;
  c.series = {Slice(level_, w.from, w.to), Slice(estimate_, w.from, w.to)};
  c.description = "The level the log gives, in percent (solid blue step line, left axis), and the time left the "
                  "plug-in estimates, in hours (dashed red line, right axis), " + Span(w) +
                  ". External power is shaded yellow, the device switched off is hatched grey, restarts are "
                  "dashed violet lines.";
  return RenderSvgChart(c);
}

std::string ReportCharts::Rates(const ChartWindow& w) const {
  ChartLayout c = Frame(w, "Learned rates (seconds per percent)");
  c.leftLabel = "discharge, s / %";
  c.rightLabel = "charge, s / %";
  c.hasRight = true;
  c.leftMax = dischargeMax_;
  c.rightMax = chargeMax_;
  c.series = {Slice(discharge_, w.from, w.to), Slice(charge_, w.from, w.to)};
  c.description = "The rates the plug-in has learned: seconds per percent on battery (solid green, left axis) and "
                  "on external power (dotted yellow, right axis), " + Span(w) + ".";
  return RenderSvgChart(c);
}

std::string ReportCharts::Errors(const ChartWindow& w) const {
  ChartLayout c = Frame(w, "Error of the time for the next 10 steps ((predicted - actual) / actual, clipped to +-200%)");
  c.leftLabel = "error %";
  c.leftMin = -100;
  c.leftMax = 200;
  c.leftTicks = 6;  // every 50 %, 0 among them
  c.zeroLine = true;
  std::string who;
  for (const ChartSeries& s : errors_) {
    c.series.push_back(Slice(s, w.from, w.to));
    who += (who.empty() ? "" : ", ") + s.label + " (" + s.marker + "s)";
  }
  c.description = "At each moment, the relative error of the time each estimator gives for the next 10 steps of "
                  "the level against the time they took, in percent, with a line at 0: " + who + "; " + Span(w) + ".";
  return RenderSvgChart(c);
}

std::string ReportCharts::Extras(const ChartWindow& w) const {
  std::string svg;
  for (const ChartSeries& s : extras_) {
    ChartLayout c = Frame(w, s.label);
    double top = 0;
    for (const auto& p : s.points) top = std::max(top, p.second);
    c.leftMax = NiceMax(std::max(1.0, top));
    c.leftLabel = s.label.substr(s.label.find('(') + 1, s.label.size() - s.label.find('(') - 2);
    c.series = {Slice(s, w.from, w.to)};
    c.description = s.label + " as the log holds it beside the level (not taken for the level), " + Span(w) + ".";
    svg += "<div class=\"card scroll\">" + RenderSvgChart(c) + "</div>\n";
  }
  return svg;
}

}  // namespace zendrel
