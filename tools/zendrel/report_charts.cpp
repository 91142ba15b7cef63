#include "report_charts.h"

#include <algorithm>
#include <cmath>

namespace zendrel {
namespace {

constexpr double kDay = 86400, kWeek = 7 * kDay;

// The points of a series in [from, to], with one on either side so lines run to the edges.
ChartSeries Slice(const ChartSeries& s, double from, double to) {
  auto before = [](const std::pair<double, double>& p, double t) { return p.first < t; };
  auto a = std::lower_bound(s.points.begin(), s.points.end(), from, before);
  auto b = std::lower_bound(a, s.points.end(), to, before);
  if (a != s.points.begin()) --a;
  if (b != s.points.end()) ++b;
  return {s.label, s.color, {a, b}, s.rightAxis, s.dots, s.dash, s.marker};
}

// Keeps, of each time bucket, the first, lowest, highest and last point (in time order), and every
// break: a chart of the window the bucket was chosen for draws the same picture from far fewer points.
// The points are thinned as they come, so a long log's series are never held whole.
class Thinner {
 public:
  Thinner(ChartSeries* s, double bucket) : s_(s), bucket_(bucket) {}
  ~Thinner() {
    Flush();
    s_->points.shrink_to_fit();  // the series stay until the page is written
  }
  Thinner(const Thinner&) = delete;
  Thinner& operator=(const Thinner&) = delete;

  void Add(double t, double v) {
    if (!(bucket_ > 0)) {
      s_->points.emplace_back(t, v);
      return;
    }
    const Point p{count_++, {t, v}};
    if (std::isnan(v)) {
      Flush();
      s_->points.push_back(p.at);
      return;
    }
    if (open_ && std::floor(t / bucket_) != key_) Flush();
    if (!open_) {
      open_ = true;
      key_ = std::floor(t / bucket_);
      first_ = lo_ = hi_ = last_ = p;
      return;
    }
    if (v < lo_.at.second) lo_ = p;
    if (v > hi_.at.second) hi_ = p;
    last_ = p;
  }

 private:
  struct Point {
    size_t index;
    std::pair<double, double> at;
  };
  void Flush() {
    if (!open_) return;
    open_ = false;
    const Point picks[4] = {first_, lo_.index < hi_.index ? lo_ : hi_, lo_.index < hi_.index ? hi_ : lo_, last_};
    for (size_t k = 0; k < 4; ++k)
      if (k == 0 || picks[k].index != picks[k - 1].index) s_->points.push_back(picks[k].at);
  }

  ChartSeries* s_;
  double bucket_;
  size_t count_ = 0;
  bool open_ = false;
  double key_ = 0;
  // Meaningful only while open_ is true.
  Point first_{}, lo_{}, hi_{}, last_{};
};

// Keeps bands that overlap or touch the window and returns them at full length, so a band may
// reach beyond the window's edges.
std::vector<ChartBand> BandsIn(const std::vector<ChartBand>& bands, double from, double to) {
  std::vector<ChartBand> out;
  for (const ChartBand& b : bands)
    if (b.to >= from && b.from <= to) out.push_back(b);
  return out;
}

// The q-quantile of whole values, taken at a rank rather than between two; 1 when there is none.
double QuantileAtRank(std::vector<int32_t> v, double q) {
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
  // Only what the finest chart can show is kept: two points a pixel of its width.
  const std::vector<ChartWindow> windows = Sections();
  const ChartWindow& finest = windows.size() > 1 ? windows[1] : windows[0];
  const double bucket = (finest.to - finest.from) / (2 * ChartLayout().width);

  level_ = {"level (log)", "#1f6feb", {}, false, false, "", ""};
  {
    // A step line: a level holds until the next row says otherwise; it breaks where the device was off.
    Thinner level(&level_, bucket);
    for (size_t i = 0; i < log.samples.size(); ++i) {
      const LogSample& s = log.samples[i];
      if (i > 0 && s.offBefore) level.Add(double(s.time), NAN);
      else if (i > 0) level.Add(double(s.time), log.samples[i - 1].percent);
      level.Add(double(s.time), s.percent);
    }
  }
  estimate_ = {"estimate (right axis)", "#d1242f", {}, true, false, "7 3", ""};
  discharge_ = {"discharge rate", "#1a7f37", {}, false, false, "", ""};
  // Charging is many times faster than discharging, so its rate has its own axis.
  charge_ = {"charge rate (right axis)", "#bf8700", {}, true, false, "2 3", ""};
  std::vector<int32_t> estimates, dischargeRates, chargeRates;
  estimates.reserve(r.rows.size());
  dischargeRates.reserve(r.rows.size());
  chargeRates.reserve(r.rows.size());
  {
    Thinner estimate(&estimate_, bucket), discharge(&discharge_, bucket), charge(&charge_, bucket);
    int boot = -1;
    for (const ReplayRow& row : r.rows) {
      const double t = static_cast<double>(row.time);
      if (row.boot != boot && boot >= 0)
        for (Thinner* s : {&estimate, &discharge, &charge}) s->Add(t, NAN);
      boot = row.boot;
      estimate.Add(t, row.estimate / 3600.0);
      discharge.Add(t, row.dischargeRate);
      charge.Add(t, row.chargeRate);
      estimates.push_back(row.estimate);
      dischargeRates.push_back(row.dischargeRate);
      chargeRates.push_back(row.chargeRate);
    }
  }
  // The first estimates after a restart can be far off; they are clipped rather than let flatten the rest.
  estimateMax_ = NiceMax(std::max(1.0, estimates.empty() ? 1.0 : QuantileAtRank(std::move(estimates), 0.98) / 3600.0));
  dischargeMax_ = NiceMax(std::max(1.0, QuantileAtRank(std::move(dischargeRates), 0.995)));
  chargeMax_ = NiceMax(std::max(1.0, QuantileAtRank(std::move(chargeRates), 0.995)));

  // The references in grey and violet, the plug-in's estimators in red and green, each with its own mark.
  const Accuracy& acc = *in.accuracy;
  const char* referenceColors[2] = {"#57606a", "#8250df"};
  const char* referenceMarks[2] = {"diamond", "triangle"};
  const char* pluginColors[2] = {"#d1242f", "#1a7f37"};
  const char* pluginMarks[2] = {"circle", "square"};
  const int plugins = static_cast<int>(acc.estimators.size()) - 2;
  for (int e = static_cast<int>(acc.estimators.size()) - 1; e >= 0; --e) {
    const bool plugin = e < plugins;
    errors_.push_back({acc.estimators[e].label, plugin ? pluginColors[e % 2] : referenceColors[e - plugins], {},
                       false, true, "", plugin ? pluginMarks[e % 2] : referenceMarks[e - plugins]});
    Thinner errors(&errors_.back(), bucket);
    for (const AccuracyPoint& p : acc.points) {
      if (std::isnan(p.predicted[e])) continue;
      double v = (p.predicted[e] - p.actual) / p.actual * 100;
      errors.Add(double(p.time), std::clamp(v, -100.0, 200.0));
    }
  }
  for (const ExtraSeries& x : log.extras) {
    extras_.push_back({x.what, "#0969da", {}, false, false, "", ""});
    Thinner extra(&extras_.back(), bucket);
    for (const auto& p : x.points) extra.Add(double(p.first), p.second);
  }
}

std::vector<ChartWindow> ReportCharts::Sections() const {
  std::vector<ChartWindow> windows = {{t0_, t1_, ""}};
  const double span = t1_ - t0_;
  // Up to a week the whole log's chart is the only one. Above that, a span of at most 31 days is
  // cut into days and a longer one into weeks.
  if (span <= kWeek) return windows;
  const double unit = span <= 31 * kDay ? kDay : kWeek;
  // Days start at the zone's midnight.
  const double offset = static_cast<double>(in_.log->zone.OffsetAt(static_cast<int64_t>(t0_)));
  // Shifts to local time, rounds down to a day and shifts back: a start of 100000 with an offset
  // of 3600 gives 86400 - 3600 = 82800. The first window can therefore begin before the log does,
  // and the last can end after it.
  for (double from = std::floor((t0_ + offset) / kDay) * kDay - offset; from < t1_; from += unit) {
    const double to = from + unit;
    std::string name = FormatTimeIn(static_cast<int64_t>(std::max(from, t0_)), in_.log->zone).substr(0, 10);
    if (unit == kWeek) name = "week from " + name;
    windows.push_back({from, to, name});
  }
  return windows;
}

// Cuts the window to the log's own range, so the description does not name times before the first
// sample or after the last.
std::string ReportCharts::Span(const ChartWindow& w) const {
  const LocalZone& zone = in_.log->zone;
  return FormatTimeIn(static_cast<int64_t>(std::max(w.from, t0_)), zone) + " to " +
         FormatTimeIn(static_cast<int64_t>(std::min(w.to, t1_)), zone) + " " + zone.Name();
}

// Sets up what the charts have in common: title, time range, shading, gaps, restart markers and
// zone. The callers add their axes and series.
ChartLayout ReportCharts::Frame(const ChartWindow& w, const std::string& title) const {
  ChartLayout c;
  c.title = w.name.empty() ? title : title + ", " + w.name;
  c.timeMin = w.from;
  c.timeMax = w.to;
  c.bands = BandsIn(external_, w.from, w.to);
  c.bandLabel = "external power";
  c.gaps = BandsIn(gaps_, w.from, w.to);
  c.gapLabel = "device off";
  // Both ends count, so a restart exactly on a boundary is marked in both neighbouring sections.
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
  // Pushed, not listed: a braced list would copy each slice once more.
  c.series.push_back(Slice(level_, w.from, w.to));
  c.series.push_back(Slice(estimate_, w.from, w.to));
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
  c.series.push_back(Slice(discharge_, w.from, w.to));
  c.series.push_back(Slice(charge_, w.from, w.to));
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
    c.series.push_back(Slice(s, w.from, w.to));
    c.description = s.label + " as the log holds it beside the level (not taken for the level), " + Span(w) + ".";
    svg += "<div class=\"card scroll\">" + RenderSvgChart(c) + "</div>\n";
  }
  return svg;
}

}  // namespace zendrel
