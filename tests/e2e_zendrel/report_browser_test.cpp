// The report of a log longer than a week, opened in headless Chromium at a desktop and a phone
// width: every chart present and described, no sideways scroll of the page, the error charts' 0 line.
#include <gtest/gtest.h>

#include <cstdio>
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

TEST(ReportInBrowser, EveryChartShowsAtDesktopAndPhoneWidths) {
  if (std::system("command -v chromium >/dev/null && command -v chromedriver >/dev/null && "
                  "/usr/bin/python3 -c 'import selenium' 2>/dev/null") != 0)
    GTEST_SKIP() << "chromium, chromedriver or python3-selenium is not installed";
  fs::path dir = e2e::Scratch("report-browser");
  // Ten days of a phone discharging by day and charging at night, off for one night.
  std::string log = "time,level,state\n";
  for (int t = 0; t <= 10 * 86400; t += 600) {
    if (t > 4 * 86400 + 3600 && t < 5 * 86400) continue;
    int hour = t / 3600 % 24;
    bool charging = hour >= 22;
    int level = charging ? 20 + (hour - 22) * 30 : 90 - hour * 3;
    log += std::to_string(1767225600 + t) + "," + std::to_string(level) + "," +
           (charging ? "charging" : "discharging") + "\n";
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
  size_t widths = 0;
  for (size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = out.substr(start, end - start);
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
}

}  // namespace
