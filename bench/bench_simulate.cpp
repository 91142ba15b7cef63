// zendrel simulate of the six-day Android log at a refresh of 60 seconds, every paint rendered in
// memory and frames written only on change (on a core of their own), run as a process on two
// cores, several times, with the device's kept folder listings and without them in turn. The
// command's own --profile figures are reported as the median and spread of the runs: the whole
// run, the plug-in's OnEvent (its own code apart from the simulated device's calls), the host's
// share and its frames (the replay's own wall-clock time for them). Beside them,
// measured right after each run, the floor of what the replay must do:
// - for OnEvent, the file work the plug-in's contract asks (both skin pictures read at every paint,
//   the rate file read and replaced at every write: its 8 bytes read, the new ones written
//   beside it, the old file removed, the new one moved in) with plain system calls, and each paint's pixel passes and
//   texts' pixels by bare loops;
// - for a written frame, the same PNG file created and written, its pixels deflated at level 1.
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

#include <libdeflate.h>

#include "bench_support.h"
#include "formats/rate_file_format.h"
#include "paint_floor.h"
#include "target_line.h"

namespace fs = std::filesystem;

namespace {

const int kRuns = 5;

struct RunFigures {
  bool keptListings = true;
  double total = 0, plugin = 0, pluginOwn = 0, device = 0, host = 0, frames = 0;
  double fileWork = 0, pixelWork = 0;  // the floor of OnEvent, done right after this run
  double frameFloor = 0;               // the floor of the frames written, done right after this run
  unsigned long long paints = 0, filesWritten = 0, framesWritten = 0;
  double floor() const { return fileWork + pixelWork; }
  double hostShare() const { return total > 0 ? 100 * host / total : 0; }
  double pluginOverFloor() const { return floor() > 0 ? plugin / floor() : 0; }
  double frame() const { return framesWritten ? frames / framesWritten : 0; }
  double framePerFloor() const { return frameFloor > 0 ? frames / frameFloor : 0; }
};

std::vector<RunFigures> g_runs;

// The first two cores this program may use ("3,5"), or the one it has: the replay on one, its
// frames written on the other.
std::string TwoAllowedCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return "0";
  std::string cores;
  int found = 0;
  for (int core = 0; core < CPU_SETSIZE && found < 2; ++core)
    if (CPU_ISSET(core, &set)) cores += (found++ ? "," : "") + std::to_string(core);
  return cores.empty() ? "0" : cores;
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

double FileWorkSeconds(unsigned long long paints, unsigned long long rateWrites) {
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
  for (unsigned long long i = 0; i < rateWrites; ++i) {
    ReadWhole(rates, &buffer);
    bytes[kRateFileDischargeRate] = static_cast<BYTE>(i);
    WriteWhole(pending, reinterpret_cast<const char*>(bytes), sizeof bytes);
    unlink(rates.c_str());
    rename(pending.c_str(), rates.c_str());
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  fs::remove_all(dir, ec);
  return seconds;
}

// The pixel work of the replay's paints: each paint's pixel passes and texts' pixels, as the
// example skin needs them, by bare loops.
double PixelWorkSeconds(unsigned long long paints) {
  paint_floor::Scene scene;
  paint_floor::SetUpScene(&scene, "simulate-floor");
  paint_floor::Floor floor;
  paint_floor::SetUpFloor(scene, &floor);
  const auto start = std::chrono::steady_clock::now();
  for (unsigned long long i = 0; i < paints; ++i) {
    paint_floor::FloorPixelsAndTexts(&floor);
    benchmark::DoNotOptimize(floor.screen.data());
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  paint_floor::TearDownScene(&scene);
  return seconds;
}

// A PNG's image data, inflated: the filtered rows that its writer deflated.
bool FilteredRows(const std::vector<char>& png, libdeflate_decompressor* inflater, std::vector<uint8_t>* rows) {
  std::vector<uint8_t> deflated;
  uint32_t width = 0, height = 0;
  auto be32 = [&](size_t at) {
    const auto* b = reinterpret_cast<const uint8_t*>(png.data() + at);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
  };
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = be32(at);
    const std::string type(png.data() + at + 4, 4);
    if (at + 12 + length > png.size()) return false;
    if (type == "IHDR" && length >= 8) width = be32(at + 8), height = be32(at + 12);
    if (type == "IDAT") deflated.insert(deflated.end(), png.data() + at + 8, png.data() + at + 8 + length);
    at += 12 + length;
  }
  rows->resize(static_cast<size_t>(height) * (4 * width + 1));
  size_t size = 0;
  if (libdeflate_zlib_decompress(inflater, deflated.data(), deflated.size(), rows->data(), rows->size(), &size) !=
      LIBDEFLATE_SUCCESS)
    return false;
  rows->resize(size);
  return true;
}

// The floor of the frames a run wrote: each of its PNG files, on the same disk, created and
// written whole, with its filtered rows deflated at level 1 by one compressor kept for the run.
double FrameFloorSeconds(const fs::path& frames, unsigned long long* counted) {
  std::error_code ec;
  const fs::path dir = frames.parent_path() / "floor-frames";
  fs::remove_all(dir, ec);
  fs::create_directories(dir, ec);
  libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
  libdeflate_compressor* deflater = libdeflate_alloc_compressor(1);
  std::vector<char> png;
  std::vector<uint8_t> rows, out;
  std::chrono::duration<double> spent(0);
  *counted = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(frames, ec)) {
    if (e.path().extension() != ".png" || !ReadWhole(e.path().string(), &png) || !FilteredRows(png, inflater, &rows))
      continue;
    out.resize(libdeflate_zlib_compress_bound(deflater, rows.size()));
    const std::string target = (dir / e.path().filename()).string();
    const auto start = std::chrono::steady_clock::now();
    const size_t n = libdeflate_zlib_compress(deflater, rows.data(), rows.size(), out.data(), out.size());
    benchmark::DoNotOptimize(n);
    WriteWhole(target, png.data(), png.size());
    spent += std::chrono::steady_clock::now() - start;
    ++*counted;
  }
  libdeflate_free_compressor(deflater);
  libdeflate_free_decompressor(inflater);
  fs::remove_all(dir, ec);
  return spent.count();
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
  bool keptListings = true;
  for (auto _ : state) {
    // Into a fresh folder: clearing an earlier run's thousands of frames is not part of the replay.
    state.PauseTiming();
    std::error_code ec;
    fs::remove_all(out, ec);
    state.ResumeTiming();
    // taskset keeps the run on two cores where they are available: the first this program may use.
    const std::string core = TwoAllowedCores();
    std::string command = std::string(keptListings ? "" : "export ZENDREL_KEPT_LISTINGS=off; ") + "pin=''; taskset -c " + core + " true 2>/dev/null && pin='taskset -c " + core + "'; $pin '" +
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
                "host %lf s = %*f%% of the run (of which frames %lf s for %llu written",
                &f.total, &f.plugin, &f.paints, &f.filesWritten, &f.pluginOwn, &f.device, &f.host, &f.frames,
                &f.framesWritten);
    f.keptListings = keptListings;
    keptListings = !keptListings;
    // The plug-in writes no file but the rate file (through a file beside it) in this replay: the
    // files it wrote count the rate file's replacements. Measured after each run rather than once,
    // so that a machine whose load changes between runs weighs on both sides of each ratio alike.
    f.fileWork = FileWorkSeconds(f.paints, f.filesWritten);
    f.pixelWork = PixelWorkSeconds(f.paints);
    unsigned long long counted = 0;
    f.frameFloor = FrameFloorSeconds(out / "frames", &counted);
    if (counted != f.framesWritten) {
      state.SkipWithError("the frames on disk are not the frames the run wrote");
      break;
    }
    g_runs.push_back(f);
    state.SetIterationTime(f.total);
  }
}
BENCHMARK(BM_SimulateSixDayLog)->UseManualTime()->Iterations(2 * kRuns)->Unit(benchmark::kSecond);

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

template <typename F>
void PrintSpread(const std::vector<RunFigures>& runs, const char* what, const char* units, F figure) {
  std::vector<double> v;
  for (const RunFigures& r : runs) v.push_back(figure(r));
  std::printf("  %-24s median %8.3f %s, spread %.3f to %.3f\n", what, Median(v), units,
              *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
}

// The run whose ratio is the median one among those given, with its floor measured right after it.
template <typename F>
RunFigures MedianRun(std::vector<RunFigures> runs, F ratio) {
  std::sort(runs.begin(), runs.end(), [&](const RunFigures& a, const RunFigures& b) { return ratio(a) < ratio(b); });
  return runs[runs.size() / 2];
}

void PrintRuns(const std::vector<RunFigures>& runs, const char* title) {
  std::printf("six-day replay, %s, %zu runs:\n", title, runs.size());
  PrintSpread(runs, "whole run", "s", [](const RunFigures& r) { return r.total; });
  PrintSpread(runs, "plug-in OnEvent", "s", [](const RunFigures& r) { return r.plugin; });
  PrintSpread(runs, "  the plug-in's own code", "s", [](const RunFigures& r) { return r.pluginOwn; });
  PrintSpread(runs, "  the device's calls", "s", [](const RunFigures& r) { return r.device; });
  PrintSpread(runs, "host", "s", [](const RunFigures& r) { return r.host; });
  PrintSpread(runs, "host's frames", "s", [](const RunFigures& r) { return r.frames; });
  PrintSpread(runs, "host share", "%", [](const RunFigures& r) { return r.hostShare(); });
  PrintSpread(runs, "file work after each run", "s", [](const RunFigures& r) { return r.fileWork; });
  PrintSpread(runs, "pixel and text work", "s", [](const RunFigures& r) { return r.pixelWork; });
  PrintSpread(runs, "OnEvent over its floor", "x", [](const RunFigures& r) { return r.pluginOverFloor(); });
  PrintSpread(runs, "a written frame", "ms", [](const RunFigures& r) { return 1000 * r.frame(); });
  PrintSpread(runs, "frame floor", "ms",
              [](const RunFigures& r) { return r.framesWritten ? 1000 * r.frameFloor / r.framesWritten : 0; });
}

}  // namespace

int main(int argc, char** argv) {
  bench::FigureReporter reporter;
  if (!bench::RunBenchmarks(&argc, argv, &reporter)) return 1;
  std::vector<RunFigures> kept, walked;
  for (const RunFigures& r : g_runs) (r.keptListings ? kept : walked).push_back(r);
  if (kept.empty() || walked.empty()) return 0;
  PrintRuns(walked, "the device's kept folder listings off");
  PrintRuns(kept, "the device's kept folder listings on");
  std::printf("work the replay must do: %llu paints x 2 pictures read, their pixel passes and texts' pixels, %llu "
              "rate-file replacements; %llu frames written\n",
              kept.front().paints, kept.front().filesWritten, kept.front().framesWritten);
  const RunFigures event = MedianRun(kept, [](const RunFigures& r) { return r.pluginOverFloor(); });
  target_line::AtMost("the plug-in's OnEvent in the replay against the file, pixel and text work it must do (the "
                      "median run)",
                      event.plugin, event.floor(), "s", 1.5);
  const RunFigures frame = MedianRun(kept, [](const RunFigures& r) { return r.framePerFloor(); });
  target_line::AtMost("a written frame against creating its file, deflating at level 1 and writing the same PNG (the "
                      "median run)",
                      1000 * frame.frame(), frame.framesWritten ? 1000 * frame.frameFloor / frame.framesWritten : 0,
                      "ms", 1.3);
  std::vector<double> on, off;
  for (const RunFigures& r : kept) on.push_back(r.plugin);
  for (const RunFigures& r : walked) off.push_back(r.plugin);
  const double gain = Median(on) > 0 ? Median(off) / Median(on) : 0;
  char detail[160];
  std::snprintf(detail, sizeof detail, "OnEvent %.3f s without them against %.3f s with them (medians)", Median(off),
                Median(on));
  target_line::AtLeast("the kept folder listings speed up the replay's OnEvent", gain, detail, 1.10);
  return 0;
}
