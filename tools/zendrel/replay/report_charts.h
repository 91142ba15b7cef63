// The report's charts: the series are built once for the whole log, in one pass over each source,
// thinned as they come to what a chart can show: for the chart of the whole log, a fixed number of
// points held in memory; for the sections of a long log (days, weeks, months or years), a spool at
// the sections' resolution that the sections read in turn.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "replay/report.h"
#include "replay/svg_chart.h"

namespace zendrel {

struct ChartWindow {
  double from = 0, to = 0;
  std::string name;  // "" for the whole log, "Mon 2025-08-04" for a day, "week from ...", "August 2025", "2025"
};

struct ChartPoint {
  double t, v;
};

// A series at two resolutions: the whole log's (in memory) and the sections' (spooled, read
// forward one section after another).
struct TwoScaleSeries {
  ChartSeries whole;
  Spool<ChartPoint> fine;
  std::optional<Spool<ChartPoint>::Reader> reader;  // made at the first section
  ChartPoint before{};  // the last point read before the current section
  bool hasBefore = false;
};

// The sections of a log of this span: none up to a day, then by day up to two weeks, by week up
// to three months, by month up to three years, by year beyond; each starts at the zone's
// midnight, the first on the log's first day.
std::vector<ChartWindow> ReportSections(double from, double to, const LocalZone& zone);

class ReportCharts {
 public:
  explicit ReportCharts(const ReportInput& in);

  // The windows go in the order of Sections(): the whole log, then each section in turn.
  std::string Level(const ChartWindow& w);
  std::string Drain(const ChartWindow& w);
  std::string Rates(const ChartWindow& w) const;
  std::string Errors(const ChartWindow& w);
  // One chart per series beside the level: the log's other columns and UPower's other histories.
  std::vector<std::string> Extras(const ChartWindow& w) const;

  // The whole log, then its sections.
  const std::vector<ChartWindow>& Sections() const { return sections_; }

 private:
  struct Buckets {
    double whole, fine;
    bool sections;
  };
  void ChartLevelAndPower(const Buckets& b);
  void ChartPluginRows(const Buckets& b);
  void ChartErrors(const Buckets& b);
  void ChartDrain(const Buckets& b);
  void ChartExtras(const Buckets& b);
  ChartLayout Frame(const ChartWindow& w, const std::string& title) const;
  std::string Span(const ChartWindow& w) const;
  // The series' points in the window, with one on either side so lines run to the edges.
  static ChartSeries Slice(TwoScaleSeries& s, const ChartWindow& w);

  const ReportInput& in_;
  double t0_, t1_;
  std::vector<ChartWindow> sections_;
  std::vector<ChartBand> external_, gaps_;
  std::vector<double> restarts_;
  std::vector<ZoneChange> zone_;  // the zone's offsets over the log
  TwoScaleSeries level_, estimate_, drain_;
  ChartSeries discharge_, charge_;
  std::vector<TwoScaleSeries> errors_;
  struct Extra {
    ChartSeries series;
    double lo, hi;
  };
  std::vector<Extra> extras_;
  double estimateMax_ = 1, dischargeMax_ = 1, chargeMax_ = 1, drainMax_ = 1;
};

}  // namespace zendrel
