#include "replay/svg_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "common/html_escape.h"

namespace zendrel {

double NiceMax(double v) {
  if (!(v > 0)) return 1;
  double magnitude = std::pow(10.0, std::floor(std::log10(v)));
  for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
    if (v <= m * magnitude) return m * magnitude;
  return 10 * magnitude;
}

namespace {

constexpr double kDay = 86400;

std::string Num(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.1f", v);
  return b;
}

std::string AxisValue(double v) {
  char b[32];
  if (std::fabs(v) >= 100 || v == std::floor(v)) std::snprintf(b, sizeof b, "%.0f", v);
  else if (std::fabs(v * 10 - std::round(v * 10)) < 1e-9) std::snprintf(b, sizeof b, "%.1f", v);
  else std::snprintf(b, sizeof b, "%.2f", v);
  return b;
}

std::tm CivilOf(double local) {
  std::time_t tt = static_cast<std::time_t>(std::floor(local));
  std::tm tm{};
  gmtime_r(&tt, &tm);
  return tm;
}

std::string Strftime(const char* format, const std::tm& tm) {
  char b[32];
  std::strftime(b, sizeof b, format, &tm);
  return b;
}

// The local seconds of the first day of a month counted from year 0 (month 0 is January of year 0).
double MonthStart(long month) {
  std::tm tm{};
  tm.tm_year = static_cast<int>(month / 12) - 1900;
  tm.tm_mon = static_cast<int>(month % 12);
  tm.tm_mday = 1;
  return static_cast<double>(timegm(&tm));
}

// The UTC instant of a reading of the zone's clock; off is the offset at the span's start, from
// which the offset in force there is found.
double UtcOf(double local, int64_t off, const std::vector<ZoneChange>& zone) {
  return local - static_cast<double>(OffsetAt(zone, local - static_cast<double>(off)));
}

// The offsets as the page's script reads them: "time:offset" pairs.
std::string OffsetsAttribute(const std::vector<ZoneChange>& zone) {
  std::string text;
  char b[64];
  for (const ZoneChange& z : zone) {
    std::snprintf(b, sizeof b, "%s%.0f:%lld", text.empty() ? "" : " ", z.from, static_cast<long long>(z.offset));
    text += b;
  }
  return text.empty() ? "0:0" : text;
}

// Where the plot sits in the chart and how times and values map to it. The same margins with or
// without a right axis, so charts stacked on a page share their time axis.
struct Plot {
  explicit Plot(const ChartLayout& c)
      : chart(c), w(c.width - left - right), h(c.height - top - bottom),
        span(std::max(1.0, c.timeMax - c.timeMin)) {}
  double X(double t) const { return left + (t - chart.timeMin) / span * w; }
  double Y(double v, bool onRight) const {
    const double lo = onRight ? chart.rightMin : chart.leftMin, hi = onRight ? chart.rightMax : chart.leftMax;
    return top + (1 - std::clamp((v - lo) / (hi - lo), -0.02, 1.02)) * h;
  }
  const ChartLayout& chart;
  static constexpr double left = 64, right = 70, top = 50, bottom = 42;
  double w, h, span;
};

std::string Attr(const char* name, const std::string& value) { return std::string(" ") + name + "=\"" + value + "\""; }
std::string Attr(const char* name, double value) { return Attr(name, AxisValue(value)); }

// The root element with what the page's script needs to zoom and to read values, then the
// chart's names and its defs: every chart defines its own hatching, as ids are unique in a page.
std::string Opening(const ChartLayout& c, const Plot& p, const std::string& id) {
  char times[64];
  std::snprintf(times, sizeof times, " data-t0=\"%.0f\" data-t1=\"%.0f\"", c.timeMin, c.timeMax);
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"chart\" role=\"img\" viewBox=\"0 0 " +
                    std::to_string(c.width) + " " + std::to_string(c.height) + "\" width=\"" +
                    std::to_string(c.width) + "\" height=\"" + std::to_string(c.height) + "\"" + times +
                    Attr("data-offsets", OffsetsAttribute(c.zone)) + Attr("data-zone", HtmlEscape(c.zoneName)) + Attr("data-left", p.left) + Attr("data-top", p.top) +
                    Attr("data-w", p.w) + Attr("data-h", p.h) + Attr("data-lmin", c.leftMin) +
                    Attr("data-lmax", c.leftMax) + Attr("data-rmin", c.rightMin) + Attr("data-rmax", c.rightMax) +
                    ">\n";
  svg += "<title>" + HtmlEscape(c.title) + "</title>\n<desc>" + HtmlEscape(c.description) + "</desc>\n";
  svg += "<defs><pattern id=\"" + id + "\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\" "
         "patternTransform=\"rotate(45)\"><rect width=\"6\" height=\"6\" fill=\"#eceff3\"/><line x1=\"0\" y1=\"0\" "
         "x2=\"0\" y2=\"6\" stroke=\"#b4bcc6\" stroke-width=\"2\"/></pattern>"
         // The plot's content stops at its sides: a window's slice holds a point beyond each side.
         "<clipPath id=\"" + id + "-plot\"><rect x=\"" + Num(p.left) + "\" y=\"" + Num(p.top - 6) + "\" width=\"" +
         Num(p.w) + "\" height=\"" + Num(p.h + 12) + "\"/></clipPath></defs>\n";
  svg += "<rect x=\"0\" y=\"0\" width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  svg += "<text x=\"" + Num(p.left) + "\" y=\"20\" class=\"title\">" + HtmlEscape(c.title) + "</text>\n";
  return svg;
}

// The horizontal grid with the values of the left (and right) axis, and the line at 0.
std::string ValueGrid(const ChartLayout& c, const Plot& p) {
  std::string svg;
  const int ticks = std::max(1, c.leftTicks);
  for (int i = 0; i <= ticks; ++i) {
    const double v = c.leftMin + (c.leftMax - c.leftMin) * i / ticks, y = p.Y(v, false);
    svg += "<line x1=\"" + Num(p.left) + "\" x2=\"" + Num(p.left + p.w) + "\" y1=\"" + Num(y) + "\" y2=\"" + Num(y) +
           "\" stroke=\"#e3e6ea\"/>\n<text x=\"" + Num(p.left - 6) + "\" y=\"" + Num(y + 4) +
           "\" class=\"tick\" text-anchor=\"end\">" + AxisValue(v) + "</text>\n";
    if (c.hasRight)
      svg += "<text x=\"" + Num(p.left + p.w + 6) + "\" y=\"" + Num(y + 4) + "\" class=\"tick\">" +
             AxisValue(c.rightMin + (c.rightMax - c.rightMin) * i / ticks) + "</text>\n";
  }
  if (c.zeroLine && c.leftMin < 0 && c.leftMax > 0)
    svg += "<line class=\"zero\" x1=\"" + Num(p.left) + "\" x2=\"" + Num(p.left + p.w) + "\" y1=\"" +
           Num(p.Y(0, false)) + "\" y2=\"" + Num(p.Y(0, false)) + "\" stroke=\"#1f2328\" stroke-width=\"1.2\"/>\n";
  return svg;
}

// The time ticks in a group of their own, which the page's script draws again for a zoomed range.
std::string TimeAxis(const ChartLayout& c, const Plot& p) {
  std::string svg = "<g class=\"ticks\">\n";
  for (const TimeTick& tick : TimeTicks(c.timeMin, c.timeMax, c.zone)) {
    const double x = p.X(tick.t);
    svg += "<line x1=\"" + Num(x) + "\" x2=\"" + Num(x) + "\" y1=\"" + Num(p.top) + "\" y2=\"" + Num(p.top + p.h) +
           "\" stroke=\"" + (tick.dayStart ? "#d0d7de" : "#eef0f3") + "\"/>\n<text x=\"" + Num(x) + "\" y=\"" +
           Num(p.top + p.h + 16) + "\" class=\"tick" + (tick.dayStart ? " day" : "") +
           "\" text-anchor=\"middle\">" + tick.label + "</text>\n";
  }
  svg += "</g>\n<text x=\"" + Num(p.left + p.w) + "\" y=\"" + Num(p.top + p.h + 32) +
         "\" class=\"axis\" text-anchor=\"end\">time (" + HtmlEscape(c.zoneName) + ")</text>\n";
  return svg;
}

// Spans of time as one path of boxes. A long log has thousands of them: those less than half a
// pixel apart are drawn as one, as they would look anyway.
std::string Spans(const std::vector<ChartBand>& spans, const Plot& p, double minWidth, const std::string& paint) {
  std::vector<std::pair<double, double>> boxes;
  for (const ChartBand& b : spans) {
    double x0 = p.X(std::max(b.from, p.chart.timeMin)), x1 = p.X(std::min(b.to, p.chart.timeMax));
    if (x1 - x0 < minWidth) {
      if (minWidth == 0) continue;
      x1 = x0 + minWidth;
    }
    if (!boxes.empty() && x0 - boxes.back().second < 0.5) boxes.back().second = std::max(boxes.back().second, x1);
    else boxes.emplace_back(x0, x1);
  }
  if (boxes.empty()) return "";
  std::string d;
  for (const auto& [x0, x1] : boxes)
    d += "M" + Num(x0) + " " + Num(p.top) + "h" + Num(x1 - x0) + "v" + Num(p.h) + "h" + Num(x0 - x1) + "z";
  return "<path class=\"spans\" d=\"" + d + "\" " + paint + "/>\n";
}

// A dot of a scatter series, as a piece of one path: round and square dots are zero-length strokes
// with their caps, diamonds and triangles filled outlines.
std::string MarkerAt(const std::string& shape, double x, double y) {
  const std::string at = "M" + Num(x) + " " + Num(y);
  if (shape == "diamond") return at + "m0-2.8l2.8 2.8l-2.8 2.8l-2.8-2.8z";
  if (shape == "triangle") return at + "m0-3l2.9 5h-5.8z";
  return at + "h0.01";
}

std::string MarkerPaint(const std::string& shape, const std::string& color) {
  if (shape == "diamond" || shape == "triangle") return "fill=\"" + color + "\" stroke=\"none\"";
  return "stroke=\"" + color + "\" stroke-width=\"3.4\" stroke-linecap=\"" +
         std::string(shape == "square" ? "square" : "round") + "\" fill=\"none\"";
}

// One series as one path: at most two points per horizontal pixel, the lowest and the highest of
// each half-pixel column, in time order.
std::string SeriesPath(const ChartSeries& s, const Plot& p) {
  std::string path;
  bool pen = false;
  int column = -1;
  double lo = 0, hi = 0, loT = 0, hiT = 0;
  auto flush = [&]() {
    if (column < 0) return;
    const double a = loT <= hiT ? lo : hi, b = loT <= hiT ? hi : lo;
    const double ta = std::min(loT, hiT), tb = std::max(loT, hiT);
    if (s.dots) {
      path += MarkerAt(s.marker, p.X(ta), p.Y(a, s.rightAxis));
      if (a != b) path += MarkerAt(s.marker, p.X(tb), p.Y(b, s.rightAxis));
    } else {
      path += (pen ? "L" : "M") + Num(p.X(ta)) + " " + Num(p.Y(a, s.rightAxis));
      if (a != b) path += "L" + Num(p.X(tb)) + " " + Num(p.Y(b, s.rightAxis));
      pen = true;
    }
    column = -1;
  };
  for (const auto& [t, v] : s.points) {
    if (std::isnan(v)) {
      flush();
      pen = false;
      continue;
    }
    // Dots are wider than a pixel: one column a pixel is enough for them.
    const int c = static_cast<int>(p.X(t) * (s.dots ? 1 : 2));
    if (c != column) {
      flush();
      column = c;
      lo = hi = v;
      loT = hiT = t;
    } else if (v < lo) {
      lo = v;
      loT = t;
    } else if (v > hi) {
      hi = v;
      hiT = t;
    }
  }
  flush();
  const std::string named = " class=\"series\"" + Attr("data-label", HtmlEscape(s.label)) +
                            Attr("data-unit", HtmlEscape(s.unit)) + (s.rightAxis ? " data-axis=\"r\"" : "");
  if (s.dots) return "<path" + named + " d=\"" + path + "\" " + MarkerPaint(s.marker, s.color) + " opacity=\"0.75\"/>\n";
  return "<path" + named + " d=\"" + path + "\" stroke=\"" + s.color +
         "\" stroke-width=\"1.6\" fill=\"none\" stroke-linejoin=\"round\"" +
         (s.dash.empty() ? "" : " stroke-dasharray=\"" + s.dash + "\"") + "/>\n";
}

// Everything placed in time, in the group the page's script moves when the chart is zoomed.
std::string PlotContent(const ChartLayout& c, const Plot& p, const std::string& id) {
  std::string svg = "<g clip-path=\"url(#" + id + "-plot)\"><g class=\"zoomed\">\n";
  svg += Spans(c.bands, p, 0.5, "fill=\"#fde9b8\"");
  svg += Spans(c.gaps, p, 0, "fill=\"url(#" + id + ")\"");
  for (double m : c.markers)
    svg += "<line x1=\"" + Num(p.X(m)) + "\" x2=\"" + Num(p.X(m)) + "\" y1=\"" + Num(p.top) + "\" y2=\"" +
           Num(p.top + p.h) + "\" stroke=\"#8a5cf6\" stroke-dasharray=\"4 3\"/>\n";
  for (const ChartSeries& s : c.series) svg += SeriesPath(s, p);
  return svg + "</g></g>\n";
}

std::string AxisNames(const ChartLayout& c, const Plot& p) {
  std::string svg = "<rect x=\"" + Num(p.left) + "\" y=\"" + Num(p.top) + "\" width=\"" + Num(p.w) + "\" height=\"" +
                    Num(p.h) + "\" fill=\"none\" stroke=\"#9aa3ad\"/>\n";
  svg += "<text transform=\"translate(16," + Num(p.top + p.h / 2) +
         ") rotate(-90)\" class=\"axis\" text-anchor=\"middle\">" + HtmlEscape(c.leftLabel) + "</text>\n";
  if (c.hasRight)
    svg += "<text transform=\"translate(" + Num(c.width - 14) + "," + Num(p.top + p.h / 2) +
           ") rotate(90)\" class=\"axis\" text-anchor=\"middle\">" + HtmlEscape(c.rightLabel) + "</text>\n";
  return svg;
}

// The legend along the top: each entry drawn as its series is (dashes, dots), not by colour alone.
std::string Legend(const ChartLayout& c, const Plot& p, const std::string& id) {
  struct Entry {
    std::string label, color, dash;
    int kind;  // 0 line, 1 dots, 2 box, 3 hatched box
  };
  std::vector<Entry> entries;
  for (const ChartSeries& s : c.series) entries.push_back({s.label, s.color, s.dots ? s.marker : s.dash, s.dots ? 1 : 0});
  if (!c.bands.empty() && !c.bandLabel.empty()) entries.push_back({c.bandLabel, "#fde9b8", "", 2});
  if (!c.gaps.empty() && !c.gapLabel.empty()) entries.push_back({c.gapLabel, "", "", 3});
  if (!c.markers.empty() && !c.markerLabel.empty()) entries.push_back({c.markerLabel, "#8a5cf6", "4 3", 0});
  std::string svg;
  double lx = p.left + p.w;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    lx -= 28 + 6.6 * static_cast<double>(it->label.size());
    if (it->kind == 0)
      svg += "<line x1=\"" + Num(lx) + "\" x2=\"" + Num(lx + 18) + "\" y1=\"35\" y2=\"35\" stroke=\"" + it->color +
             "\" stroke-width=\"2\"" + (it->dash.empty() ? "" : " stroke-dasharray=\"" + it->dash + "\"") + "/>\n";
    else if (it->kind == 1)
      svg += "<path d=\"" + MarkerAt(it->dash, lx + 9, 35) + "\" " + MarkerPaint(it->dash, it->color) + "/>\n";
    else
      svg += "<rect x=\"" + Num(lx + 3) + "\" y=\"30\" width=\"12\" height=\"10\" fill=\"" +
             (it->kind == 3 ? "url(#" + id + ")" : it->color) + "\" stroke=\"#9aa3ad\"/>\n";
    svg += "<text x=\"" + Num(lx + 22) + "\" y=\"39\" class=\"legend\">" + HtmlEscape(it->label) + "</text>\n";
    lx -= 8;
  }
  return svg;
}

}  // namespace

int64_t OffsetAt(const std::vector<ZoneChange>& changes, double t) {
  int64_t offset = changes.empty() ? 0 : changes.front().offset;
  for (const ZoneChange& z : changes) {
    if (z.from > t) break;
    offset = z.offset;
  }
  return offset;
}

std::vector<TimeTick> TimeTicks(double from, double to, const std::vector<ZoneChange>& zone) {
  static const double kFixed[] = {900, 1800, 3600, 2 * 3600, 3 * 3600, 6 * 3600, 12 * 3600, kDay, 2 * kDay, 7 * kDay};
  static const int kMonths[] = {1, 2, 3, 6, 12, 24, 60, 120, 240, 600};
  const double span = std::max(1.0, to - from);
  const int64_t off = OffsetAt(zone, from);
  const double shift = static_cast<double>(off);
  std::vector<TimeTick> ticks;
  for (double step : kFixed) {
    if (span / step > 10) continue;
    for (double local = std::ceil((from + shift) / step) * step; local - shift <= to; local += step) {
      const std::tm tm = CivilOf(local);
      const bool midnight = tm.tm_hour == 0 && tm.tm_min == 0;
      const double t = UtcOf(local, off, zone);
      if (step < kDay) ticks.push_back({t, Strftime(midnight ? "%b %d" : "%H:%M", tm), midnight});
      else ticks.push_back({t, Strftime("%b %d", tm), false});
    }
    return ticks;
  }
  for (int months : kMonths) {
    if (span / (months * 30.44 * kDay) > 10 && months != kMonths[std::size(kMonths) - 1]) continue;
    const std::tm first = CivilOf(from + shift);
    long month = (first.tm_year + 1900L) * 12 + first.tm_mon;
    month = (month + months - 1) / months * months;
    for (; MonthStart(month) - shift <= to; month += months) {
      const double t = UtcOf(MonthStart(month), off, zone);
      if (t < from) continue;
      ticks.push_back({t, Strftime(months >= 12 ? "%Y" : "%b %Y", CivilOf(MonthStart(month))), false});
    }
    break;
  }
  return ticks;
}

std::string RenderSvgChart(const ChartLayout& chart) {
  static int charts = 0;
  const std::string id = "off" + std::to_string(++charts);
  const Plot plot(chart);
  std::string svg = Opening(chart, plot, id);
  svg += ValueGrid(chart, plot);
  svg += TimeAxis(chart, plot);
  svg += PlotContent(chart, plot, id);
  svg += AxisNames(chart, plot);
  svg += Legend(chart, plot, id);
  // On top of all, what the pointer meets: the script zooms and reads values through it.
  svg += "<rect class=\"plotarea\" x=\"" + Num(plot.left) + "\" y=\"" + Num(plot.top) + "\" width=\"" + Num(plot.w) +
         "\" height=\"" + Num(plot.h) + "\" fill=\"transparent\"/>\n";
  return svg + "</svg>\n";
}

}  // namespace zendrel
