// Peak memory of zendrel simulate as the log grows: the six-day Android log, then the same log
// sixteen times over (about 96 days), beside the floor of a two-row log measured in the same run;
// and a log with a 60-day gap replayed as the device left on (--restart-gaps 0), every timer event
// and paint of it. Each run is a process of its own; its peak resident size comes from wait4.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "target_line.h"

namespace fs = std::filesystem;

namespace {

// Peak resident kilobytes of one zendrel simulate run, or -1 when it failed; its wall time in seconds.
long PeakKilobytes(const fs::path& trace, const fs::path& out, const std::vector<std::string>& more = {},
                   double* seconds = nullptr) {
  const std::string zendrel = (fs::path(ZEN_BINARY_DIR) / "bin" / "zendrel").string();
  const std::string layout = (fs::path(ZEN_SOURCE_DIR) / "examples" / "layout.xml").string();
  std::vector<std::string> args = {zendrel, "simulate", "-q", "--trace", trace.string(), "--layout", layout,
                                   "--out", out.string(), "--frames", "none"};
  args.insert(args.end(), more.begin(), more.end());
  const auto start = std::chrono::steady_clock::now();
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  if (seconds) *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return usage.ru_maxrss;
}

}  // namespace

int main() {
  const fs::path six = fs::path(ZEN_SOURCE_DIR) / ".." / "shared" / "traces" / "android-2011-6days.csv";
  const fs::path dir = fs::path(ZEN_BINARY_DIR) / "bench-memory";
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ifstream in(six);
  if (!in) {
    std::printf("bench_memory: skipped, the shared traces are not on this machine\n");
    return 0;
  }
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  // The same days again and again, each copy after the last.
  const long first = std::stol(lines.front()), span = std::stol(lines.back()) - first + 120;
  {
    std::ofstream longer(dir / "sixteen-times.csv");
    for (int copy = 0; copy < 16; ++copy)
      for (const std::string& line : lines)
        longer << std::stol(line) + copy * span << line.substr(line.find(',')) << "\n";
    std::ofstream floor(dir / "two-rows.csv");
    floor << lines[0] << "\n" << lines[1] << "\n";
    std::ofstream gap(dir / "sixty-day-gap.csv");
    gap << "time,percent,status\n2020-01-01 00:00:00,80,discharging\n2020-01-01 00:10:00,79,discharging\n"
           "2020-03-01 00:10:00,78,discharging\n";
  }
  const long floorKb = PeakKilobytes(dir / "two-rows.csv", dir / "out-floor");
  const long sixKb = PeakKilobytes(six, dir / "out-six");
  const long longKb = PeakKilobytes(dir / "sixteen-times.csv", dir / "out-sixteen");
  double gapSeconds = 0;
  const long gapKb = PeakKilobytes(dir / "sixty-day-gap.csv", dir / "out-gap", {"--restart-gaps", "0"}, &gapSeconds);
  if (floorKb < 0 || sixKb < 0 || longKb < 0 || gapKb < 0) {
    std::printf("bench_memory: zendrel simulate failed (is build/bin/zendrel built?)\n");
    return 1;
  }
  std::printf("bench_memory: peak memory of zendrel simulate --frames none (wait4 ru_maxrss)\n");
  std::printf("  floor: a two-row log                      %7.1f MB\n", floorKb / 1024.0);
  std::printf("  the six-day Android log, %6zu rows       %7.1f MB (%.1f MB over the floor)\n", lines.size(),
              sixKb / 1024.0, (sixKb - floorKb) / 1024.0);
  std::printf("  the same 16 times over, %7zu rows       %7.1f MB (%.1f MB over the floor)\n", 16 * lines.size(),
              longKb / 1024.0, (longKb - floorKb) / 1024.0);
  target_line::AtMost("the replay's peak memory on a 16 times longer log against the six-day log's", longKb / 1024.0,
                      sixKb / 1024.0, "MB", 1.2);
  // 86400 timer events and as many paints at the example's refresh of 60 s.
  std::printf("  a 60-day gap, device left on (--restart-gaps 0) %7.1f MB (%.1f MB over the floor), %.1f s\n",
              gapKb / 1024.0, (gapKb - floorKb) / 1024.0, gapSeconds);
  fs::remove_all(dir);
  return 0;
}
