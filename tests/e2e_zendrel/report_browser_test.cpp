// The report of a log longer than a week, opened in headless Chromium at a desktop and a phone
// width: every chart present and described, no sideways scroll of the page, the error charts' 0 line;
// a range dragged across a chart zooms its group to hour ticks, and the values under the pointer are
// the log's.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <regex>
#include <string>

#include "zendrel_process.h"

namespace fs = std::filesystem;

namespace {

long Field(const std::string& json, const std::string& name) {
  std::smatch m;
  if (!std::regex_search(json, m, std::regex("\"" + name + "\": (true|false|[0-9]+)"))) return -1;
  if (m[1] == "true") return 1;
  if (m[1] == "false") return 0;
  return std::stol(m[1]);
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

size_t HourTicks(const std::string& ticks) {
  size_t n = 0;
  const std::regex hour("\"[0-9]{2}:00\"");
  for (auto it = std::sregex_iterator(ticks.begin(), ticks.end(), hour); it != std::sregex_iterator(); ++it) ++n;
  return n;
}

// The page after a drag across a tenth of the first chart, pointed at the middle of the range, and
// after the zoom is undone (report_in_browser.py's "zoom" line).
void CheckZoomAndValues(const std::string& line, const std::function<int(int)>& levelAt) {
  SCOPED_TRACE(line);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(line, m, std::regex("\"zoomed\": \\{\"lastChartTicks\": \\[([^\\]]*)\\], "
                                                    "\"ticks\": \\[([^\\]]*)\\], \"tip\": \"([^\"]*)\", "
                                                    "\"unzoom\": true, \"view\": \"([0-9]+) ([0-9]+)\"")));
  const std::string lastTicks = m[1], ticks = m[2], tip = m[3];
  const long from = std::stol(m[4]), to = std::stol(m[5]);
  // A tenth of the ten days, and hour ticks on it, in every chart of the group.
  EXPECT_NEAR(86400, to - from, 86400 * 0.15);
  EXPECT_GE(HourTicks(ticks), 4u);
  EXPECT_EQ(ticks, lastTicks);
  // The level under the pointer is the log's at the time the tip names, in the report's zone.
  std::smatch v;
  ASSERT_TRUE(std::regex_search(tip, v, std::regex("^2026-01-([0-9]{2}) ([0-9]{2}):([0-9]{2}) Europe/Berlin\\\\n"
                                                   "level \\(log\\): ([0-9.]+)%")));
  const int local = (std::stoi(v[1]) - 1) * 86400 + std::stoi(v[2]) * 3600 + std::stoi(v[3]) * 60;
  const int t = local - 3600;  // Berlin is an hour ahead of UTC in January
  EXPECT_GE(t, from - 1767225600);
  EXPECT_LE(t, to - 1767225600);
  EXPECT_NEAR(levelAt(t / 600 * 600), std::stod(v[4]), 3.0);
  EXPECT_NE(std::string::npos, tip.find("estimate (right axis): ")) << "every series of the chart";
  EXPECT_NE(std::string::npos, line.find("\"whole\": {")) << "the zoom undone";
  const std::string whole = line.substr(line.find("\"whole\""), line.find("\"zoomed\"") - line.find("\"whole\""));
  EXPECT_EQ(0u, HourTicks(whole));
  EXPECT_NE(std::string::npos, whole.find("\"unzoom\": false"));
}

TEST(ReportInBrowser, EveryChartShowsAtDesktopAndPhoneWidths) {
  if (std::system("command -v chromium >/dev/null && command -v chromedriver >/dev/null && "
                  "/usr/bin/python3 -c 'import selenium' 2>/dev/null") != 0)
    GTEST_SKIP() << "chromium, chromedriver or python3-selenium is not installed";
  fs::path dir = e2e::Scratch("report-browser");
  // Ten days of a phone discharging by day and charging at night, off for one night.
  auto levelAt = [](int t) {
    const int hour = t / 3600 % 24;
    return hour >= 22 ? 20 + (hour - 22) * 30 : 90 - hour * 3;
  };
  std::string log = "time,level,state\n";
  for (int t = 0; t <= 10 * 86400; t += 600) {
    if (t > 4 * 86400 + 3600 && t < 5 * 86400) continue;
    log += std::to_string(1767225600 + t) + "," + std::to_string(levelAt(t)) + "," +
           (t / 3600 % 24 >= 22 ? "charging" : "discharging") + "\n";
  }
  e2e::WriteText(dir / "log.csv", log);
  e2e::Run r = e2e::Zendrel({"simulate", "--trace", (dir / "log.csv").string(), "--out", (dir / "out").string(),
                             "--timezone", "Europe/Berlin"});
  ASSERT_EQ(0, r.status) << r.err;
  const std::string html = e2e::ReadText(dir / "out" / "report.html");
  const size_t charts = Count(html, "<svg");
  // The whole log (level, drain, rates, errors), then level, drain and errors for each of the 11 days it touches.
  EXPECT_EQ(4u + 3 * 11, charts);
  EXPECT_NE(std::string::npos, html.find("time (Europe/Berlin)"));

  // The system's Python, where Debian's python3-selenium lives.
  const std::string command = "/usr/bin/python3 " + e2e::Quote(std::string(ZEN_SOURCE_DIR) + "/tests/e2e_zendrel/report_in_browser.py") +
                              " " + e2e::Quote(fs::absolute(dir / "out" / "report.html").string()) + " " +
                              e2e::Quote(dir.string()) + " 1200 400";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(nullptr, pipe);
  std::string out;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
  ASSERT_EQ(0, pclose(pipe)) << out;
  std::printf("%s", out.c_str());
  size_t widths = 0, zooms = 0;
  for (size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = out.substr(start, end - start);
    if (line.rfind("zoom ", 0) == 0) {
      ++zooms;
      CheckZoomAndValues(line, levelAt);
      continue;
    }
    if (line.empty() || line[0] != '{') continue;
    ++widths;
    SCOPED_TRACE(line);
    EXPECT_EQ(static_cast<long>(charts), Field(line, "charts"));
    EXPECT_EQ(static_cast<long>(charts), Field(line, "described"));
    EXPECT_EQ(static_cast<long>(charts), Field(line, "drawn"));
    EXPECT_LE(Field(line, "pageWidth"), Field(line, "windowWidth")) << "the page scrolls sideways";
    EXPECT_EQ(12, Field(line, "zeroLines")) << "a 0 line in each error chart";
    EXPECT_EQ(1, Field(line, "viewport"));
    EXPECT_EQ(Field(line, "frames"), Field(line, "framesWithAlt"));
    EXPECT_GT(Field(line, "frames"), 0);
  }
  EXPECT_EQ(2u, widths);
  EXPECT_EQ(1u, zooms);
}

}  // namespace
