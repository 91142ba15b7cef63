// Time charts as inline SVG, for the self-contained replay report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zendrel {

struct ChartSeries {
  std::string label;
  std::string color;
  std::vector<std::pair<double, double>> points;  // (unix time, value); a NaN value breaks the line
  bool rightAxis = false;
  bool dots = false;
};

struct ChartBand {
  double from = 0, to = 0;  // unix times
};

struct ChartLayout {
  std::string title;
  std::string leftLabel, rightLabel;
  double leftMin = 0, leftMax = 100, rightMin = 0, rightMax = 1;
  bool hasRight = false;
  std::vector<ChartSeries> series;
  std::vector<ChartBand> bands;          // shaded: external power
  std::string bandLabel;
  std::vector<double> markers;           // vertical lines: restarts
  std::string markerLabel;
  double timeMin = 0, timeMax = 1;
  int width = 1100, height = 300;
};

std::string RenderSvgChart(const ChartLayout& chart);
// A round upper bound for an axis that holds values up to v.
double NiceMax(double v);
std::string HtmlEscape(const std::string& text);

}  // namespace zendrel
