// Time charts as inline SVG, for the self-contained replay report. Each chart carries its time
// span, zone and axes as data attributes and its plot in one group, so the report's script can
// zoom a chart into a range and read a series' values back under the pointer.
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
  std::string unit;    // after a value read under the pointer: "%", " h"
};

// The zone's offset from UTC (seconds east) in force from a time on: a chart's times are shown in
// its zone's clock, which may change within its span (summer time).
struct ZoneChange {
  double from;
  int64_t offset;
};
int64_t OffsetAt(const std::vector<ZoneChange>& changes, double t);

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
  std::vector<ZoneChange> zone;          // the zone's offsets over the span, the first from timeMin on (none: UTC)
  std::string zoneName = "UTC";
  int width = 1100, height = 300;
};

std::string RenderSvgChart(const ChartLayout& chart);
// A round upper bound for an axis that holds values up to v.
double NiceMax(double v);

// The time axis's ticks for a span, in the zone's clock: a round step of minutes, hours or days,
// or calendar months or years, so no span gets more than about ten. Labels are the hour ("14:00")
// on spans under a few days, with the date at midnight; the day, the month or the year beyond.
struct TimeTick {
  double t;            // unix time
  std::string label;
  bool dayStart;       // a midnight among hour ticks
};
std::vector<TimeTick> TimeTicks(double from, double to, const std::vector<ZoneChange>& zone);

}  // namespace zendrel
