// Replays through the command: the bundled example, the published traces, a restart across a gap,
// and the power status the host derives from a log.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "zendrel_process.h"

namespace fs = std::filesystem;
using e2e::CsvRows;
using e2e::Zendrel;

namespace {

// "2026-01-01T00:00:00Z" plus seconds, with a level and a status.
std::string Row(int seconds, int percent, const char* status) {
  char b[96];
  std::snprintf(b, sizeof b, "%d,%d,%s\n", 1767225600 + seconds, percent, status);
  return b;
}

const std::string kLayout =
    "<plugin refresh=\"60\" height=\"30\" format=\"JHM\">\n"
    "  <percent x=\"2\" y=\"2\" font-size=\"12\"/>\n"
    "  <time x=\"60\" y=\"2\" font-size=\"12\"/>\n"
    "</plugin>\n";

TEST(ZendrelReplay, BundledExampleLearnsBothRatesAndWritesEveryOutput) {
  fs::path out = e2e::Scratch("example");
  e2e::Run r = Zendrel({"simulate", "--layout", std::string(ZEN_SOURCE_DIR) + "/examples/layout.xml", "--trace",
                        std::string(ZEN_SOURCE_DIR) + "/examples/battery-log.csv", "--out", out.string()});
  std::printf("status %d\n%s%s", r.status, r.out.c_str(), r.err.c_str());
  ASSERT_EQ(0, r.status);
  auto rows = CsvRows(out / "estimates.csv");
  ASSERT_GT(rows.size(), 9000u);  // 7 days at one paint a minute
  EXPECT_EQ("0", rows.front()[e2e::kElapsed]);
  EXPECT_EQ("------", rows.front()[e2e::kTimeText]);  // nothing learned at the first paint
  EXPECT_GT(std::stoi(rows.back()[e2e::kChargeRate]), 0);
  EXPECT_GT(std::stoi(rows.back()[e2e::kDischargeRate]), 0);
  // The drawn time text agrees with the plug-in's estimate at every paint.
  EXPECT_EQ(std::string::npos, r.out.find("does not match"));
  EXPECT_NE(std::string::npos, r.out.find("1 restart(s)")) << "the bundled log has one night with the phone off";
  EXPECT_NE(std::string::npos, r.out.find("Mean of the last 200 step durations"));
  EXPECT_EQ(std::string::npos, r.err.find("simulate [")) << "no progress bar when stderr is not a terminal";
  std::string info = e2e::ReadText(out / "info-boxes.txt");
  EXPECT_NE(std::string::npos, info.find("Zendrel 0.2.8"));
  EXPECT_NE(std::string::npos, info.find("Running : "));
  // Frames are named by the moment they show, and estimates.csv names the frame of its row.
  EXPECT_TRUE(fs::exists(out / "frames" / "frame-2026-03-02T070000Z.png"));
  ASSERT_GT(rows.front().size(), static_cast<size_t>(e2e::kFrame));
  EXPECT_EQ("frames/frame-2026-03-02T070000Z.png", rows.front()[e2e::kFrame]);
  std::string html = e2e::ReadText(out / "report.html");
  size_t charts = 0;
  for (size_t at = html.find("<svg"); at != std::string::npos; at = html.find("<svg", at + 1)) ++charts;
  EXPECT_EQ(4u + 3 * 8, charts) << "the whole week, then each of the 8 days it touches";
  EXPECT_NE(std::string::npos, html.find("data:image/png;base64,"));
  EXPECT_EQ(std::string::npos, html.find("http://www.w3.org/1999")) << "no link beyond the page";
  EXPECT_EQ(std::string::npos, html.find("src=\"http"));
}

// The figures of the bundled example as they were when the log, the rows and the moments were all
// held in memory: reading them back from spools in passes must not change a digit.
TEST(ZendrelReplay, AccuracyFiguresOfTheBundledExampleAreUnchanged) {
  fs::path out = e2e::Scratch("example-accuracy");
  e2e::Run r = Zendrel({"simulate", "--trace", std::string(ZEN_SOURCE_DIR) + "/examples/battery-log.csv", "--out",
                        out.string(), "--frames", "none", "--compare-estimators"});
  ASSERT_EQ(0, r.status) << r.err;
  const char* expected[] = {
      "  Zendrel (10 x its learned rate)        discharge   46.4% / 267.7%  (5790 of 5844)   charge   24.3% / 75.4%   (372 of 374)",
      "  Zendrel banded (its next 10 levels)    discharge   41.0% / 141.5%  (5790 of 5844)   charge    6.7% / 24.7%   (370 of 374)",
      "  Mean of the last 200 step durations    discharge   35.4% / 123.5%  (5790 of 5844)   charge   49.6% / 72.7%   (370 of 374)",
      "  Linear fit over the last 15 minutes    discharge   49.8% / 83.4%   (3008 of 5844)   charge    9.7% / 53.7%   (358 of 374)",
  };
  for (const char* line : expected) EXPECT_NE(std::string::npos, r.out.find(std::string(line) + "\n")) << line << "\n" << r.out;
  // The spools lived in the output folder, unnamed: nothing of them is left there.
  for (const auto& entry : fs::directory_iterator(out))
    EXPECT_EQ(std::string::npos, entry.path().filename().string().find("spool")) << entry.path();
}

TEST(ZendrelReplay, ShowsAProgressBarOnATerminal) {
  if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "script(1) is not installed";
  fs::path dir = e2e::Scratch("progress");
  e2e::WriteText(dir / "layout.xml", kLayout);
  std::string log = "time,percent,status\n";
  for (int t = 0; t <= 7200; t += 60) log += Row(t, 80 - t / 300, "discharging");
  e2e::WriteText(dir / "log.csv", log);
  // script(1) gives the command a terminal and keeps what it drew there.
  std::string inner = e2e::Quote(std::string(ZEN_BINARY_DIR) + "/bin/zendrel") + " simulate --layout " +
                      e2e::Quote((dir / "layout.xml").string()) + " --trace " + e2e::Quote((dir / "log.csv").string()) +
                      " --out " + e2e::Quote((dir / "out").string()) + " --frames none";
  std::string command = "script -q -e -c " + e2e::Quote(inner) + " " + e2e::Quote((dir / "tty.txt").string()) +
                        " >/dev/null 2>&1 </dev/null";
  ASSERT_EQ(0, std::system(command.c_str()));
  std::string tty = e2e::ReadText(dir / "tty.txt");
  EXPECT_NE(std::string::npos, tty.find("simulate [")) << tty;
  EXPECT_NE(std::string::npos, tty.find("100.0%")) << tty;
}

struct TraceCase {
  const char* path;  // below the shared traces folder
  const char* note;  // something the summary must say about the log
};
// A case prints as its log's path, in test listings and failures alike.
void PrintTo(const TraceCase& c, std::ostream* os) { *os << c.path; }

class SharedTrace : public ::testing::TestWithParam<TraceCase> {};

TEST_P(SharedTrace, ReplaysAsPublished) {
  fs::path traces = fs::path(ZEN_SOURCE_DIR) / ".." / "shared" / "traces";
  if (!fs::exists(traces / GetParam().path)) GTEST_SKIP() << "the shared traces are not on this machine";
  fs::path out = e2e::Scratch(std::string("trace-") + fs::path(GetParam().path).stem().string());
  e2e::Run r = Zendrel({"simulate", "--trace", (traces / GetParam().path).string(), "--out", out.string(), "--frames",
                        "none"});
  std::printf("status %d\n%s%s", r.status, r.out.c_str(), r.err.c_str());
  ASSERT_EQ(0, r.status);
  EXPECT_NE(std::string::npos, r.out.find(GetParam().note));
  auto rows = CsvRows(out / "estimates.csv");
  ASSERT_GT(rows.size(), 1000u);
  EXPECT_GT(std::stoi(rows.back()[e2e::kChargeRate]), 0);
  EXPECT_GT(std::stoi(rows.back()[e2e::kDischargeRate]), 0);
  EXPECT_EQ(std::string::npos, r.out.find("does not match"));
}

INSTANTIATE_TEST_SUITE_P(Traces, SharedTrace,
                         ::testing::Values(TraceCase{"android-2011-6days.csv", "844 row(s) repeat the time"},
                                           TraceCase{"android-2025-daily", "2 restart(s) across gaps"}),
                         [](const ::testing::TestParamInfo<TraceCase>& info) {
                           std::string name = fs::path(info.param.path).stem().string();
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

TEST(ZendrelReplay, RestartAcrossAGapCarriesTheLearnedRates) {
  fs::path dir = e2e::Scratch("restart");
  e2e::WriteText(dir / "layout.xml", kLayout);
  // On battery: one percent every 5 minutes for 2 hours, then 3 hours off, then on again.
  std::string log = "time,percent,status\n";
  for (int t = 0; t <= 7200; t += 60) log += Row(t, 80 - t / 300, "discharging");
  for (int t = 18000; t <= 21600; t += 60) log += Row(t, 50 - (t - 18000) / 300, "discharging");
  e2e::WriteText(dir / "log.csv", log);

  e2e::Run r = Zendrel({"simulate", "--layout", (dir / "layout.xml").string(), "--trace", (dir / "log.csv").string(),
                        "--out", (dir / "out").string(), "--frames", "none"});
  std::printf("%s%s", r.out.c_str(), r.err.c_str());
  ASSERT_EQ(0, r.status);
  EXPECT_NE(std::string::npos, r.out.find("1 restart(s)"));
  auto rows = CsvRows(dir / "out" / "estimates.csv");
  size_t first = 0;
  while (first < rows.size() && std::stol(rows[first][e2e::kElapsed]) < 18000) ++first;
  ASSERT_GT(first, 0u);
  ASSERT_LT(first, rows.size());
  const auto& before = rows[first - 1];
  const auto& after = rows[first];
  std::printf("before the gap: %s s/%%, at the restart: %s s/%%\n", before[e2e::kDischargeRate].c_str(),
              after[e2e::kDischargeRate].c_str());
  EXPECT_GT(std::stoi(before[e2e::kDischargeRate]), 0);
  // The new object starts from the rate file: the same rate, and at once an estimate from it.
  EXPECT_EQ(before[e2e::kDischargeRate], after[e2e::kDischargeRate]);
  EXPECT_EQ(std::to_string(50 * std::stoi(after[e2e::kDischargeRate])), after[e2e::kEstimate]);
  EXPECT_NE("------", after[e2e::kTimeText]);
  std::string info = e2e::ReadText(dir / "out" / "info-boxes.txt");
  size_t boxes = 0;
  for (size_t at = info.find("Zendrel 0.2.8"); at != std::string::npos; at = info.find("Zendrel 0.2.8", at + 1)) ++boxes;
  EXPECT_EQ(2u, boxes);  // before the device went off, and at the end

  // Without restarts the same log runs through one object and its timer spans the gap.
  e2e::Run whole = Zendrel({"simulate", "--layout", (dir / "layout.xml").string(), "--trace",
                            (dir / "log.csv").string(), "--out", (dir / "whole").string(), "--frames", "none",
                            "--restart-gaps", "0"});
  ASSERT_EQ(0, whole.status) << whole.err;
  EXPECT_NE(std::string::npos, whole.out.find("0 restart(s)"));
}

// A picture shown before is not written again: its rows name the earlier frame.
TEST(ZendrelReplay, APictureShownBeforeNamesItsEarlierFrame) {
  fs::path dir = e2e::Scratch("repeat");
  e2e::WriteText(dir / "layout.xml", "<plugin refresh=\"60\" height=\"20\"><percent x=\"2\" y=\"2\"/></plugin>\n");
  e2e::WriteText(dir / "log.csv", "time,percent,status\n" + Row(0, 50, "discharging") + Row(600, 51, "discharging") +
                                      Row(1200, 50, "discharging") + Row(1800, 50, "discharging"));
  e2e::Run r = Zendrel({"simulate", "--layout", (dir / "layout.xml").string(), "--trace", (dir / "log.csv").string(),
                        "--out", (dir / "out").string()});
  ASSERT_EQ(0, r.status) << r.err;
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir / "out" / "frames")) files += entry.is_regular_file();
  EXPECT_EQ(2u, files) << "one frame for 50 percent, one for 51";
  std::string at50, at51, again50;
  for (const auto& row : CsvRows(dir / "out" / "estimates.csv")) {
    if (row.size() <= static_cast<size_t>(e2e::kFrame) || row[e2e::kFrame].empty()) continue;
    const int elapsed = std::stoi(row[e2e::kElapsed]);
    (elapsed < 600 ? at50 : elapsed < 1200 ? at51 : again50) = row[e2e::kFrame];
  }
  EXPECT_FALSE(at50.empty());
  EXPECT_NE(at50, at51);
  EXPECT_EQ(at50, again50) << "back at 50 percent";
  EXPECT_TRUE(fs::exists(dir / "out" / at50));
}

TEST(ZendrelReplay, NoChargeRateIsLearnedAtAFullBattery) {
  fs::path dir = e2e::Scratch("full");
  e2e::WriteText(dir / "layout.xml", kLayout);
  // Tracking starts at 98 on the charger (reference 99); the level then reaches 100 and holds. The log
  // says "charging" throughout, but a full battery on external power reports no charging bit.
  std::string log = "time,percent,status\n" + Row(0, 98, "charging") + Row(600, 99, "charging");
  for (int t = 1200; t <= 7200; t += 300) log += Row(t, 100, "charging");
  e2e::WriteText(dir / "log.csv", log);
  e2e::Run r = Zendrel({"simulate", "--layout", (dir / "layout.xml").string(), "--trace", (dir / "log.csv").string(),
                        "--out", (dir / "out").string(), "--frames", "none"});
  ASSERT_EQ(0, r.status) << r.err;
  auto rows = CsvRows(dir / "out" / "estimates.csv");
  ASSERT_GT(rows.size(), 100u);
  EXPECT_EQ("100", rows.back()[e2e::kPercent]);
  EXPECT_EQ("external", rows.back()[e2e::kSource]);
  EXPECT_EQ("0", rows.back()[e2e::kChargeRate]);

  // The same climb below 100 percent does learn.
  std::string rising = "time,percent,status\n" + Row(0, 90, "charging") + Row(600, 91, "charging") +
                       Row(1200, 92, "charging") + Row(1800, 93, "charging");
  e2e::WriteText(dir / "rising.csv", rising);
  r = Zendrel({"simulate", "--layout", (dir / "layout.xml").string(), "--trace", (dir / "rising.csv").string(),
               "--out", (dir / "out2").string(), "--frames", "none"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_GT(std::stoi(CsvRows(dir / "out2" / "estimates.csv").back()[e2e::kChargeRate]), 0);
}

struct FormatCase {
  const char* name;
  const char* text;
  const char* expectSummary;  // a phrase the summary must hold
  const char* lastSource;     // power source of the last row of estimates.csv
};
// A case prints as its row's name, in test listings and failures alike.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class LogFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(LogFormat, IsDetectedAndRead) {
  fs::path dir = e2e::Scratch(std::string("format-") + GetParam().name);
  e2e::WriteText(dir / "layout.xml", kLayout);
  e2e::WriteText(dir / GetParam().name, GetParam().text);
  e2e::Run r = Zendrel({"simulate", "--layout", (dir / "layout.xml").string(), "--trace",
                        (dir / GetParam().name).string(), "--out", (dir / "out").string(), "--frames", "none"});
  std::printf("%s%s", r.out.c_str(), r.err.c_str());
  ASSERT_EQ(0, r.status);
  EXPECT_NE(std::string::npos, r.out.find(GetParam().expectSummary));
  auto rows = CsvRows(dir / "out" / "estimates.csv");
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(GetParam().lastSource, rows.back()[e2e::kSource]);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, LogFormat,
    ::testing::Values(
        FormatCase{"history-charge-BAT0.dat", "1767225600\t80.000\tdischarging\n1767229200\t70.000\tdischarging\n"
                                              "1767232800\t75.500\tcharging\n",
                   "Replayed 3 rows", "external"},
        FormatCase{"iso-percent.csv", "2026-01-01T00:00:00Z,80%\n2026-01-01T00:30:00Z,75%\n2026-01-01T01:00:00Z,79%\n",
                   "inferred", "external"},
        FormatCase{"header-unix.csv", "timestamp;level;plugged\n1767225600;60;false\n1767229200;55;false\n",
                   "Replayed 2 rows", "battery"},
        FormatCase{"offset-times.csv", "time,percent\n2026-01-01 02:00:00+02:00,50\n2026-01-01T01:00:00+01:00,50\n"
                                       "2026-01-01T00:30:00Z,49\n",
                   "1 row(s) repeat the time", "battery"}),
    e2e::CaseName());

// The daily table walks the log midnight by midnight in the log's own offsets; offsets that jump
// by more than a day between two rows still end it.
TEST(OneZone, ALogWhoseOffsetsJumpByMoreThanADayIsReported) {
  fs::path dir = e2e::Scratch("zone-jump");
  e2e::WriteText(dir / "log.csv", "time,percent,status\n2026-01-01T10:00:00+14:00,90,Discharging\n"
                                  "2026-01-01T10:30:00+14:00,88,Discharging\n2026-01-01T11:00:00-12:00,80,Discharging\n"
                                  "2026-01-01T12:00:00-12:00,75,Discharging\n");
  e2e::Run r = Zendrel({"simulate", "--trace", (dir / "log.csv").string(), "--out", (dir / "out").string(),
                        "--frames", "none", "-q"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos, e2e::ReadText(dir / "out" / "report.html").find("2026-01-01")) << "its day is listed";
}

// Every output shows the one zone: the log's own offset before --timezone, then --timezone with the
// offset in force at each row (the change to summer time, 2026-03-29 01:00 UTC, shows in the CSV).
struct ZoneCase {
  const char* name;
  std::string log;
  const char* timezone;
  const char* summary;   // the summary's span, its zone named
  const char* firstCsv;  // estimates.csv's first time and last time
  const char* lastCsv;
  const char* report;    // the same first time as report.html shows it
};
void PrintTo(const ZoneCase& c, std::ostream* os) { *os << c.name; }

class OneZone : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(OneZone, InTheSummaryTheCsvAndTheReport) {
  const ZoneCase& c = GetParam();
  fs::path dir = e2e::Scratch(std::string("zone-") + c.name);
  e2e::WriteText(dir / "log.csv", c.log);
  e2e::Run r = Zendrel({"simulate", "--trace", (dir / "log.csv").string(), "--out", (dir / "out").string(),
                        "--frames", "none", "--timezone", c.timezone});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos, r.out.find(c.summary)) << r.out;
  auto rows = CsvRows(dir / "out" / "estimates.csv");
  ASSERT_GT(rows.size(), 2u);
  EXPECT_EQ(c.firstCsv, rows.front()[e2e::kTime]);
  EXPECT_EQ(c.lastCsv, rows.back()[e2e::kTime]);
  EXPECT_NE(std::string::npos, e2e::ReadText(dir / "out" / "report.html").find(c.report));
}

INSTANTIATE_TEST_SUITE_P(
    Logs, OneZone,
    ::testing::Values(
        ZoneCase{"own_offset", "time,level,state\n2026-01-01T08:05:37+01:00,80,discharging\n"
                 "2026-01-01T09:05:37+01:00,79,discharging\n2026-01-01T10:05:37+01:00,78,discharging\n",
                 "America/New_York", "2026-01-01 08:05:37 to 2026-01-01 10:05:37 UTC+01:00",
                 "2026-01-01T08:05:37+01:00", "2026-01-01T10:05:37+01:00", "2026-01-01 08:05:37"},
        ZoneCase{"summer_time", "time,level,state\n2026-03-29 00:30:00,80,discharging\n"
                 "2026-03-29 01:30:00,79,discharging\n2026-03-29 04:30:00,78,discharging\n",
                 "Europe/Berlin", "2026-03-29 00:30:00 to 2026-03-29 04:30:00 Europe/Berlin",
                 "2026-03-29T00:30:00+01:00", "2026-03-29T04:30:00+02:00", "2026-03-29 00:30:00"}),
    [](const ::testing::TestParamInfo<ZoneCase>& info) { return std::string(info.param.name); });

}  // namespace
