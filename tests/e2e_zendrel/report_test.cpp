// The replay report's bytes: the accuracy without the moments a hole of the log hides, the periods
// and days of use, the sections a log of any length gets, and the size of a ten-year report.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "zendrel_process.h"

namespace fs = std::filesystem;

namespace {

constexpr int kStart = 1767225600;  // 2026-01-01T00:00:00Z

const std::string kHourly =
    "<plugin refresh=\"3600\" height=\"30\" format=\"JHM\">\n"
    "  <percent x=\"2\" y=\"2\" font-size=\"12\"/>\n"
    "  <time x=\"60\" y=\"2\" font-size=\"12\"/>\n"
    "</plugin>\n";

const std::string kMinutely =
    "<plugin refresh=\"60\" height=\"30\" format=\"JHM\">\n"
    "  <time x=\"2\" y=\"2\" font-size=\"12\"/>\n"
    "</plugin>\n";

std::string Row(int seconds, int level, const char* state, int start = kStart) {
  char b[80];
  std::snprintf(b, sizeof b, "%d,%d,%s\n", start + seconds, level, state);
  return b;
}

// A row an hour for the given days: down by day, on the charger from 22:00 to 02:00.
std::string HourlyLog(int days, int start = kStart) {
  std::string log = "time,level,state\n";
  for (int h = 0; h < days * 24; ++h) {
    const int hour = h % 24;
    const bool charging = hour >= 22 || hour < 2;
    const int level = charging ? 30 + (hour >= 22 ? hour - 22 : hour + 2) * 17 : 98 - (hour - 2) * 3;
    log += Row(h * 3600, level, charging ? "charging" : "discharging", start);
  }
  return log;
}

struct Replayed {
  e2e::Run run;
  std::string html;
};

Replayed Replay(const std::string& name, const std::string& layout, const std::string& log,
                const std::vector<std::string>& more = {}) {
  fs::path dir = e2e::Scratch("report-" + name);
  e2e::WriteText(dir / "layout.xml", layout);
  e2e::WriteText(dir / "log.csv", log);
  Replayed r;
  std::vector<std::string> args = {"simulate", "--layout", (dir / "layout.xml").string(), "--trace",
                                   (dir / "log.csv").string(), "--out", (dir / "out").string(), "--frames", "none"};
  args.insert(args.end(), more.begin(), more.end());
  r.run = e2e::Zendrel(args);
  if (r.run.status == 0) r.html = e2e::ReadText(dir / "out" / "report.html");
  return r;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Charging at a percent a minute, with a 16-minute hole from 40 % to 56 %: the time the moments
// from 31 % to 40 % took for their 10 steps is not known, and no estimator is scored on them.
TEST(ReplayReport, MomentsWhoseStepsEndInAHoleAreLeftOutForEveryEstimator) {
  std::string log = "time,level,state\n";
  int t = 0;
  for (int level = 20; level <= 40; ++level, t += 60) log += Row(t, level, "charging");
  t += 900;
  for (int level = 56; level <= 90; ++level, t += 60) log += Row(t, level, "charging");
  Replayed r = Replay("hole", kMinutely, log);
  ASSERT_EQ(0, r.run.status) << r.run.err;
  // The moments at 31 % to 39 % (one a minute) and the 16 minutes at 40 % before the row at 56 %.
  const std::string left = "0 discharge and 25 charge moment(s)";
  EXPECT_NE(std::string::npos, r.run.out.find(left)) << r.run.out;
  EXPECT_NE(std::string::npos, r.html.find(left));
  EXPECT_NE(std::string::npos, r.run.out.find("a gap longer than 5m 00s")) << "five times the usual minute";
  // Of the moments a minute from 20 % to 40 % (21), through the hole (15 more) and from 56 % to 80 %
  // (25), those 25 are gone from every estimator's count alike.
  const int measured = 21 + 15 + 25 - 25;
  EXPECT_EQ(3u, Count(r.run.out, "(" + std::to_string(measured) + ")") + Count(r.run.out, "of " + std::to_string(measured) + ")"))
      << r.run.out;
}

// Two days: discharging, charging, off for three hours, discharging again.
TEST(ReplayReport, ListsEachPeriodAndEachDay) {
  std::string log = "time,level,state\n";
  for (int m = 0; m <= 600; m += 10) log += Row(m * 60, 90 - m / 10, "discharging");        // 00:00-10:00, 90 to 30
  for (int m = 610; m <= 720; m += 10) log += Row(m * 60, 30 + (m - 600) / 2, "charging");  // 35 to 90 by 12:00
  for (int m = 900; m <= 1800; m += 10) log += Row(m * 60, 88 - (m - 900) / 20, "discharging");  // 15:00 to 06:00
  Replayed r = Replay("periods", kMinutely, log);
  ASSERT_EQ(0, r.run.status) << r.run.err;
  const char* rows[] = {
      "<tr><td>2026-01-01 00:00</td><td>discharging</td><td>10:10</td><td>90 \u2192 30</td><td>10h 10m</td><td>-5.9</td></tr>",
      "<tr class=\"charge\"><td>2026-01-01 10:10</td><td>charging</td><td>12:00</td><td>35 \u2192 90</td><td>1h 50m</td><td>+30.0</td></tr>",
      "<tr class=\"off\"><td>2026-01-01 12:00</td><td>device off</td><td>15:00</td><td>90 \u2192 88</td><td>3h 00m</td><td></td></tr>",
      "<tr><td>2026-01-01 15:00</td><td>discharging</td><td>2026-01-02 06:00</td><td>88 \u2192 43</td><td>15h 00m</td><td>-3.0</td></tr>",
      // The first day: 60 points by 10:00 and 27 of the evening's 45 (9 of its 15 hours) in 19h 10m on
      // battery (the ten minutes to the first charging row among them); charged 55.
      "<tr><td>2026-01-01</td><td>87.0</td><td>55.0</td><td>19h 10m</td><td>4.5</td></tr>",
      "<tr><td>2026-01-02</td><td>18.0</td><td>0.0</td><td>6h 00m</td><td>3.0</td></tr>",
  };
  for (const char* row : rows) EXPECT_NE(std::string::npos, r.html.find(row)) << row;
  EXPECT_EQ(1u, Count(r.html, "<tr class=\"off\">"));
}

struct SectionCase {
  int days;
  const char* unit;   // "" for none
  size_t sections;
  const char* first;  // the first section's name
};

class Sections : public ::testing::TestWithParam<SectionCase> {};

TEST_P(Sections, ByDayWeekMonthOrYearAsTheLogIsLong) {
  const SectionCase& c = GetParam();
  Replayed r = Replay("sections-" + std::to_string(c.days), kHourly, HourlyLog(c.days));
  ASSERT_EQ(0, r.run.status) << r.run.err;
  EXPECT_EQ(c.sections, Count(r.html, "<section id="));
  if (c.sections == 0) return;
  EXPECT_NE(std::string::npos, r.html.find(std::string("then by ") + c.unit + " at a readable scale"));
  EXPECT_NE(std::string::npos, r.html.find(std::string("<section id=\"section-1\"><h2>") + c.first + "</h2>"));
}

INSTANTIATE_TEST_SUITE_P(Spans, Sections,
                         ::testing::Values(SectionCase{1, "", 0, ""},
                                           SectionCase{14, "day", 14, "Thu 2026-01-01"},
                                           SectionCase{15, "week", 3, "week from Thu 2026-01-01"},
                                           SectionCase{92, "week", 14, "week from Thu 2026-01-01"},
                                           SectionCase{93, "month", 4, "January 2026"},
                                           SectionCase{1100, "year", 4, "2026"}));

// Two weeks in Berlin across the change to summer time: the charts' clock follows it, so the
// ticks of the day after are at the new offset, as the page's script reads it too.
TEST(ReplayReport, ChartsFollowTheZoneIntoSummerTime) {
  const int start = 1774224000;  // 2026-03-23T00:00:00Z, a week before the change at 01:00 UTC on 29 March
  Replayed r = Replay("summer-time", kHourly, HourlyLog(14, start), {"--timezone", "Europe/Berlin"});
  ASSERT_EQ(0, r.run.status) << r.run.err;
  EXPECT_NE(std::string::npos, r.html.find("data-offsets=\"1774224000:3600 1774746000:7200\"")) << "the whole log";
  // The day section of 30 March starts at its midnight in summer time, 22:00 UTC, in one offset.
  EXPECT_NE(std::string::npos,
            r.html.find("data-t0=\"1774821600\" data-t1=\"1774908000\" data-offsets=\"1774821600:7200\""));
  EXPECT_NE(std::string::npos, r.html.find("<section id=\"section-8\"><h2>Mon 2026-03-30</h2>"));
}

// Ten years of hourly rows: sections by year, and the page stays small enough to open.
TEST(ReplayReport, TenYearReportStaysUnderFiveMegabytes) {
  Replayed r = Replay("ten-years", kHourly, HourlyLog(3652));
  ASSERT_EQ(0, r.run.status) << r.run.err;
  std::printf("ten-year report: %zu bytes, %zu charts\n", r.html.size(), Count(r.html, "<svg"));
  EXPECT_LT(r.html.size(), 5u * 1000 * 1000);
  EXPECT_EQ(10u, Count(r.html, "<section id="));
  EXPECT_NE(std::string::npos, r.html.find("<section id=\"section-10\"><h2>2035</h2>"));
}

}  // namespace
