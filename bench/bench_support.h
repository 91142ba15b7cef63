// What every benchmark program shares: a fresh device root of its own, a reporter that keeps
// each benchmark's figures for the summary the program prints after the table, and the run.
#pragma once

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "device_control.h"

namespace bench {

// build/bench-roots/<name>, emptied, as the device root, with its documents folder.
inline void UseFreshDeviceRoot(const std::string& name) {
  const std::string root = std::string(ZEN_BINARY_DIR) + "/bench-roots/" + name;
  std::filesystem::remove_all(root);
  simdev::SetRoot(root);
  std::filesystem::create_directories(simdev::HostPath(simdev::DocumentsFolder()));
}

// The console table in plain text (the figures are read in logs as often as on a terminal), and
// each benchmark's figures by name; with repetitions, the median stands for the run.
class FigureReporter : public benchmark::ConsoleReporter {
 public:
  struct Figures {
    double realTime = 0;  // per iteration, in the benchmark's own time unit
    double cpuTime = 0;
    double itemsPerSecond = 0;
    double bytesPerSecond = 0;
    std::map<std::string, double> counters;  // the benchmark's own
  };

  FigureReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations == 0) continue;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      Figures& f = figures_[run.run_name.str()];
      f.realTime = run.GetAdjustedRealTime();
      f.cpuTime = run.GetAdjustedCPUTime();
      auto items = run.counters.find("items_per_second");
      if (items != run.counters.end()) f.itemsPerSecond = items->second;
      auto bytes = run.counters.find("bytes_per_second");
      if (bytes != run.counters.end()) f.bytesPerSecond = bytes->second;
      for (const auto& counter : run.counters) f.counters[counter.first] = counter.second;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Zeros for a benchmark that did not run.
  Figures Of(const std::string& name) const {
    auto it = figures_.find(name);
    return it == figures_.end() ? Figures() : it->second;
  }
  const std::map<std::string, Figures>& All() const { return figures_; }

 private:
  std::map<std::string, Figures> figures_;
};

// Runs the registered benchmarks into reporter; false on an unknown argument.
inline bool RunBenchmarks(int* argc, char** argv, FigureReporter* reporter) {
  benchmark::Initialize(argc, argv);
  if (benchmark::ReportUnrecognizedArguments(*argc, argv)) return false;
  benchmark::RunSpecifiedBenchmarks(reporter);
  benchmark::Shutdown();
  return true;
}

}  // namespace bench
