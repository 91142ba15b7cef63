// zendrel simulate of the six-day Android log at a refresh of 60 seconds, every paint rendered in
// memory and frames written only on change, run as a process on one core, several times. The
// command's own --profile figures are reported as the median and spread of the runs: the whole
// run, the plug-in's OnEvent (its own code apart from the simulated device's calls), the host's
// share and its frames. Beside them, measured right after each run, the file work the plug-in's
// contract asks of that replay, done with plain system calls:
// both skin pictures read at every paint, and the rate file replaced at every change of a rate
// (the new 8 bytes written beside it, the old file removed, the new one moved in).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "formats/rate_file_format.h"
#include "target_line.h"

namespace fs = std::filesystem;

namespace {

const int kRuns = 5;

struct RunFigures {
  double total = 0, plugin = 0, pluginOwn = 0, device = 0, host = 0, frames = 0;
  double floor = 0;  // the contract's file work, done right after this run
  unsigned long long paints = 0, filesWritten = 0;
  double hostShare() const { return total > 0 ? 100 * host / total : 0; }
  double pluginOverFloor() const { return floor > 0 ? plugin / floor : 0; }
};

std::vector<RunFigures> g_runs;

int FirstAllowedCore() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  for (int core = 0; core < CPU_SETSIZE; ++core)
    if (CPU_ISSET(core, &set)) return core;
  return 0;
}

// The floor: the same file work on the same kind of folder as the replay's device root.
bool ReadWhole(const std::string& path, std::vector<char>* buffer) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0;
  if (ok) {
    buffer->resize(static_cast<size_t>(st.st_size));
    ok = read(fd, buffer->data(), buffer->size()) == static_cast<ssize_t>(buffer->size());
  }
  close(fd);
  return ok;
}

bool WriteWhole(const std::string& path, const char* bytes, size_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = write(fd, bytes, size) == static_cast<ssize_t>(size);
  return close(fd) == 0 && ok;
}

double FileWorkSeconds(unsigned long long paints, unsigned long long rateChanges) {
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (fs::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0) base = "/dev/shm";
  const fs::path dir = base / ("zendrel-bench-floor-" + std::to_string(getpid()));
  fs::create_directories(dir, ec);
  const std::string gauge = (dir / "gauge.bmp").string(), icon = (dir / "power.bmp").string();
  fs::copy_file(fs::path(ZEN_SOURCE_DIR) / "examples" / "gauge.bmp", gauge, ec);
  fs::copy_file(fs::path(ZEN_SOURCE_DIR) / "examples" / "power.bmp", icon, ec);
  const std::string rates = (dir / simdev::ToUtf8(kRateFileName)).string();
  const std::string pending = (dir / simdev::ToUtf8(kRatePendingFileName)).string();
  BYTE bytes[kRateFileSize];
  PutLittleEndian32(bytes + kRateFileChargeRate, 1);
  PutLittleEndian32(bytes + kRateFileDischargeRate, 2);
  WriteWhole(rates, reinterpret_cast<const char*>(bytes), sizeof bytes);
  std::vector<char> buffer;
  const auto start = std::chrono::steady_clock::now();
  for (unsigned long long i = 0; i < paints; ++i) {
    ReadWhole(gauge, &buffer);
    ReadWhole(icon, &buffer);
  }
  for (unsigned long long i = 0; i < rateChanges; ++i) {
    bytes[kRateFileDischargeRate] = static_cast<BYTE>(i);
    WriteWhole(pending, reinterpret_cast<const char*>(bytes), sizeof bytes);
    unlink(rates.c_str());
    rename(pending.c_str(), rates.c_str());
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  fs::remove_all(dir, ec);
  return seconds;
}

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
  for (auto _ : state) {
    // Into a fresh folder: clearing an earlier run's thousands of frames is not part of the replay.
    state.PauseTiming();
    std::error_code ec;
    fs::remove_all(out, ec);
    state.ResumeTiming();
    // taskset keeps the run on one core where it is available: the first this program may use.
    const std::string core = std::to_string(FirstAllowedCore());
    std::string command = "pin=''; taskset -c " + core + " true 2>/dev/null && pin='taskset -c " + core + "'; $pin '" +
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
    RunFigures f;
    std::sscanf(profile.c_str(),
                "profile: total %lf s (replay loop %*f s), plug-in OnEvent %lf s over %*u events (%llu paints, "
                "%llu files written on the device; the plug-in's own code %lf s, the device's calls %lf s), "
                "host %lf s = %*f%% of the run (of which frames %lf s",
                &f.total, &f.plugin, &f.paints, &f.filesWritten, &f.pluginOwn, &f.device, &f.host, &f.frames);
    // The plug-in writes the rate file (through a file beside it) only when its bytes change, as
    // its contract says, and writes no other file in this replay: the files it wrote count them.
    // Measured after each run rather than once, so that a machine whose load changes between runs
    // weighs on both sides of each ratio alike.
    f.floor = FileWorkSeconds(f.paints, f.filesWritten);
    g_runs.push_back(f);
    state.SetIterationTime(f.total);
  }
}
BENCHMARK(BM_SimulateSixDayLog)->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kSecond);

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

template <typename F>
void PrintSpread(const char* what, const char* units, F figure) {
  std::vector<double> v;
  for (const RunFigures& r : g_runs) v.push_back(figure(r));
  std::printf("  %-24s median %8.3f %s, spread %.3f to %.3f\n", what, Median(v), units,
              *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
}

}  // namespace

int main(int argc, char** argv) {
  bench::FigureReporter reporter;
  if (!bench::RunBenchmarks(&argc, argv, &reporter)) return 1;
  if (g_runs.empty()) return 0;
  std::printf("six-day replay, %zu runs:\n", g_runs.size());
  PrintSpread("whole run", "s", [](const RunFigures& r) { return r.total; });
  PrintSpread("plug-in OnEvent", "s", [](const RunFigures& r) { return r.plugin; });
  PrintSpread("  the plug-in's own code", "s", [](const RunFigures& r) { return r.pluginOwn; });
  PrintSpread("  the device's calls", "s", [](const RunFigures& r) { return r.device; });
  PrintSpread("host", "s", [](const RunFigures& r) { return r.host; });
  PrintSpread("host's frames", "s", [](const RunFigures& r) { return r.frames; });
  PrintSpread("host share", "%", [](const RunFigures& r) { return r.hostShare(); });
  PrintSpread("file work after each run", "s", [](const RunFigures& r) { return r.floor; });
  PrintSpread("OnEvent over file work", "x", [](const RunFigures& r) { return r.pluginOverFloor(); });
  std::vector<double> shares;
  for (const RunFigures& r : g_runs) shares.push_back(r.hostShare());
  std::printf("file work the contract asks of the replay: %llu paints x 2 pictures read, %llu rate-file "
              "replacements\n",
              g_runs.front().paints, g_runs.front().filesWritten);
  target_line::AtMost("host share of the six-day replay with frames on change", Median(shares), 25, "%", 1.0);
  // The run whose ratio is the median one, against the file work measured right after it.
  std::vector<RunFigures> byRatio = g_runs;
  std::sort(byRatio.begin(), byRatio.end(),
            [](const RunFigures& a, const RunFigures& b) { return a.pluginOverFloor() < b.pluginOverFloor(); });
  const RunFigures& middle = byRatio[byRatio.size() / 2];
  target_line::AtMost("the plug-in's OnEvent against the file work its contract asks (the median run)", middle.plugin,
                      middle.floor, "s", 2.0);
  return 0;
}
