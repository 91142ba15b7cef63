#include "replay/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/errors.h"
#include "common/html_escape.h"
#include "replay/battery_use.h"
#include "replay/report_assets.h"
#include "replay/report_charts.h"
#include "shown_time.h"

namespace fs = std::filesystem;

namespace zendrel {

std::string Percent(double fraction) {
  if (std::isnan(fraction)) return "n/a";
  char b[32];
  std::snprintf(b, sizeof b, "%.1f%%", fraction * 100);
  return b;
}

std::string Base64(const std::string& bytes) {
  static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t v = static_cast<uint8_t>(bytes[i]) << 16 | static_cast<uint8_t>(bytes[i + 1]) << 8 |
                 static_cast<uint8_t>(bytes[i + 2]);
    out += table[v >> 18];
    out += table[(v >> 12) & 63];
    out += table[(v >> 6) & 63];
    out += table[v & 63];
  }
  if (i < bytes.size()) {
    uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    out += table[v >> 18];
    out += table[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? table[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

namespace {

std::string Duration(double seconds) {
  if (std::isnan(seconds)) return "n/a";
  char b[48];
  long s = std::lround(seconds);
  if (s >= 86400) std::snprintf(b, sizeof b, "%ldd %ldh", s / 86400, (s % 86400) / 3600);
  else if (s >= 3600) std::snprintf(b, sizeof b, "%ldh %02ldm", s / 3600, (s % 3600) / 60);
  else std::snprintf(b, sizeof b, "%ldm %02lds", s / 60, s % 60);
  return b;
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// "day", "week", "month" or "year", from a section's name.
std::string SectionUnit(const std::string& name) {
  if (name.rfind("week", 0) == 0) return "week";
  if (name.size() == 4) return "year";
  if (name.find(' ') != std::string::npos && name.find('-') == std::string::npos) return "month";
  return "day";
}

std::string Coverage(const ErrorStats& s) {
  if (s.moments == 0) return "no moment";
  return std::to_string(s.estimated) + " of " + std::to_string(s.moments);
}

// How many moments were left out for every estimator because their steps end in a hole of the log.
std::string HolesText(const Accuracy& acc) {
  const std::string gap = Duration(double(kHoleRows * acc.usualPeriod));
  if (acc.holesDischarge + acc.holesCharge == 0)
    return "No moment was left out: no moment's " + std::to_string(kAccuracySteps) +
           " steps end in a hole of the log (a gap longer than " + gap + ", " + std::to_string(kHoleRows) +
           " times its usual period, with the device on).";
  return "Left out for every estimator alike: " + std::to_string(acc.holesDischarge) + " discharge and " +
         std::to_string(acc.holesCharge) + " charge moment(s) whose " + std::to_string(kAccuracySteps) +
         " steps end in a hole of the log (a gap longer than " + gap + ", " + std::to_string(kHoleRows) +
         " times its usual period, with the device on), where the time they took is not known.";
}

}  // namespace

std::vector<std::string> LogNotes(const BatteryLog& log) {
  std::vector<std::string> notes;
  for (size_t i = 0; i < log.files.size(); ++i) {
    bool same = i > 0 && log.formats[i] == log.formats[0];
    if (i == 0 || !same) notes.push_back(fs::path(log.files[i]).filename().string() + ": " + log.formats[i]);
  }
  if (log.files.size() > 1) notes.push_back(std::to_string(log.files.size()) + " files read in name order");
  notes.insert(notes.end(), log.notes.begin(), log.notes.end());
  if (log.inferredRows > 0)
    notes.push_back("The log has no power-source column for " + std::to_string(log.inferredRows) +
                    " row(s): external power was inferred while the level rises, battery while it falls.");
  if (log.duplicateTimes > 0)
    notes.push_back(std::to_string(log.duplicateTimes) + " row(s) repeat the time of the row before (first at " +
                    log.firstDuplicate + "); the later row of each time was kept.");
  if (log.backwardTimes > 0)
    notes.push_back(std::to_string(log.backwardTimes) + " row(s) go back in time (first at " + log.firstBackward +
                    ") and were skipped.");
  return notes;
}

void WriteInfoBoxes(const ReportInput& in, const std::string& path) {
  std::ofstream out(path, std::ios::trunc);
  if (!out) throw InputError(path, 0, "cannot write");
  for (const InfoBox& box : in.replay->infoBoxes)
    out << "== " << ShowTime(in.log->zone, box.time).Text() << "\n" << box.text << "\n\n";
  CloseOutput(out, path, "cannot write");
}

std::string RestartsText(const BatteryLog& log) {
  std::ostringstream s;
  auto reader = log.samples.Read();
  LogSample a, b;
  reader.Next(&b);
  while (a = b, reader.Next(&b)) {
    if (!b.offBefore) continue;
    s << "  off from " << FormatTimeIn(a.time, log.zone) << " to " << FormatTimeIn(b.time, log.zone) << " "
      << log.zone.Name() << " (" << Duration(double(b.time - a.time)) << "), level " << a.percent << "% to "
      << b.percent << "% (" << log.Where(b) << ")\n";
  }
  return s.str();
}

std::string SummaryText(const ReportInput& in) {
  const ReplayResult& r = *in.replay;
  const BatteryLog& log = *in.log;
  std::ostringstream s;
  s << "Replayed " << log.samples.Count() << " rows, " << FormatTimeIn(log.first.time, log.zone) << " to "
    << ShowTime(log.zone, log.last.time).Text() << " (" << Duration(double(log.last.time - log.first.time)) << ")\n";
  s << "  " << r.paints << " paints, " << r.timers << " timer events, " << r.restarts.size()
    << " restart(s) across gaps, " << r.frameFiles.Count() << " frame(s) written\n";
  if (!r.rows.Empty()) {
    const ReplayRow last = r.rows.At(r.rows.Count() - 1);
    s << "  learned rates at the end: charge " << last.chargeRate << " s/%, discharge " << last.dischargeRate
      << " s/%\n";
  }
  if (r.textMismatches > 0)
    s << "  warning: in " << r.textMismatches << " paint(s) the time text drawn does not match the estimate\n";
  if (r.raisedTimers > 0)
    s << "  warning: the plug-in armed " << r.raisedTimers << " timer(s) shorter than 10 ms (the shortest "
      << r.shortestTimerAsked << " ms); the home screen raises them to 10 ms\n";
  s << "  restarts: " << log.restartRule << "\n";
  for (const std::string& n : LogNotes(log)) s << "  note: " << n << "\n";
  s << "Accuracy over " << kAccuracySteps
    << " steps: median / 90th-percentile relative error (moments with an estimate of moments measured)\n";
  for (const EstimatorAccuracy& e : in.accuracy->estimators) {
    char line[256];
    std::snprintf(line, sizeof line, "  %-38s discharge %7s / %-7s (%s)   charge %7s / %-7s (%s)\n", e.name.c_str(),
                  Percent(e.discharge.median).c_str(), Percent(e.discharge.p90).c_str(),
                  Coverage(e.discharge).c_str(), Percent(e.charge.median).c_str(), Percent(e.charge.p90).c_str(),
                  Coverage(e.charge).c_str());
    s << line;
  }
  s << "  " << HolesText(*in.accuracy) << "\n";
  return s.str();
}

namespace {

std::string Signed(double v) {
  if (std::isnan(v)) return "";
  char b[32];
  std::snprintf(b, sizeof b, "%+.1f", v);
  return b;
}

std::string Fixed1(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.1f", v);
  return b;
}

// "2026-03-02 07:00", the zone named once in the table's heading.
std::string Minute(int64_t t, const LocalZone& zone) { return FormatTimeIn(t, zone).substr(0, 16); }

void WriteHead(std::ostream& h, const BatteryLog& log) {
  h << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
    << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>Zendrel replay: "
    << HtmlEscape(fs::path(log.files.front()).filename().string()) << "</title>\n<style>\n"
    << ReportCss() << "</style></head><body>\n";
}

void WriteFacts(std::ostream& h, const ReportInput& in) {
  const ReplayResult& r = *in.replay;
  const BatteryLog& log = *in.log;
  h << "<h1>Zendrel replay</h1>\n<div class=\"sub\">" << HtmlEscape(in.layoutPath) << " on "
    << HtmlEscape(in.profileDescription) << "</div>\n";
  h << "<div class=\"card\"><table class=\"facts\">\n";
  auto fact = [&](const std::string& k, const std::string& v) {
    h << "<tr><td><b>" << HtmlEscape(k) << "</b></td><td>" << HtmlEscape(v) << "</td></tr>\n";
  };
  std::string files;
  for (const std::string& f : log.files) files += (files.empty() ? "" : ", ") + fs::path(f).filename().string();
  fact("battery log", files);
  fact("span", FormatTimeIn(log.first.time, log.zone) + " to " + FormatTimeIn(log.last.time, log.zone) + " " +
                   log.zone.Name() + " (" + Duration(double(log.last.time - log.first.time)) + "), " +
                   std::to_string(log.samples.Count()) + " rows");
  fact("plug-in", "refresh " + std::to_string(r.refreshSeconds) + " s, time format \"" + r.timeFormat + "\", " +
                      std::to_string(r.width) + " x " + std::to_string(r.height) + " pixels");
  fact("events", std::to_string(r.paints) + " paints, " + std::to_string(r.timers) + " timer events, " +
                     std::to_string(r.infoBoxes.size()) + " information requests");
  fact("restarts", std::to_string(r.restarts.size()) + ": " + log.restartRule +
                       "; a restart saves the PersistBlock, releases the object and brings up a new one (Initialize, "
                       "then Load)");
  if (!r.rows.Empty()) {
    const ReplayRow last = r.rows.At(r.rows.Count() - 1);
    fact("learned at the end", "charge " + std::to_string(last.chargeRate) + " s/%, discharge " +
                                   std::to_string(last.dischargeRate) + " s/%");
  }
  h << "</table>\n";
  std::vector<std::string> notes = LogNotes(log);
  if (r.textMismatches > 0)
    notes.push_back("In " + std::to_string(r.textMismatches) +
                    " paint(s) the time text drawn does not match the plug-in's estimate.");
  h << "<ul>";
  for (const std::string& n : notes) h << "<li>" << HtmlEscape(n) << "</li>";
  h << "</ul></div>\n";
}

void WriteAccuracy(std::ostream& h, const Accuracy& acc) {
  h << "<h2>Accuracy of the estimate</h2>\n<div class=\"card\"><p class=\"sub\">At every timer event after which "
       "the level moves "
    << kAccuracySteps
    << " more percent in the same direction without a change of power source, the time an estimator implies for "
       "those steps is compared with the time they took. Relative error = |predicted - actual| / actual. The two "
       "references are computed by the host from the log.</p>\n";
  h << "<div class=\"scroll\"><table><tr><th>estimator</th><th>discharge median</th><th>discharge p90</th><th>moments with an "
       "estimate</th><th>charge median</th><th>charge p90</th><th>moments with an estimate</th></tr>\n";
  for (const EstimatorAccuracy& e : acc.estimators) {
    h << "<tr><td>" << HtmlEscape(e.name) << "</td><td>" << Percent(e.discharge.median) << "</td><td>"
      << Percent(e.discharge.p90) << "</td><td>" << Coverage(e.discharge) << "</td><td>" << Percent(e.charge.median)
      << "</td><td>" << Percent(e.charge.p90) << "</td><td>" << Coverage(e.charge) << "</td></tr>\n";
  }
  h << "</table></div>\n<p class=\"sub holes\">" << HolesText(acc) << "</p></div>\n";
}

// Each period of discharging and of charging with the gaps the device was off between them, and
// each day's use; long logs have thousands of rows, so each table scrolls in a box of its own.
void WriteUse(std::ostream& h, const BatteryLog& log) {
  const std::vector<ChargePeriod> periods = ChargePeriods(log);
  const std::vector<DayUse> days = DailyUse(log);
  const std::string zone = HtmlEscape(log.zone.Name());
  h << "<h2>Charging and discharging</h2>\n<div class=\"card use\"><div><h3>Each day</h3>\n<div class=\"rows\"><table "
       "class=\"days\"><tr><th>day (" << zone << ")</th><th>used (%)</th><th>charged (%)</th><th>on battery</th>"
       "<th>average drain (%/h)</th></tr>\n";
  for (const DayUse& d : days) {
    if (d.onSeconds == 0) continue;
    const double drain = d.batterySeconds > 0 ? d.used / d.batterySeconds * 3600 : NAN;
    h << "<tr><td>" << FormatTimeIn(d.start, log.zone).substr(0, 10) << "</td><td>" << Fixed1(d.used) << "</td><td>"
      << Fixed1(d.charged) << "</td><td>" << Duration(d.batterySeconds) << "</td><td>"
      << (std::isnan(drain) ? "" : Fixed1(drain)) << "</td></tr>\n";
  }
  h << "</table></div></div>\n<div><h3>Each period</h3>\n<div class=\"rows\"><table class=\"periods\"><tr><th>from (" << zone
    << ")</th><th>period</th><th>to</th><th>level</th><th>duration</th><th>average (%/h)</th></tr>\n";
  static const char* kNames[] = {"discharging", "charging", "device off"};
  static const char* kClasses[] = {"", " class=\"charge\"", " class=\"off\""};
  for (const ChargePeriod& p : periods) {
    const double hours = static_cast<double>(p.to - p.from) / 3600;
    const bool rate = p.kind != ChargePeriod::Off && hours > 0;
    const std::string from = Minute(p.from, log.zone), to = Minute(p.to, log.zone);
    // The end's date only where it is not the start's.
    h << "<tr" << kClasses[p.kind] << "><td>" << from << "</td><td>" << kNames[p.kind] << "</td><td>"
      << (to.compare(0, 10, from, 0, 10) == 0 ? to.substr(11) : to) << "</td><td>" << p.fromLevel << " \u2192 " << p.toLevel
      << "</td><td>" << Duration(static_cast<double>(p.to - p.from)) << "</td><td>"
      << (rate ? Signed((p.toLevel - p.fromLevel) / hours) : "") << "</td></tr>\n";
  }
  h << "</table></div></div></div>\n";
}

// A group of charts that zoom together, with the bar that says how.
void OpenChartGroup(std::ostream& h) {
  h << "<div class=\"charts\"><div class=\"zoombar\"><span>Drag across a chart to zoom in; point at it for its "
       "values.</span><button type=\"button\" disabled>Show the whole span</button><span class=\"view\"></span></div>\n";
}

void ChartCard(std::ostream& h, const std::string& svg) { h << "<div class=\"card scroll\">" << svg << "</div>\n"; }

void WriteWholeLogCharts(std::ostream& h, ReportCharts& charts) {
  const ChartWindow& whole = charts.Sections()[0];
  h << "<h2>Over time</h2>\n";
  OpenChartGroup(h);
  ChartCard(h, charts.Level(whole));
  ChartCard(h, charts.Drain(whole));
  ChartCard(h, charts.Rates(whole));
  ChartCard(h, charts.Errors(whole));
  for (const std::string& svg : charts.Extras(whole)) ChartCard(h, svg);
  h << "</div>\n";
}

// After the whole log, each day, week, month or year at a readable scale.
void WriteSections(std::ostream& h, ReportCharts& charts) {
  const std::vector<ChartWindow>& sections = charts.Sections();
  if (sections.size() < 2) return;
  const std::string unit = SectionUnit(sections[1].name);
  h << "<h2>By " << unit << "</h2>\n<p class=\"sub\">The whole log above, then by " << unit
    << " at a readable scale:</p>\n<nav>";
  for (size_t i = 1; i < sections.size(); ++i)
    h << "<a href=\"#section-" << i << "\">" << HtmlEscape(sections[i].name) << "</a>\n";
  h << "</nav>\n";
  for (size_t i = 1; i < sections.size(); ++i) {
    h << "<section id=\"section-" << i << "\"><h2>" << HtmlEscape(sections[i].name) << "</h2>\n";
    OpenChartGroup(h);
    ChartCard(h, charts.Level(sections[i]));
    ChartCard(h, charts.Drain(sections[i]));
    ChartCard(h, charts.Errors(sections[i]));
    h << "</div></section>\n";
  }
}

// A strip of frames spread over the replay: the rows that show one counted, then the chosen read.
void WriteFrames(std::ostream& h, const ReportInput& in, const std::string& outDir) {
  const ReplayResult& r = *in.replay;
  const LocalZone& zone = in.log->zone;
  uint64_t framed = 0;
  {
    auto reader = r.rows.Read();
    for (ReplayRow row; reader.Next(&row);) framed += row.frame >= 0;
  }
  if (framed == 0) return;
  h << "<h2>Frames</h2>\n<div class=\"card\"><div class=\"strip\">\n";
  const uint64_t count = std::min<uint64_t>(16, framed);
  auto reader = r.rows.Read();
  ReplayRow row;
  uint64_t seen = 0;  // framed rows read so far
  for (uint64_t k = 0; k < count; ++k) {
    const uint64_t index = count == 1 ? 0 : k * (framed - 1) / (count - 1);
    while (seen <= index && reader.Next(&row)) seen += row.frame >= 0;
    std::string bytes = ReadFileBytes((fs::path(outDir) / r.frameFiles.At(static_cast<uint64_t>(row.frame)).path).string());
    if (bytes.empty()) continue;
    const std::string when = FormatTimeIn(row.time, zone) + " " + zone.Name();
    const std::string state = std::to_string(row.percent) + "% on " +
                              (row.source == Source::External ? "external power" : "battery");
    h << "<div class=\"frame\"><img alt=\"" << HtmlEscape("the plug-in at " + when + ", " + state) << "\" width=\""
      << r.width << "\" height=\"" << r.height << "\" src=\"data:image/png;base64," << Base64(bytes) << "\">"
      << HtmlEscape(when) << " &middot; " << HtmlEscape(state) << "</div>\n";
  }
  h << "</div></div>\n";
}

void WriteInformationBoxes(std::ostream& h, const ReplayResult& r, const LocalZone& zone) {
  if (r.infoBoxes.empty()) return;
  h << "<h2>Information box</h2>\n<div class=\"card\"><p class=\"sub\">Asked for before each restart and at the "
       "end, as a user checking the phone would.</p>\n";
  size_t shown = 0;
  for (const InfoBox& box : r.infoBoxes) {
    if (shown++ == 6) break;
    h << "<pre>" << HtmlEscape(ShowTime(zone, box.time).Text()) << "\n" << HtmlEscape(box.text) << "</pre>\n";
  }
  if (r.infoBoxes.size() > 6) h << "<p class=\"sub\">... all of them are in info-boxes.txt</p>\n";
  h << "</div>\n";
}

}  // namespace

void WriteReportHtml(const ReportInput& in, const std::string& outDir, const std::string& path) {
  // Written as it is made: a long log's page is megabytes, not worth holding twice.
  std::ofstream h(path, std::ios::trunc);
  if (!h) throw InputError(path, 0, "cannot write");
  WriteHead(h, *in.log);
  WriteFacts(h, in);
  WriteAccuracy(h, *in.accuracy);
  ReportCharts charts(in);
  WriteWholeLogCharts(h, charts);
  WriteUse(h, *in.log);
  WriteSections(h, charts);
  WriteFrames(h, in, outDir);
  WriteInformationBoxes(h, *in.replay, in.log->zone);
  h << "<p class=\"sub\">Written by zendrel simulate: estimates.csv, info-boxes.txt and frames/ beside this "
       "page.</p>\n<script>\n" << ReportScript() << "</script>\n</body></html>\n";
  CloseOutput(h, path, "cannot write");
}

}  // namespace zendrel
