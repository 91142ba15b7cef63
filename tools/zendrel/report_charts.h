// The report's charts: the series are built once for the whole log, and each chart draws the part
// of them in its window (the whole log, or one day or week of a long one).
#pragma once

#include <string>
#include <vector>

#include "report.h"
#include "svg_chart.h"

namespace zendrel {

struct ChartWindow {
  double from = 0, to = 0;
  std::string name;  // "" for the whole log, "Aug 04 2025" for a day
};

class ReportCharts {
 public:
  explicit ReportCharts(const ReportInput& in);

  std::string Level(const ChartWindow& w) const;
  std::string Rates(const ChartWindow& w) const;
  std::string Errors(const ChartWindow& w) const;
  // One chart per series beside the level (UPower's rate and time histories).
  std::string Extras(const ChartWindow& w) const;
  size_t ExtraCount() const { return extras_.size(); }

  // The whole log, then, for a log longer than a week, each day (up to a month) or each week.
  std::vector<ChartWindow> Sections() const;

 private:
  ChartLayout Frame(const ChartWindow& w, const std::string& title) const;
  std::string Span(const ChartWindow& w) const;

  const ReportInput& in_;
  double t0_, t1_;
  std::vector<ChartBand> external_, gaps_;
  std::vector<double> restarts_;
  ChartSeries level_, estimate_, discharge_, charge_;
  std::vector<ChartSeries> errors_, extras_;
  double estimateMax_ = 1, dischargeMax_ = 1, chargeMax_ = 1;
};

}  // namespace zendrel
