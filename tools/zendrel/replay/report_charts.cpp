#include "replay/report_charts.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <ctime>
#include <memory>

#include "replay/battery_use.h"

namespace zendrel {
namespace {

constexpr double kDay = 86400;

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

// A round axis about [lo, hi]: about five steps of a round size.
void NiceRange(double lo, double hi, ChartLayout* c) {
  if (!(hi > lo)) {
    lo -= 1;
    hi += 1;
  }
  const double step = NiceMax((hi - lo) / 5);
  c->leftMin = std::floor(lo / step) * step;
  c->leftMax = std::ceil(hi / step) * step;
  c->leftTicks = static_cast<int>(std::lround((c->leftMax - c->leftMin) / step));
}

std::string DayName(int64_t localMidnight, const char* format) {
  const std::time_t tt = static_cast<std::time_t>(localMidnight);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char b[48];
  std::strftime(b, sizeof b, format, &tm);
  return b;
}

// The local midnight that starts the next section after the one starting at localStart.
int64_t NextSectionStart(int64_t localStart, int unitDays, bool months, bool years) {
  if (!months && !years) return localStart + unitDays * static_cast<int64_t>(kDay);
  const std::time_t tt = static_cast<std::time_t>(localStart);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  if (years) tm.tm_year += 1, tm.tm_mon = 0;
  else tm.tm_mon += 1;
  tm.tm_mday = 1;
  return static_cast<int64_t>(timegm(&tm));
}

// Where the zone's offset changes over [from, to], to the second: clocks change at most a few
// times a year, never twice within six hours.
std::vector<ZoneChange> ZoneChanges(const LocalZone& zone, double from, double to) {
  std::vector<ZoneChange> changes;
  const int64_t end = static_cast<int64_t>(to) + 6 * 3600;
  int64_t t = static_cast<int64_t>(from) - 6 * 3600, offset = zone.OffsetAt(t);
  for (int64_t next = t + 6 * 3600; t < end; t = next, next += 6 * 3600) {
    const int64_t after = zone.OffsetAt(next);
    if (after == offset) continue;
    int64_t lo = t, hi = next;  // the offset changes in (lo, hi]
    while (hi - lo > 1) {
      const int64_t mid = lo + (hi - lo) / 2;
      (zone.OffsetAt(mid) == offset ? lo : hi) = mid;
    }
    changes.push_back({static_cast<double>(hi), after});
    offset = after;
  }
  return changes;
}

}  // namespace

std::vector<ChartWindow> ReportSections(double from, double to, const LocalZone& zone) {
  std::vector<ChartWindow> windows = {{from, to, ""}};
  const double span = to - from;
  if (span <= kDay) return windows;
  const bool days = span <= 14 * kDay, weeks = !days && span <= 92 * kDay;
  const bool months = !days && !weeks && span <= 3 * 366 * kDay, years = !days && !weeks && !months;
  int64_t local = LocalDayStart(static_cast<int64_t>(std::floor(from)), zone);
  if (months || years) {
    std::time_t tt = static_cast<std::time_t>(local);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    tm.tm_mday = 1;
    if (years) tm.tm_mon = 0;
    local = static_cast<int64_t>(timegm(&tm));
  }
  for (double start = static_cast<double>(zone.ToUtc(local)); start < to;) {
    const int64_t nextLocal = NextSectionStart(local, weeks ? 7 : 1, months, years);
    const double next = static_cast<double>(zone.ToUtc(nextLocal));
    std::string name = days    ? DayName(local, "%a %Y-%m-%d")
                       : weeks ? "week from " + DayName(local, "%a %Y-%m-%d")
                       : months ? DayName(local, "%B %Y")
                                : DayName(local, "%Y");
    windows.push_back({start, next, name});
    local = nextLocal;
    start = next;
  }
  return windows;
}

ReportCharts::ReportCharts(const ReportInput& in) : in_(in) {
  const BatteryLog& log = *in.log;
  t0_ = static_cast<double>(log.first.time);
  t1_ = static_cast<double>(log.last.time);
  restarts_.assign(in.replay->restarts.begin(), in.replay->restarts.end());
  sections_ = ReportSections(t0_, t1_, log.zone);
  zone_ = ZoneChanges(log.zone, t0_, t1_);
  // Only what a chart can show is kept: two points a pixel of its width (the finest chart of a
  // long log is a section's, the longest section sets its scale).
  Buckets b;
  b.sections = sections_.size() > 1;
  b.whole = (t1_ - t0_) / (2 * ChartLayout().width);
  double longest = 0;
  for (size_t i = 1; i < sections_.size(); ++i) longest = std::max(longest, sections_[i].to - sections_[i].from);
  b.fine = b.sections ? longest / (2 * ChartLayout().width) : b.whole;
  ChartLevelAndPower(b);
  ChartPluginRows(b);
  ChartErrors(b);
  ChartDrain(b);
  ChartExtras(b);
}

// A step line: a level holds until the next row says otherwise; it breaks where the device was
// off. The shaded bands of external power and the hatched gaps come from the same pass.
void ReportCharts::ChartLevelAndPower(const Buckets& b) {
  level_.whole = {"level (log)", "#1f6feb", {}, false, false, "", "", "%"};
  TwoScaleThinner level(&level_, b.whole, b.fine, b.sections);
  auto reader = in_.log->samples.Read();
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

// The plug-in's estimate and its learned rates, each broken at a restart. The first estimates
// after a restart can be far off; the axes are clipped rather than let them flatten the rest.
void ReportCharts::ChartPluginRows(const Buckets& b) {
  const ReplayResult& r = *in_.replay;
  estimate_.whole = {"estimate (right axis)", "#d1242f", {}, true, false, "7 3", "", " h"};
  discharge_ = {"discharge rate", "#1a7f37", {}, false, false, "", "", " s/%"};
  // Charging is many times faster than discharging, so its rate has its own axis.
  charge_ = {"charge rate (right axis)", "#bf8700", {}, true, false, "2 3", "", " s/%"};
  {
    TwoScaleThinner estimate(&estimate_, b.whole, b.fine, b.sections);
    Thinner discharge([this](const ChartPoint& p) { discharge_.points.emplace_back(p.t, p.v); }, b.whole);
    Thinner charge([this](const ChartPoint& p) { charge_.points.emplace_back(p.t, p.v); }, b.whole);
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
  estimateMax_ =
      NiceMax(std::max(1.0, r.rows.Empty() ? 1.0 : QuantileAtRank(r.rows, &ReplayRow::estimate, 0.98) / 3600.0));
  dischargeMax_ = NiceMax(std::max(1.0, QuantileAtRank(r.rows, &ReplayRow::dischargeRate, 0.995)));
  chargeMax_ = NiceMax(std::max(1.0, QuantileAtRank(r.rows, &ReplayRow::chargeRate, 0.995)));
}

// The references in grey and violet, the plug-in's estimators in red and green, each with its own mark.
void ReportCharts::ChartErrors(const Buckets& b) {
  const Accuracy& acc = *in_.accuracy;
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
                                                    plugin ? pluginMarks[e % 2] : referenceMarks[e - plugins],
                                                    "%"};
  }
  std::vector<std::unique_ptr<TwoScaleThinner>> thinners;
  for (TwoScaleSeries& series : errors_)
    thinners.push_back(std::make_unique<TwoScaleThinner>(&series, b.whole, b.fine, b.sections));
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

// Binned, not thinned: a rate is the level lost over the time on battery, which a bin of an hour
// or more smooths from whole percent steps into a reading.
void ReportCharts::ChartDrain(const Buckets& b) {
  drain_.whole = {"drain on battery", "#cf222e", {}, false, false, "", "", " %/h"};
  std::vector<double> rates;
  DrainRate whole(static_cast<int64_t>(std::max(3600.0, 2 * b.whole)), [&](double t, double v) {
    drain_.whole.points.emplace_back(t, v);
    if (!std::isnan(v)) rates.push_back(v);
  });
  DrainRate fine(static_cast<int64_t>(std::max(3600.0, 2 * b.fine)), [this](double t, double v) { drain_.fine.Append({t, v}); });
  ForEachStretch(*in_.log, [&](const LogSample& a, const LogSample& s) {
    if (a.source == Source::External) return;
    const double lost = std::max(0, a.percent - s.percent);
    whole.Add(a.time, s.time, lost);
    if (b.sections) fine.Add(a.time, s.time, lost);
  });
  whole.Finish();
  fine.Finish();
  // A bin with little time on battery can read far above the rest: the axis is clipped above most.
  if (!rates.empty()) {
    auto at = rates.begin() + static_cast<std::ptrdiff_t>(0.98 * static_cast<double>(rates.size() - 1));
    std::nth_element(rates.begin(), at, rates.end());
    drainMax_ = *at;
  }
  drainMax_ = NiceMax(std::max(1.0, drainMax_ * 1.1));
}

void ReportCharts::ChartExtras(const Buckets& b) {
  for (const ExtraSeries& x : in_.log->extras) {
    extras_.push_back({{x.what, "#0969da", {}, false, false, "", "", " " + x.unit}, INFINITY, -INFINITY});
    Extra* extra = &extras_.back();
    Thinner thin([extra](const ChartPoint& p) { extra->series.points.emplace_back(p.t, p.v); }, b.whole);
    auto reader = x.points.Read();
    for (ExtraPoint p; reader.Next(&p);) {
      thin.Add(double(p.time), p.value);
      extra->lo = std::min(extra->lo, p.value);
      extra->hi = std::max(extra->hi, p.value);
    }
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
  c.zone.push_back({w.from, in_.log->zone.OffsetAt(static_cast<int64_t>(w.from))});
  for (const ZoneChange& z : zone_)
    if (z.from > w.from && z.from <= w.to) c.zone.push_back(z);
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

std::string ReportCharts::Drain(const ChartWindow& w) {
  ChartLayout c = Frame(w, "Drain on battery (percent per hour)");
  c.leftLabel = "% / hour";
  c.leftMax = drainMax_;
  c.height = 220;
  c.markers.clear();
  c.series.push_back(Slice(drain_, w));
  c.description = "The percent lost per hour on battery, over bins of an hour or more (solid red line), " + Span(w) +
                  "; the line breaks where the device was on external power or off.";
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

std::vector<std::string> ReportCharts::Extras(const ChartWindow& w) const {
  std::vector<std::string> charts;
  for (const Extra& x : extras_) {
    std::string title = x.series.label;
    title[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[0])));
    ChartLayout c = Frame(w, title);
    c.height = 220;
    NiceRange(x.lo, x.hi, &c);
    c.leftLabel = x.series.unit.substr(1);
    c.series.push_back(x.series);
    c.description = x.series.label + " as the log holds it beside the level (not taken for the level), " + Span(w) + ".";
    charts.push_back(RenderSvgChart(c));
  }
  return charts;
}

}  // namespace zendrel
