#include "replay/svg_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace zendrel {

std::string HtmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

double NiceMax(double v) {
  if (!(v > 0)) return 1;
  double magnitude = std::pow(10.0, std::floor(std::log10(v)));
  for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
    if (v <= m * magnitude) return m * magnitude;
  return 10 * magnitude;
}

namespace {

std::string Num(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.1f", v);
  return b;
}

std::string AxisValue(double v) {
  char b[32];
  if (std::fabs(v) >= 100 || v == std::floor(v)) std::snprintf(b, sizeof b, "%.0f", v);
  else std::snprintf(b, sizeof b, "%.1f", v);
  return b;
}

// t is already moved into the zone shown.
std::string TimeLabel(double t, bool withHour, bool withYear) {
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char b[32];
  std::strftime(b, sizeof b, withHour ? "%b %d %H:%M" : withYear ? "%b %d %Y" : "%b %d", &tm);
  return b;
}

// A dot of a scatter series, as a piece of one path: round and square dots are zero-length strokes
// with their caps, diamonds and triangles filled outlines.
std::string MarkerAt(const std::string& shape, double x, double y) {
  const std::string at = "M" + Num(x) + " " + Num(y);
  if (shape == "diamond") return at + "m0 -2.8l2.8 2.8l-2.8 2.8l-2.8 -2.8z";
  if (shape == "triangle") return at + "m0 -3l2.9 5h-5.8z";
  return at + "h0.01";
}

std::string MarkerPaint(const std::string& shape, const std::string& color) {
  if (shape == "diamond" || shape == "triangle") return "fill=\"" + color + "\" stroke=\"none\"";
  return "stroke=\"" + color + "\" stroke-width=\"3.4\" stroke-linecap=\"" +
         std::string(shape == "square" ? "square" : "round") + "\" fill=\"none\"";
}

}  // namespace

std::string RenderSvgChart(const ChartLayout& chart) {
  // The same margins with or without a right axis, so charts stacked on a page share their time axis.
  const double left = 64, right = 70, top = 50, bottom = 42;
  const double w = chart.width - left - right, h = chart.height - top - bottom;
  const double span = std::max(1.0, chart.timeMax - chart.timeMin);
  auto X = [&](double t) { return left + (t - chart.timeMin) / span * w; };
  auto Y = [&](double v, bool r) {
    double lo = r ? chart.rightMin : chart.leftMin, hi = r ? chart.rightMax : chart.leftMax;
    double f = (v - lo) / (hi - lo);
    f = std::clamp(f, -0.02, 1.02);
    return top + (1 - f) * h;
  };
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"chart\" role=\"img\" viewBox=\"0 0 " +
                    std::to_string(chart.width) + " " + std::to_string(chart.height) + "\" width=\"" +
                    std::to_string(chart.width) + "\" height=\"" + std::to_string(chart.height) + "\">\n";
  svg += "<title>" + HtmlEscape(chart.title) + "</title>\n<desc>" + HtmlEscape(chart.description) + "</desc>\n";
  // Every chart of a page defines its own hatching: ids are unique in the document.
  static int charts = 0;
  const std::string hatch = "off" + std::to_string(++charts);
  svg += "<defs><pattern id=\"" + hatch + "\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\" "
         "patternTransform=\"rotate(45)\"><rect width=\"6\" height=\"6\" fill=\"#eceff3\"/><line x1=\"0\" y1=\"0\" "
         "x2=\"0\" y2=\"6\" stroke=\"#b4bcc6\" stroke-width=\"2\"/></pattern>"
         // The series stop at the plot's sides: a window's slice holds a point beyond each side.
         "<clipPath id=\"" + hatch + "-plot\"><rect x=\"" + Num(left) + "\" y=\"" + Num(top - 6) + "\" width=\"" +
         Num(w) + "\" height=\"" + Num(h + 12) + "\"/></clipPath></defs>\n";
  svg += "<rect x=\"0\" y=\"0\" width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  svg += "<text x=\"" + Num(left) + "\" y=\"20\" class=\"title\">" + HtmlEscape(chart.title) + "</text>\n";
  for (const ChartBand& b : chart.bands) {
    double x0 = X(std::max(b.from, chart.timeMin)), x1 = X(std::min(b.to, chart.timeMax));
    if (x1 - x0 < 0.5) x1 = x0 + 0.5;
    svg += "<rect x=\"" + Num(x0) + "\" y=\"" + Num(top) + "\" width=\"" + Num(x1 - x0) + "\" height=\"" + Num(h) +
           "\" fill=\"#fde9b8\"/>\n";
  }
  for (const ChartBand& b : chart.gaps) {
    double x0 = X(std::max(b.from, chart.timeMin)), x1 = X(std::min(b.to, chart.timeMax));
    if (x1 <= x0) continue;
    svg += "<rect class=\"gap\" x=\"" + Num(x0) + "\" y=\"" + Num(top) + "\" width=\"" + Num(x1 - x0) +
           "\" height=\"" + Num(h) + "\" fill=\"url(#" + hatch + ")\"/>\n";
  }
  // Horizontal grid and the left axis.
  const int ticks = std::max(1, chart.leftTicks);
  for (int i = 0; i <= ticks; ++i) {
    double v = chart.leftMin + (chart.leftMax - chart.leftMin) * i / ticks;
    double y = Y(v, false);
    svg += "<line x1=\"" + Num(left) + "\" x2=\"" + Num(left + w) + "\" y1=\"" + Num(y) + "\" y2=\"" + Num(y) +
           "\" stroke=\"#e3e6ea\"/>\n";
    svg += "<text x=\"" + Num(left - 6) + "\" y=\"" + Num(y + 4) + "\" class=\"tick\" text-anchor=\"end\">" +
           AxisValue(v) + "</text>\n";
    if (chart.hasRight) {
      double rv = chart.rightMin + (chart.rightMax - chart.rightMin) * i / ticks;
      svg += "<text x=\"" + Num(left + w + 6) + "\" y=\"" + Num(y + 4) + "\" class=\"tick\">" + AxisValue(rv) +
             "</text>\n";
    }
  }
  // Time ticks at a round step of the zone's clock; beyond the listed steps, whole multiples of
  // a year, so no span gives more than a dozen ticks.
  static const double steps[] = {900,       1800,      3600,       3 * 3600,   6 * 3600,   12 * 3600, 86400,
                                 2 * 86400, 7 * 86400, 14 * 86400, 28 * 86400, 91 * 86400, 365 * 86400};
  double step = 0;
  for (double s : steps) {
    step = s;
    if (span / s <= 10) break;
  }
  if (span / step > 10) step = std::ceil(span / 10 / (365 * 86400.0)) * 365 * 86400.0;
  const bool withHour = step < 86400, withYear = step >= 28 * 86400;
  const double shift = static_cast<double>(chart.zoneOffset);
  for (double local = std::ceil((chart.timeMin + shift) / step) * step; local - shift <= chart.timeMax; local += step) {
    double x = X(local - shift);
    svg += "<line x1=\"" + Num(x) + "\" x2=\"" + Num(x) + "\" y1=\"" + Num(top) + "\" y2=\"" + Num(top + h) +
           "\" stroke=\"#eef0f3\"/>\n";
    svg += "<text x=\"" + Num(x) + "\" y=\"" + Num(top + h + 16) + "\" class=\"tick\" text-anchor=\"middle\">" +
           TimeLabel(local, withHour, withYear) + "</text>\n";
  }
  svg += "<text x=\"" + Num(left + w) + "\" y=\"" + Num(top + h + 32) + "\" class=\"axis\" text-anchor=\"end\">time (" +
         HtmlEscape(chart.zoneName) + ")</text>\n";
  if (chart.zeroLine && chart.leftMin < 0 && chart.leftMax > 0)
    svg += "<line class=\"zero\" x1=\"" + Num(left) + "\" x2=\"" + Num(left + w) + "\" y1=\"" + Num(Y(0, false)) +
           "\" y2=\"" + Num(Y(0, false)) + "\" stroke=\"#1f2328\" stroke-width=\"1.2\"/>\n";
  for (double m : chart.markers) {
    double x = X(m);
    svg += "<line x1=\"" + Num(x) + "\" x2=\"" + Num(x) + "\" y1=\"" + Num(top) + "\" y2=\"" + Num(top + h) +
           "\" stroke=\"#8a5cf6\" stroke-dasharray=\"4 3\"/>\n";
  }
  svg += "<rect x=\"" + Num(left) + "\" y=\"" + Num(top) + "\" width=\"" + Num(w) + "\" height=\"" + Num(h) +
         "\" fill=\"none\" stroke=\"#9aa3ad\"/>\n";
  svg += "<text transform=\"translate(16," + Num(top + h / 2) + ") rotate(-90)\" class=\"axis\" text-anchor=\"middle\">" +
         HtmlEscape(chart.leftLabel) + "</text>\n";
  if (chart.hasRight)
    svg += "<text transform=\"translate(" + Num(chart.width - 14) + "," + Num(top + h / 2) +
           ") rotate(90)\" class=\"axis\" text-anchor=\"middle\">" + HtmlEscape(chart.rightLabel) + "</text>\n";

  const std::string clip = " clip-path=\"url(#" + hatch + "-plot)\"";
  for (const ChartSeries& s : chart.series) {
    // At most two points per horizontal pixel: the lowest and the highest of each column.
    std::string path;
    bool pen = false;
    int column = -1;
    double lo = 0, hi = 0, loT = 0, hiT = 0;
    auto flush = [&]() {
      if (column < 0) return;
      double a = loT <= hiT ? lo : hi, b = loT <= hiT ? hi : lo;
      double ta = std::min(loT, hiT), tb = std::max(loT, hiT);
      if (s.dots) {
        path += MarkerAt(s.marker, X(ta), Y(a, s.rightAxis));
        if (a != b) path += MarkerAt(s.marker, X(tb), Y(b, s.rightAxis));
      } else {
        path += (pen ? "L" : "M") + Num(X(ta)) + " " + Num(Y(a, s.rightAxis));
        if (a != b) path += "L" + Num(X(tb)) + " " + Num(Y(b, s.rightAxis));
        pen = true;
      }
      column = -1;
    };
    for (const auto& p : s.points) {
      if (std::isnan(p.second)) {
        flush();
        pen = false;
        continue;
      }
      int c = static_cast<int>(X(p.first) * 2);
      if (c != column) {
        flush();
        column = c;
        lo = hi = p.second;
        loT = hiT = p.first;
      } else {
        if (p.second < lo) {
          lo = p.second;
          loT = p.first;
        }
        if (p.second > hi) {
          hi = p.second;
          hiT = p.first;
        }
      }
    }
    flush();
    if (s.dots)
      svg += "<path d=\"" + path + "\" " + MarkerPaint(s.marker, s.color) + " opacity=\"0.75\"" + clip + "/>\n";
    else
      svg += "<path d=\"" + path + "\"" + clip + " stroke=\"" + s.color + "\" stroke-width=\"1.6\" fill=\"none\" stroke-linejoin=\"round\"" +
             (s.dash.empty() ? "" : " stroke-dasharray=\"" + s.dash + "\"") + "/>\n";
  }
  // Legend along the top: each entry drawn as its series is (dashes, dots), not by colour alone.
  struct Entry {
    std::string label, color, dash;
    int kind;  // 0 line, 1 dots, 2 box, 3 hatched box
  };
  std::vector<Entry> entries;
  for (const ChartSeries& s : chart.series)
    entries.push_back({s.label, s.color, s.dots ? s.marker : s.dash, s.dots ? 1 : 0});
  if (!chart.bands.empty() && !chart.bandLabel.empty()) entries.push_back({chart.bandLabel, "#fde9b8", "", 2});
  if (!chart.gaps.empty() && !chart.gapLabel.empty()) entries.push_back({chart.gapLabel, "", "", 3});
  if (!chart.markers.empty() && !chart.markerLabel.empty()) entries.push_back({chart.markerLabel, "#8a5cf6", "4 3", 0});
  double lx = left + w;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    double width = 28 + 6.6 * static_cast<double>(it->label.size());
    lx -= width;
    if (it->kind == 0)
      svg += "<line x1=\"" + Num(lx) + "\" x2=\"" + Num(lx + 18) + "\" y1=\"35\" y2=\"35\" stroke=\"" + it->color +
             "\" stroke-width=\"2\"" + (it->dash.empty() ? "" : " stroke-dasharray=\"" + it->dash + "\"") + "/>\n";
    else if (it->kind == 1)
      svg += "<path d=\"" + MarkerAt(it->dash, lx + 9, 35) + "\" " + MarkerPaint(it->dash, it->color) + "/>\n";
    else
      svg += "<rect x=\"" + Num(lx + 3) + "\" y=\"30\" width=\"12\" height=\"10\" fill=\"" +
             (it->kind == 3 ? "url(#" + hatch + ")" : it->color) + "\" stroke=\"#9aa3ad\"/>\n";
    svg += "<text x=\"" + Num(lx + 22) + "\" y=\"39\" class=\"legend\">" + HtmlEscape(it->label) + "</text>\n";
    lx -= 8;
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace zendrel
