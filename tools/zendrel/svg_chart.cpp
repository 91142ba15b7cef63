#include "svg_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace zendrel {

// Single quotes pass through unchanged, so the result fits element text and double-quoted
// attributes.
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

// Rounds up to 1, 2, 2.5, 5 or 10 times a power of ten: 37 has magnitude 10, exceeds 10, 20 and
// 25, and gives 50.
double NiceMax(double v) {
  // Written as a negation so that NaN ends here too, along with zero and negatives, before the
  // logarithm.
  if (!(v > 0)) return 1;
  double magnitude = std::pow(10.0, std::floor(std::log10(v)));
  for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
    if (v <= m * magnitude) return m * magnitude;
  return 10 * magnitude;
}

namespace {

// One decimal keeps long paths short; coordinates are rounded to a tenth of a unit.
std::string Num(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.1f", v);
  return b;
}

// Drops the decimal where it says little: 20 gives "20", 2.5 gives "2.5" and 133.3 gives "133".
std::string AxisValue(double v) {
  char b[32];
  if (std::fabs(v) >= 100 || v == std::floor(v)) std::snprintf(b, sizeof b, "%.0f", v);
  else std::snprintf(b, sizeof b, "%.1f", v);
  return b;
}

std::string TimeLabel(double t, bool withHour) {
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char b[32];
  std::strftime(b, sizeof b, withHour ? "%b %d %H:%M" : "%b %d", &tm);
  return b;
}

}  // namespace

std::string RenderSvgChart(const ChartLayout& chart) {
  const double left = 64, right = chart.hasRight ? 70 : 24, top = 50, bottom = 42;
  const double w = chart.width - left - right, h = chart.height - top - bottom;
  const double span = std::max(1.0, chart.timeMax - chart.timeMin);
  auto X = [&](double t) { return left + (t - chart.timeMin) / span * w; };
  auto Y = [&](double v, bool r) {
    double lo = r ? chart.rightMin : chart.leftMin, hi = r ? chart.rightMax : chart.leftMax;
    double f = (v - lo) / (hi - lo);
    f = std::clamp(f, -0.02, 1.02);
    return top + (1 - f) * h;
  };
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"chart\" viewBox=\"0 0 " +
                    std::to_string(chart.width) + " " + std::to_string(chart.height) + "\" width=\"" +
                    std::to_string(chart.width) + "\" height=\"" + std::to_string(chart.height) + "\">\n";
  svg += "<rect x=\"0\" y=\"0\" width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  svg += "<text x=\"" + Num(left) + "\" y=\"20\" class=\"title\">" + HtmlEscape(chart.title) + "</text>\n";
  for (const ChartBand& b : chart.bands) {
    double x0 = X(std::max(b.from, chart.timeMin)), x1 = X(std::min(b.to, chart.timeMax));
    if (x1 - x0 < 0.5) x1 = x0 + 0.5;
    svg += "<rect x=\"" + Num(x0) + "\" y=\"" + Num(top) + "\" width=\"" + Num(x1 - x0) + "\" height=\"" + Num(h) +
           "\" fill=\"#fde9b8\"/>\n";
  }
  // Horizontal grid and the left axis.
  for (int i = 0; i <= 5; ++i) {
    double v = chart.leftMin + (chart.leftMax - chart.leftMin) * i / 5;
    double y = Y(v, false);
    svg += "<line x1=\"" + Num(left) + "\" x2=\"" + Num(left + w) + "\" y1=\"" + Num(y) + "\" y2=\"" + Num(y) +
           "\" stroke=\"#e3e6ea\"/>\n";
    svg += "<text x=\"" + Num(left - 6) + "\" y=\"" + Num(y + 4) + "\" class=\"tick\" text-anchor=\"end\">" +
           AxisValue(v) + "</text>\n";
    if (chart.hasRight) {
      double rv = chart.rightMin + (chart.rightMax - chart.rightMin) * i / 5;
      svg += "<text x=\"" + Num(left + w + 6) + "\" y=\"" + Num(y + 4) + "\" class=\"tick\">" + AxisValue(rv) +
             "</text>\n";
    }
  }
  // Time ticks at a round step.
  static const double steps[] = {3600, 3 * 3600, 6 * 3600, 12 * 3600, 86400, 2 * 86400, 7 * 86400, 14 * 86400};
  double step = steps[0];
  for (double s : steps) {
    step = s;
    if (span / s <= 10) break;
  }
  bool withHour = step < 86400;
  for (double t = std::ceil(chart.timeMin / step) * step; t <= chart.timeMax; t += step) {
    double x = X(t);
    svg += "<line x1=\"" + Num(x) + "\" x2=\"" + Num(x) + "\" y1=\"" + Num(top) + "\" y2=\"" + Num(top + h) +
           "\" stroke=\"#eef0f3\"/>\n";
    svg += "<text x=\"" + Num(x) + "\" y=\"" + Num(top + h + 16) + "\" class=\"tick\" text-anchor=\"middle\">" +
           TimeLabel(t, withHour) + "</text>\n";
  }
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
        path += "M" + Num(X(ta)) + " " + Num(Y(a, s.rightAxis)) + "h0.01";
        if (a != b) path += "M" + Num(X(tb)) + " " + Num(Y(b, s.rightAxis)) + "h0.01";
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
      svg += "<path d=\"" + path + "\" stroke=\"" + s.color +
             "\" stroke-width=\"3.2\" stroke-linecap=\"round\" fill=\"none\" opacity=\"0.75\"/>\n";
    else
      svg += "<path d=\"" + path + "\" stroke=\"" + s.color +
             "\" stroke-width=\"1.6\" fill=\"none\" stroke-linejoin=\"round\"/>\n";
  }
  // Legend along the top.
  double lx = left + w;
  std::vector<std::pair<std::string, std::string>> entries;
  for (const ChartSeries& s : chart.series) entries.emplace_back(s.label, s.color);
  if (!chart.bands.empty() && !chart.bandLabel.empty()) entries.emplace_back(chart.bandLabel, "#fde9b8");
  if (!chart.markers.empty() && !chart.markerLabel.empty()) entries.emplace_back(chart.markerLabel, "#8a5cf6");
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    double width = 22 + 6.6 * static_cast<double>(it->first.size());
    lx -= width;
    svg += "<rect x=\"" + Num(lx) + "\" y=\"30\" width=\"12\" height=\"10\" fill=\"" + it->second + "\"/>\n";
    svg += "<text x=\"" + Num(lx + 16) + "\" y=\"39\" class=\"legend\">" + HtmlEscape(it->first) + "</text>\n";
    lx -= 8;
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace zendrel
