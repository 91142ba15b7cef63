// zendrel lint of layouts with many repeated <skin> elements (25,000 to 200,000, beside the
// example's pictures), each run as a process several times: the median time of each size, and
// whether twice the elements take about twice the time, as a reading of the layout that grows with
// its size should.
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "target_line.h"

namespace fs = std::filesystem;

namespace {

const int kRuns = 3;
const int kSizes[] = {25000, 50000, 100000, 200000};

void WriteLayout(const fs::path& path, int skins) {
  std::ofstream out(path);
  out << "<plugin refresh=\"60\" height=\"44\" marge_left=\"4\" marge_right=\"10\">\n";
  for (int i = 0; i < skins; ++i)
    out << "  <skin unselected=\"gauge.bmp\" selected=\"gauge-selected.bmp\" x=\"26\" y=\"8\"/>\n";
  out << "  <percent x=\"120\" y=\"5\" font-size=\"16\"/>\n</plugin>\n";
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  const fs::path zendrel = fs::path(ZEN_BINARY_DIR) / "bin" / "zendrel";
  if (!fs::exists(zendrel)) {
    std::printf("bench_lint: needs %s\n", zendrel.string().c_str());
    return 1;
  }
  const fs::path dir = fs::path(ZEN_BINARY_DIR) / "bench-lint";
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  for (const char* picture : {"gauge.bmp", "gauge-selected.bmp"})
    fs::copy_file(fs::path(ZEN_SOURCE_DIR) / "examples" / picture, dir / picture);
  std::vector<double> medians;
  for (int skins : kSizes) {
    const fs::path layout = dir / ("skins-" + std::to_string(skins) + ".xml");
    WriteLayout(layout, skins);
    const std::string command = "'" + zendrel.string() + "' lint '" + layout.string() + "' > /dev/null 2>&1";
    std::vector<double> seconds;
    for (int run = 0; run < kRuns; ++run) {
      const auto start = std::chrono::steady_clock::now();
      const int status = std::system(command.c_str());
      seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      // Warnings for the repeated elements, no error: lint exits 0.
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::printf("bench_lint: zendrel lint of %d elements failed\n", skins);
        return 1;
      }
    }
    medians.push_back(Median(seconds));
    std::printf("lint of %6d <skin> elements: median %.3f s of %d runs (%.3f to %.3f)\n", skins, medians.back(),
                kRuns, *std::min_element(seconds.begin(), seconds.end()),
                *std::max_element(seconds.begin(), seconds.end()));
  }
  for (size_t i = 1; i < medians.size(); ++i) {
    const std::string what = "lint of " + std::to_string(kSizes[i]) + " elements against " +
                             std::to_string(kSizes[i - 1]);
    target_line::AtMost(what.c_str(), medians[i], medians[i - 1], "s", 2.3);
  }
  target_line::AtMost("lint of 200000 <skin> elements against 2 s", medians.back(), 2.0, "s", 1.0);
  fs::remove_all(dir, ec);
  return 0;
}
