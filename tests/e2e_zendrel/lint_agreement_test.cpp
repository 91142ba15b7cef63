// simulate and preview refuse a layout that lint calls an error, naming the finding, unless told
// to go on; a timer shorter than the home screen's minimum is raised to it, so the clock moves on.
#include <gtest/gtest.h>

#include <string>

#include "zendrel_process.h"

namespace fs = std::filesystem;

namespace {

struct ErrorLayout {
  const char* name;
  const char* layout;
  const char* finding;  // what lint, simulate and preview all say
};
// A case prints as its row's name, in test listings and failures alike.
void PrintTo(const ErrorLayout& c, std::ostream* os) { *os << c.name; }

class LintErrors : public ::testing::TestWithParam<ErrorLayout> {};

TEST_P(LintErrors, AreRefusedBySimulateAndPreviewAlike) {
  fs::path dir = e2e::Scratch(std::string("lint-agree-") + GetParam().name);
  e2e::WriteText(dir / "layout.xml", GetParam().layout);
  e2e::WriteText(dir / "log.csv", "time,level\n1767225600,80\n1767225660,80\n");
  const std::string layout = (dir / "layout.xml").string();
  e2e::Run lint = e2e::Zendrel({"lint", layout});
  EXPECT_EQ(1, lint.status);
  EXPECT_NE(std::string::npos, lint.out.find(std::string("error: ") + GetParam().finding)) << lint.out;
  e2e::Run preview = e2e::Zendrel({"preview", "--layout", layout, "--out", (dir / "sheet.png").string()});
  EXPECT_EQ(1, preview.status);
  EXPECT_NE(std::string::npos, preview.err.find(layout + ":1: " + GetParam().finding)) << preview.err;
  EXPECT_NE(std::string::npos, preview.err.find("--force"));
  e2e::Run simulate = e2e::Zendrel({"simulate", "--layout", layout, "--trace", (dir / "log.csv").string(), "--out",
                                    (dir / "out").string(), "--frames", "none"});
  EXPECT_EQ(1, simulate.status);
  EXPECT_NE(std::string::npos, simulate.err.find(layout + ":1: " + GetParam().finding)) << simulate.err;
  EXPECT_FALSE(fs::exists(dir / "out" / "report.html"));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, LintErrors,
    ::testing::Values(ErrorLayout{"tall", "<plugin refresh=\"60\" height=\"5000\"><percent x=\"2\" y=\"2\"/></plugin>\n",
                                  "height=\"5000\" is more than the 1024 pixels"},
                      ErrorLayout{"no room", "<plugin refresh=\"60\" height=\"0\"><percent x=\"2\" y=\"2\"/></plugin>\n",
                                  "height=\"0\" is 0 or less"},
                      ErrorLayout{"wrapping refresh",
                                  "<plugin refresh=\"536870912\" height=\"30\"><percent x=\"2\" y=\"2\"/></plugin>\n",
                                  "refresh=\"536870912\" times 1000 milliseconds overflows 32 bits"}),
    e2e::CaseName());

TEST(LintErrors, ForceGoesOnAndAZeroTimerIsRaisedToTheMinimum) {
  fs::path dir = e2e::Scratch("lint-force");
  // 536870912 seconds is 2^29: times 1000 it wraps to a 0 ms timer.
  e2e::WriteText(dir / "layout.xml", "<plugin refresh=\"536870912\" height=\"30\"><percent x=\"2\" y=\"2\"/></plugin>\n");
  e2e::WriteText(dir / "log.csv", "time,level\n1767225600,80\n1767225660,80\n");
  e2e::Run r = e2e::Zendrel({"simulate", "--layout", (dir / "layout.xml").string(), "--trace",
                             (dir / "log.csv").string(), "--out", (dir / "out").string(), "--frames", "none", "--force"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("error (going on, --force)"));
  // A minute at one timer every 10 ms, and the run ends.
  EXPECT_NE(std::string::npos, r.out.find("6000 timer events")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("shorter than 10 ms (the shortest 0 ms)")) << r.out;
}

}  // namespace
