// Cost of one host event's battery work: the status refresh plus the percent and time texts,
// beside a baseline that takes the same power sample and makes the same two texts with the C
// library's swprintf; and the same work on an event that learns, keeping the rate or learning a
// new one (each writes the rate file).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "battery/duration_text.h"
#include "battery/estimator.h"
#include "battery/rate_file.h"
#include "bench_support.h"
#include "callgrind_count.h"
#include "device_control.h"

namespace {

// On battery at 57 percent with the reference at 56: the estimator estimates but never learns,
// so no event touches the rate file. The last style code costs the longest lookup.
const BYTE kPercent = 57;
const char16_t kStyle[] = u" d  h  m";

void SetUpDevice() {
  bench::UseFreshDeviceRoot("battery");
  WriteRates(1100, 700);
  simdev::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, kPercent);
}

void SetUpState(PluginState& s) {
  std::memcpy(s.m_format, kStyle, sizeof kStyle);
  StartTracking(s, true);
  s.m_elapsedSeconds = 60000;
}

// What the baseline keeps: the same sample, rate and texts, in the C library's wide characters.
struct BaselineState {
  SYSTEM_POWER_STATUS_EX2 powerStatus;
  LONG dischargeRate;
  wchar_t percentText[kPercentTextCapacity];
  wchar_t timeText[kTimeTextCapacity];
};

}  // namespace

extern "C" __attribute__((noinline)) void BatteryPluginEvent(PluginState* s) {
  RefreshStatus(*s);
  BuildStatusTexts(*s);
}

extern "C" __attribute__((noinline)) void BatteryLearningEvent(PluginState* s) {
  RefreshStatus(*s);
  BuildStatusTexts(*s);
}

extern "C" __attribute__((noinline)) void BatteryBaselineEvent(BaselineState* b) {
  GetSystemPowerStatusEx2(&b->powerStatus, sizeof(b->powerStatus), TRUE);
  const int percent = b->powerStatus.BatteryLifePercent;
  const int remaining = percent * b->dischargeRate;
  const int days = (remaining / 3600) / 24;
  const int hours = (remaining - days * 86400) / 3600;
  const int minutes = (remaining - (days * 24 + hours) * 3600) / 60;
  std::swprintf(b->percentText, kPercentTextCapacity, L"%d%%", percent);
  if (days == 0 && hours == 0 && minutes == 0) {
    std::swprintf(b->timeText, kTimeTextCapacity, L"------");
  } else {
    std::swprintf(b->timeText, kTimeTextCapacity, L"%d d %d h %d m", days, hours, minutes);
  }
}

namespace {

void BM_PluginEvent(benchmark::State& state) {
  PluginState s;
  SetUpState(s);
  for (auto _ : state) {
    BatteryPluginEvent(&s);
    benchmark::DoNotOptimize(s.m_timeText);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  if (s.m_dischargeRate != 700) state.SkipWithError("the benchmark learned a rate");
}
BENCHMARK(BM_PluginEvent);

// The event that learns: below the reference the discharge rate moves halfway to the time the
// last percent took, and the rate file is read and replaced. range(0) 1: alternating elapsed
// times change the rate at every event; 0: the same elapsed time settles the rate.
void BM_PluginLearningEvent(benchmark::State& state) {
  PluginState s;
  SetUpState(s);
  simdev::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, kPercent - 2);
  const bool changes = state.range(0) != 0;
  unsigned n = 0;
  for (int i = 0; i < 64; ++i) {
    s.m_elapsedSeconds = changes && (n++ & 1) ? 90000 : 60000;
    BatteryLearningEvent(&s);
  }
  const LONG settled = s.m_dischargeRate;
  for (auto _ : state) {
    s.m_elapsedSeconds = changes && (n++ & 1) ? 90000 : 60000;
    BatteryLearningEvent(&s);
    benchmark::DoNotOptimize(s.m_timeText);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  simdev::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, kPercent);
  if (s.m_dischargeRate == 700) state.SkipWithError("the benchmark learned nothing");
  if (!changes && s.m_dischargeRate != settled) state.SkipWithError("the rate did not settle");
  WriteRates(1100, 700);
}
BENCHMARK(BM_PluginLearningEvent)->ArgName("changes")->Arg(1)->Arg(0);

void BM_BaselineEvent(benchmark::State& state) {
  BaselineState b = {};
  b.dischargeRate = 700;
  for (auto _ : state) {
    BatteryBaselineEvent(&b);
    benchmark::DoNotOptimize(b.timeText);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BaselineEvent);

// Keeps each run's events per second for the summary.
std::string Utf8OfWide(const wchar_t* text) {
  std::u16string units;
  for (; *text != 0; ++text) units.push_back((char16_t)*text);
  return simdev::ToUtf8(units);
}

// The plug-in's texts and the baseline's must be the same, or the comparison means nothing.
bool SameTexts() {
  PluginState s;
  SetUpState(s);
  BatteryPluginEvent(&s);
  BaselineState b = {};
  b.dischargeRate = 700;
  BatteryBaselineEvent(&b);
  const std::string time = simdev::ToUtf8(s.m_timeText);
  const std::string percent = simdev::ToUtf8(s.m_percentText);
  std::printf("texts: plug-in \"%s\" \"%s\", baseline \"%s\" \"%s\"\n", percent.c_str(), time.c_str(),
              Utf8OfWide(b.percentText).c_str(), Utf8OfWide(b.timeText).c_str());
  return time == Utf8OfWide(b.timeText) && percent == Utf8OfWide(b.percentText);
}

int RunOneEvent(const std::string& function) {
  PluginState s;
  SetUpState(s);
  BaselineState b = {};
  b.dischargeRate = 700;
  // A first event outside the measured function, so first-call work is not counted.
  RefreshStatus(s);
  BuildStatusTexts(s);
  StringCchPrintfW(s.m_scratch, kScratchCapacity, TEXT("%d"), 1);
  wchar_t warm[8];
  std::swprintf(warm, 8, L"%d", 1);
  if (function == "BatteryPluginEvent") {
    BatteryPluginEvent(&s);
  } else if (function == "BatteryLearningEvent") {
    simdev::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, kPercent - 2);
    RefreshStatus(s);
    s.m_elapsedSeconds = 90000;
    BatteryLearningEvent(&s);
  } else if (function == "BatteryBaselineEvent") {
    BatteryBaselineEvent(&b);
  } else {
    std::fprintf(stderr, "no event named %s\n", function.c_str());
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* function = callgrind_count::OneEventRequested(argc, argv)) {
    SetUpDevice();
    return RunOneEvent(function);
  }
  SetUpDevice();
  if (!SameTexts()) {
    std::printf("the plug-in's texts differ from the baseline's\n");
    return 1;
  }
  bench::FigureReporter reporter;
  if (!bench::RunBenchmarks(&argc, argv, &reporter)) return 1;

  const double plugin = reporter.Of("BM_PluginEvent").itemsPerSecond;
  const double baseline = reporter.Of("BM_BaselineEvent").itemsPerSecond;
  std::printf("events per second: plug-in %.0f, swprintf baseline %.0f\n", plugin, baseline);
  if (baseline > 0) std::printf("ratio plug-in / baseline: %.2f (1.00 = as fast)\n", plugin / baseline);
  std::printf("target: 5000000 events per second and no slower than the baseline: %s\n",
              plugin >= 5e6 && plugin >= baseline ? "met" : "NOT met");
  const double event = reporter.Of("BM_PluginEvent").cpuTime;
  const double writing = reporter.Of("BM_PluginLearningEvent/changes:1").cpuTime;
  const double confirming = reporter.Of("BM_PluginLearningEvent/changes:0").cpuTime;
  std::printf("an event that learns: %.0f ns when the rate stays (%.0f times one that does not learn), %.0f ns when "
              "it changes (%.0f times); both write the rate file\n",
              confirming, event > 0 ? confirming / event : 0.0, writing, event > 0 ? writing / event : 0.0);
  callgrind_count::Print("plug-in", "BatteryPluginEvent");
  callgrind_count::Print("plug-in, an event that learns", "BatteryLearningEvent");
  callgrind_count::Print("swprintf baseline", "BatteryBaselineEvent");
  return 0;
}
