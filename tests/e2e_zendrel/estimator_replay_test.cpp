// The two estimators of the plug-in replayed side by side on the published traces at a refresh
// of 60 s: the banded estimator against the mean of the last 200 steps on every figure, and the
// learned rates' figures the same as in a replay of that estimator alone.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "zendrel_process.h"

namespace fs = std::filesystem;

namespace {

struct Figures {
  std::string line;
  std::vector<double> values;  // discharge median, p90, charge median, p90, in percent
};

// The summary's accuracy line of the estimator, and its four figures.
Figures FiguresOf(const std::string& out, const std::string& estimator) {
  std::istringstream lines(out);
  Figures f;
  while (std::getline(lines, f.line)) {
    if (f.line.find(estimator) == std::string::npos) continue;
    const std::regex percent("([0-9.]+)%");
    for (std::sregex_iterator m(f.line.begin(), f.line.end(), percent), end; m != end; ++m)
      f.values.push_back(std::stod((*m)[1]));
    return f;
  }
  return {};
}

struct TraceCase {
  const char* name;
  const char* path;  // below the shared traces folder
};
// A case prints as its row's name, in test listings and failures alike.
void PrintTo(const TraceCase& c, std::ostream* os) { *os << c.name; }

class EstimatorsOnSharedTrace : public ::testing::TestWithParam<TraceCase> {};

TEST_P(EstimatorsOnSharedTrace, BandedBeatsTheStepMeanAndTheLearnedRatesAreUnchanged) {
  const fs::path trace = fs::path(ZEN_SOURCE_DIR) / ".." / "shared" / "traces" / GetParam().path;
  if (!fs::exists(trace)) GTEST_SKIP() << "the shared traces are not on this machine";
  const fs::path out = e2e::Scratch(std::string("estimators-") + GetParam().name);
  // The bundled example layout refreshes every 60 s.
  e2e::Run both = e2e::Zendrel({"simulate", "--trace", trace.string(), "--out", (out / "both").string(), "--frames",
                                "none", "--compare-estimators"});
  e2e::Run alone = e2e::Zendrel({"simulate", "--trace", trace.string(), "--out", (out / "alone").string(), "--frames",
                                 "none"});
  std::printf("%s%s", both.out.c_str(), both.err.c_str());
  ASSERT_EQ(0, both.status);
  ASSERT_EQ(0, alone.status) << alone.err;

  const Figures banded = FiguresOf(both.out, "Zendrel banded");
  const Figures mean = FiguresOf(both.out, "Mean of the last 200 step durations");
  ASSERT_EQ(4u, banded.values.size()) << banded.line;
  ASSERT_EQ(4u, mean.values.size()) << mean.line;
  const char* figure[4] = {"discharge median", "discharge p90", "charge median", "charge p90"};
  for (int i = 0; i < 4; ++i)
    EXPECT_LT(banded.values[i], mean.values[i]) << figure[i] << "\n" << banded.line << "\n" << mean.line;

  const Figures rates = FiguresOf(both.out, "Zendrel (10 x its learned rate)");
  ASSERT_EQ(4u, rates.values.size()) << rates.line;
  EXPECT_EQ(FiguresOf(alone.out, "Zendrel (10 x its learned rate)").line, rates.line);
  EXPECT_EQ(mean.line, FiguresOf(alone.out, "Mean of the last 200 step durations").line);

  // The banded replay draws the estimate it reports.
  EXPECT_EQ(std::string::npos, both.out.find("does not match"));
  // Its time for the next levels is a column of its own rows; the learned rates have none.
  size_t levelsGiven = 0;
  for (const auto& row : e2e::CsvRows(out / "both" / "estimates-banded.csv"))
    levelsGiven += row.size() > e2e::kNextLevels && std::stol(row[e2e::kNextLevels]) > 0;
  EXPECT_GT(levelsGiven, 0u);
  for (const auto& row : e2e::CsvRows(out / "both" / "estimates.csv")) ASSERT_LE(row.size(), size_t(e2e::kNextLevels));
  const std::string html = e2e::ReadText(out / "both" / "report.html");
  EXPECT_NE(std::string::npos, html.find("Zendrel banded (its next 10 levels)"));
}

INSTANTIATE_TEST_SUITE_P(Traces, EstimatorsOnSharedTrace,
                         ::testing::Values(TraceCase{"android_2011", "android-2011-6days.csv"},
                                           TraceCase{"android_2025", "android-2025-daily"}),
                         e2e::CaseName());

}  // namespace
