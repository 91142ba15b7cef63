#include "replay/report_charts.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace zendrel {
namespace {

constexpr double kDay = 86400, kWeek = 7 * kDay;

// Keeps, of each time bucket, the first, lowest, highest and last point (in time order), and every
// break: a chart of the window the bucket was chosen for draws the same picture from far fewer points.
// The points are thinned as they come, so a long log's series are never held whole.
class Thinner {
 public:
  using Out = std::function<void(const ChartPoint&)>;
  Thinner(Out out, double bucket) : out_(std::move(out)), bucket_(bucket) {}
  ~Thinner() { Flush(); }
  Thinner(const Thinner&) = delete;
  Thinner& operator=(const Thinner&) = delete;

  void Add(double t, double v) {
    if (!(bucket_ > 0)) {
      out_({t, v});
      return;
    }
    const Point p{count_++, {t, v}};
    if (std::isnan(v)) {
      Flush();
      out_(p.at);
      return;
    }
    if (open_ && std::floor(t / bucket_) != key_) Flush();
    if (!open_) {
      open_ = true;
      key_ = std::floor(t / bucket_);
      first_ = lo_ = hi_ = last_ = p;
      return;
    }
    if (v < lo_.at.v) lo_ = p;
    if (v > hi_.at.v) hi_ = p;
    last_ = p;
  }

 private:
  struct Point {
    size_t index;
    ChartPoint at;
  };
  void Flush() {
    if (!open_) return;
    open_ = false;
    const Point picks[4] = {first_, lo_.index < hi_.index ? lo_ : hi_, lo_.index < hi_.index ? hi_ : lo_, last_};
    for (size_t k = 0; k < 4; ++k)
      if (k == 0 || picks[k].index != picks[k - 1].index) out_(picks[k].at);
  }

  Out out_;
  double bucket_;
  size_t count_ = 0;
  bool open_ = false;
  double key_ = 0;
  Point first_{}, lo_{}, hi_{}, last_{};
};

std::vector<ChartBand> BandsIn(const std::vector<ChartBand>& bands, double from, double to) {
  std::vector<ChartBand> out;
  for (const ChartBand& b : bands)
    if (b.to >= from && b.from <= to) out.push_back(b);
  return out;
}

// The q-quantile of one field of the replay's rows, taken at a rank rather than between two; 1
// when there is none.
double QuantileAtRank(const Spool<ReplayRow>& rows, int32_t ReplayRow::*field, double q) {
  if (rows.Empty()) return 1;
  return ValueAtRank(rows.Count(), static_cast<uint64_t>(q * static_cast<double>(rows.Count() - 1)),
                     [&](const std::function<void(double)>& take) {
                       auto reader = rows.Read();
                       for (ReplayRow row; reader.Next(&row);) take(row.*field);
                     });
}

// Thins a series for the whole log's chart and, when the log has sections, for theirs.
class TwoScaleThinner {
 public:
  TwoScaleThinner(TwoScaleSeries* s, double wholeBucket, double fineBucket, bool sections)
      : whole_([s](const ChartPoint& p) { s->whole.points.emplace_back(p.t, p.v); }, wholeBucket),
        fine_([s](const ChartPoint& p) { s->fine.Append(p); }, fineBucket),
        sections_(sections) {}
  void Add(double t, double v) {
    whole_.Add(t, v);
    if (sections_) fine_.Add(t, v);
  }

 private:
  Thinner whole_, fine_;
  bool sections_;
};

}  // namespace

ReportCharts::ReportCharts(const ReportInput& in) : in_(in) {
  const BatteryLog& log = *in.log;
  const ReplayResult& r = *in.replay;
  t0_ = static_cast<double>(log.first.time);
  t1_ = static_cast<double>(log.last.time);
  restarts_.assign(r.restarts.begin(), r.restarts.end());
  // Only what a chart can show is kept: two points a pixel of its width (the finest chart of a
  // long log is a section's).
  const std::vector<ChartWindow> windows = Sections();
  const bool sections = windows.size() > 1;
  const double wholeBucket = (t1_ - t0_) / (2 * ChartLayout().width);
  const double fineBucket = sections ? (windows[1].to - windows[1].from) / (2 * ChartLayout().width) : wholeBucket;

  level_.whole = {"level (log)", "#1f6feb", {}, false, false, "", ""};
  {
    // A step line: a level holds until the next row says otherwise; it breaks where the device was off.
    // The shaded bands of external power and the hatched gaps come from the same pass.
    TwoScaleThinner level(&level_, wholeBucket, fineBucket, sections);
    auto reader = log.samples.Read();
    LogSample s, before;
    for (bool any = false; reader.Next(&s); any = true) {
      const double t = static_cast<double>(s.time);
      if (any && s.offBefore) {
        gaps_.push_back({static_cast<double>(before.time), t});
        level.Add(t, NAN);
      } else if (any) {
        level.Add(t, before.percent);
        if (before.source == Source::External) external_.back().to = t;
      }
      level.Add(t, s.percent);
      if (s.source == Source::External && (external_.empty() || std::fabs(external_.back().to - t) >= 1))
        external_.push_back({t, t});
      before = s;
    }
  }
  estimate_.whole = {"estimate (right axis)", "#d1242f", {}, true, false, "7 3", ""};
  discharge_ = {"discharge rate", "#1a7f37", {}, false, false, "", ""};
  // Charging is many times faster than discharging, so its rate has its own axis.
  charge_ = {"charge rate (right axis)", "#bf8700", {}, true, false, "2 3", ""};
  {
    TwoScaleThinner estimate(&estimate_, wholeBucket, fineBucket, sections);
    Thinner discharge([this](const ChartPoint& p) { discharge_.points.emplace_back(p.t, p.v); }, wholeBucket);
    Thinner charge([this](const ChartPoint& p) { charge_.points.emplace_back(p.t, p.v); }, wholeBucket);
    int boot = -1;
    auto reader = r.rows.Read();
    for (ReplayRow row; reader.Next(&row);) {
      const double t = static_cast<double>(row.time);
      if (row.boot != boot && boot >= 0) {
        estimate.Add(t, NAN);
        discharge.Add(t, NAN);
        charge.Add(t, NAN);
      }
      boot = row.boot;
      estimate.Add(t, row.estimate / 3600.0);
      discharge.Add(t, row.dischargeRate);
      charge.Add(t, row.chargeRate);
    }
  }
  // The first estimates after a restart can be far off; they are clipped rather than let flatten the rest.
  estimateMax_ =
      NiceMax(std::max(1.0, r.rows.Empty() ? 1.0 : QuantileAtRank(r.rows, &ReplayRow::estimate, 0.98) / 3600.0));
  dischargeMax_ = NiceMax(std::max(1.0, QuantileAtRank(r.rows, &ReplayRow::dischargeRate, 0.995)));
  chargeMax_ = NiceMax(std::max(1.0, QuantileAtRank(r.rows, &ReplayRow::chargeRate, 0.995)));

  // The references in grey and violet, the plug-in's estimators in red and green, each with its own mark.
  const Accuracy& acc = *in.accuracy;
  const char* referenceColors[2] = {"#57606a", "#8250df"};
  const char* referenceMarks[2] = {"diamond", "triangle"};
  const char* pluginColors[2] = {"#d1242f", "#1a7f37"};
  const char* pluginMarks[2] = {"circle", "square"};
  const int plugins = static_cast<int>(acc.estimators.size()) - 2;
  errors_.resize(acc.estimators.size());
  for (int e = static_cast<int>(acc.estimators.size()) - 1; e >= 0; --e) {
    const bool plugin = e < plugins;
    errors_[acc.estimators.size() - 1 - e].whole = {acc.estimators[e].label,
                                                    plugin ? pluginColors[e % 2] : referenceColors[e - plugins],
                                                    {},
                                                    false,
                                                    true,
                                                    "",
                                                    plugin ? pluginMarks[e % 2] : referenceMarks[e - plugins]};
  }
  {
    std::vector<std::unique_ptr<TwoScaleThinner>> thinners;
    for (TwoScaleSeries& series : errors_)
      thinners.push_back(std::make_unique<TwoScaleThinner>(&series, wholeBucket, fineBucket, sections));
    auto reader = acc.points.Read();
    for (AccuracyPoint p; reader.Next(&p);) {
      for (size_t k = 0; k < errors_.size(); ++k) {
        const size_t e = errors_.size() - 1 - k;
        if (std::isnan(p.predicted[e])) continue;
        double v = (p.predicted[e] - p.actual) / p.actual * 100;
        thinners[k]->Add(double(p.time), std::clamp(v, -100.0, 200.0));
      }
    }
  }
  for (const ExtraSeries& x : log.extras) {
    extras_.push_back({x.what, "#0969da", {}, false, false, "", ""});
    ChartSeries* series = &extras_.back();
    Thinner extra([series](const ChartPoint& p) { series->points.emplace_back(p.t, p.v); }, wholeBucket);
    auto reader = x.points.Read();
    for (ExtraPoint p; reader.Next(&p);) extra.Add(double(p.time), p.value);
  }
}

ChartSeries ReportCharts::Slice(TwoScaleSeries& s, const ChartWindow& w) {
  ChartSeries out = s.whole;
  if (w.name.empty()) {
    // The whole log's chart: every point of the whole scale.
    return out;
  }
  out.points.clear();
  if (!s.reader) s.reader.emplace(s.fine);
  Spool<ChartPoint>::Reader& reader = *s.reader;
  for (const ChartPoint* p; (p = reader.Peek()) && p->t < w.from;) {
    reader.Next(&s.before);
    s.hasBefore = true;
  }
  if (s.hasBefore) out.points.emplace_back(s.before.t, s.before.v);
  for (const ChartPoint* p; (p = reader.Peek()) && p->t < w.to;) {
    reader.Next(&s.before);
    s.hasBefore = true;
    out.points.emplace_back(s.before.t, s.before.v);
  }
  if (const ChartPoint* p = reader.Peek()) out.points.emplace_back(p->t, p->v);
  return out;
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

std::string ReportCharts::Level(const ChartWindow& w) {
  ChartLayout c = Frame(w, "Charge level and the plug-in's estimate");
  c.leftLabel = "percent";
  c.rightLabel = "estimate (hours)";
  c.hasRight = true;
  c.rightMax = estimateMax_;
  // Pushed, not listed: a braced list would copy each slice once more.
  c.series.push_back(Slice(level_, w));
  c.series.push_back(Slice(estimate_, w));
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
  c.series.push_back(discharge_);
  c.series.push_back(charge_);
  c.description = "The rates the plug-in has learned: seconds per percent on battery (solid green, left axis) and "
                  "on external power (dotted yellow, right axis), " + Span(w) + ".";
  return RenderSvgChart(c);
}

std::string ReportCharts::Errors(const ChartWindow& w) {
  ChartLayout c = Frame(w, "Error of the time for the next 10 steps ((predicted - actual) / actual, clipped to +-200%)");
  c.leftLabel = "error %";
  c.leftMin = -100;
  c.leftMax = 200;
  c.leftTicks = 6;  // every 50 %, 0 among them
  c.zeroLine = true;
  std::string who;
  for (TwoScaleSeries& s : errors_) {
    c.series.push_back(Slice(s, w));
    who += (who.empty() ? "" : ", ") + s.whole.label + " (" + s.whole.marker + "s)";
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
    c.series.push_back(s);
    c.description = s.label + " as the log holds it beside the level (not taken for the level), " + Span(w) + ".";
    svg += "<div class=\"card scroll\">" + RenderSvgChart(c) + "</div>\n";
  }
  return svg;
}

}  // namespace zendrel
