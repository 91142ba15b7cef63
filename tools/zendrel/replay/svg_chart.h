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
  std::string dash;    // an SVG stroke-dasharray, so series differ by more than their hue
  std::string marker;  // of dots: circle (the default), square, diamond or triangle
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
  std::vector<ChartBand> gaps;           // hatched: the device switched off
  std::string gapLabel;
  bool zeroLine = false;                 // a line at 0 on the left axis
  int leftTicks = 5;                     // divisions of the left axis
  std::string description;               // what the chart shows, for its <desc>
  double timeMin = 0, timeMax = 1;
  int64_t zoneOffset = 0;                // seconds east of UTC of the zone the times are shown in
  std::string zoneName = "UTC";
  int width = 1100, height = 300;
};

std::string RenderSvgChart(const ChartLayout& chart);
// A round upper bound for an axis that holds values up to v.
double NiceMax(double v);
std::string HtmlEscape(const std::string& text);

}  // namespace zendrel
