// zendrel simulate of the six-day Android log at a refresh of 60 seconds, every paint rendered in
// memory and frames written only on change, run as a process on one core. The command's own
// --profile figures are reported: the whole run and the host's share beside the plug-in's OnEvent.
#include <benchmark/benchmark.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bench_support.h"

namespace fs = std::filesystem;

namespace {

void BM_SimulateSixDayLog(benchmark::State& state) {
  fs::path trace = fs::path(ZEN_SOURCE_DIR) / ".." / "shared" / "traces" / "android-2011-6days.csv";
  fs::path zendrel = fs::path(ZEN_BINARY_DIR) / "bin" / "zendrel";
  if (!fs::exists(trace) || !fs::exists(zendrel)) {
    state.SkipWithError("needs build/bin/zendrel and the shared traces");
    for (auto _ : state) {
    }
    return;
  }
  fs::path out = fs::path(ZEN_BINARY_DIR) / "bench-simulate";
  fs::path log = out.string() + ".txt";
  double total = 0, plugin = 0, host = 0, frames = 0;
  for (auto _ : state) {
    // Into a fresh folder: clearing an earlier run's thousands of frames is not part of the replay.
    state.PauseTiming();
    std::error_code ec;
    fs::remove_all(out, ec);
    state.ResumeTiming();
    // taskset keeps the run on one core where it is available.
    std::string command = "pin=''; taskset -c 0 true 2>/dev/null && pin='taskset -c 0'; $pin '" +
                          zendrel.string() + "' simulate --trace '" + trace.string() +
                          "' --layout '" + (fs::path(ZEN_SOURCE_DIR) / "examples" / "layout.xml").string() +
                          "' --out '" + out.string() + "' --frames changes --profile > '" + log.string() + "' 2>&1";
    int status = std::system(command.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("zendrel simulate failed");
      break;
    }
    std::ifstream in(log);
    std::string line, profile;
    while (std::getline(in, line))
      if (line.rfind("profile:", 0) == 0) profile = line;
    std::printf("%s\n", profile.c_str());
    std::sscanf(profile.c_str(), "profile: total %lf s (replay loop %*f s), plug-in OnEvent %lf s over %*u events, "
                                 "host %lf s = %*f%% of the run (of which frames %lf s",
                &total, &plugin, &host, &frames);
    state.SetIterationTime(total);
  }
  state.counters["total_s"] = total;
  state.counters["plugin_OnEvent_s"] = plugin;
  state.counters["host_s"] = host;
  state.counters["host_share_pct"] = total > 0 ? 100 * host / total : 0;
  state.counters["host_frames_s"] = frames;
}
BENCHMARK(BM_SimulateSixDayLog)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  bench::FigureReporter reporter;
  return bench::RunBenchmarks(&argc, argv, &reporter) ? 0 : 1;
}
