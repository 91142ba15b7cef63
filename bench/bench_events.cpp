// Cost of one host event through OnEvent, beside the bare status refresh and texts measured in
// the same run: a timer event (no learning) with the learned rates and with the banded estimator,
// a timer event that learns (a new rate written, or the same one confirmed),
// an information event (the box recorded by the device, not shown), and Initialize on a layout.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "battery/duration_text.h"
#include "battery/estimator.h"
#include "battery/rate_file.h"
#include "bench_support.h"
#include "callgrind_count.h"
#include "device_control.h"
#include "display/event_handling.h"
#include "formats/plugin_class.h"
#include "settings/layout_settings.h"
#include "target_line.h"

namespace {

// On battery at 57 percent with the reference at 56: the estimator estimates but never learns.
const BYTE kPercent = 57;

// Used while the example layout file is not in the tree; the same elements and attributes.
const char kInlineLayout[] =
    "<plugin clsid=\"" ZEN_PLUGIN_CLSID_TEXT "\" titre=\"Zendrel\" height=\"40\" refresh=\"60\"\n"
    "        bgimage=\"\\IPSM\\Skins\\zendrel\\background.bmp\" marge_left=\"4\" marge_right=\"4\" format=\" d  h  m\">\n"
    "  <skin x=\"4\" y=\"4\" selected=\"\\IPSM\\Skins\\zendrel\\gauge_sel.bmp\"\n"
    "        unselected=\"\\IPSM\\Skins\\zendrel\\gauge.bmp\"/>\n"
    "  <state x=\"140\" y=\"4\" selected=\"\\IPSM\\Skins\\zendrel\\state_sel.bmp\"\n"
    "         unselected=\"\\IPSM\\Skins\\zendrel\\state.bmp\"/>\n"
    "  <percent x=\"100\" y=\"6\" font-size=\"12\" font-weight=\"bold\"/>\n"
    "  <time x=\"100\" y=\"22\" font-size=\"10\"/>\n"
    "</plugin>\n";

class QuietEnvironment : public IHostEnvironment {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE InvalidatePlugin(HPLUGIN, BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetPluginTimer(HPLUGIN, DWORD) override { return S_OK; }
};

struct EventFixture {
  PluginState s;
  ImageSurface background;
  QuietEnvironment environment;
  HostEvent timer = {};
  HostEvent information = {};
  EventFixture() {
    std::memcpy(s.m_format, u" d  h  m", sizeof(u" d  h  m"));
    StartTracking(s, true);
    s.m_elapsedSeconds = 60000;
    s.m_refreshSeconds = 60;
    timer.kind = HOST_EVENT_TIMER;
    information.kind = HOST_EVENT_INFORMATION;
  }
  // The banded estimator with both means learned and a run at this level: it estimates and
  // advances its clock at every timer event, and never learns, as the rates do not.
  void SwitchToBanded() {
    s.m_estimator = kEstimatorBanded;
    BandedLearned& battery = s.m_banded.learned[kBandedBattery];
    battery.slow = 153600;
    battery.fast = 140000;
    battery.count = 40;
    for (unsigned band = 0; band < kBandedBandCount; ++band) battery.factor[band] = (WORD)(200 + 10 * band);
    BandedRun& run = s.m_banded.run;
    run.mode = kBandedBattery;
    run.level = kPercent;
    run.stepClockKnown = true;
  }
};

// Below the reference (56) every timer event learns: the discharge rate moves halfway to the
// time the last percent took, and the rate file is written when that changes its bytes.
const BYTE kLearningPercent = 55;

// Sets the elapsed time before each learning event: alternating, the rate changes every time
// (a write, as most learning events of a real discharge make); fixed, it settles and is only
// confirmed (the file is read and left alone).
struct Learning {
  EventFixture f;
  bool alternate;
  unsigned n = 0;
  explicit Learning(bool alternateElapsed) : alternate(alternateElapsed) {
    simdev::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, kLearningPercent);
    for (int i = 0; i < 64; i++) Step(false);
  }
  ~Learning() { simdev::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, kPercent); }
  void Step(bool named);
};

std::string g_layoutText;
std::string g_layoutSource;

void SetUpDevice() {
  bench::UseFreshDeviceRoot("events");
  RateFileCopy setUp;
  WriteRates(1100, 700, setUp);
  simdev::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, kPercent);

  const std::string example = std::string(ZEN_SOURCE_DIR) + "/examples/layout.xml";
  std::ifstream in(example, std::ios::binary);
  if (in) {
    g_layoutText.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    g_layoutSource = "examples/layout.xml";
  } else {
    g_layoutText = kInlineLayout;
    g_layoutSource = "an inline layout like the example (examples/layout.xml not found)";
  }
}

}  // namespace

extern "C" __attribute__((noinline)) void ZenBareRefresh(PluginState* s) {
  RefreshStatus(*s);
  BuildStatusTexts(*s);
}

extern "C" __attribute__((noinline)) void ZenTimerEvent(EventFixture* f) {
  HandleEvent(f->s, &f->environment, f->background, &f->timer);
}

extern "C" __attribute__((noinline)) void ZenBandedTimerEvent(EventFixture* f) {
  HandleEvent(f->s, &f->environment, f->background, &f->timer);
}

extern "C" __attribute__((noinline)) void ZenInformationEvent(EventFixture* f) {
  HandleEvent(f->s, &f->environment, f->background, &f->information);
}

extern "C" __attribute__((noinline)) void ZenLearningTimerEvent(EventFixture* f) {
  HandleEvent(f->s, &f->environment, f->background, &f->timer);
}

void Learning::Step(bool named) {
  f.s.m_elapsedSeconds = alternate && (n++ & 1) ? 90000 : 60000;
  if (named) ZenLearningTimerEvent(&f);
  else HandleEvent(f.s, &f.environment, f.background, &f.timer);
}

namespace {

void BM_BareRefreshAndTexts(benchmark::State& state) {
  EventFixture f;
  for (auto _ : state) {
    ZenBareRefresh(&f.s);
    benchmark::DoNotOptimize(f.s.m_timeText);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareRefreshAndTexts);

void BM_TimerEvent(benchmark::State& state) {
  EventFixture f;
  for (auto _ : state) {
    ZenTimerEvent(&f);
    benchmark::DoNotOptimize(f.s.m_elapsedSeconds);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  if (f.s.m_dischargeRate != 700) state.SkipWithError("the benchmark learned a rate");
}
BENCHMARK(BM_TimerEvent);

// A learning timer event; range(0) 1: the rate changes every event, 0: it is confirmed.
void BM_TimerEventLearning(benchmark::State& state) {
  Learning learning(state.range(0) != 0);
  const LONG before = learning.f.s.m_dischargeRate;
  for (auto _ : state) {
    learning.Step(true);
    benchmark::DoNotOptimize(learning.f.s.m_dischargeRate);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  if (state.range(0) == 0 && learning.f.s.m_dischargeRate != before) state.SkipWithError("the rate did not settle");
  LONG charge = 0, discharge = 0;
  RateFileCopy check;
  ReadRates(charge, discharge, check);
  if (discharge != learning.f.s.m_dischargeRate) state.SkipWithError("the rate file does not hold the learned rate");
}
BENCHMARK(BM_TimerEventLearning)->ArgName("changes")->Arg(1)->Arg(0);

void BM_TimerEventBanded(benchmark::State& state) {
  EventFixture f;
  f.SwitchToBanded();
  const BandedLearned learned = f.s.m_banded.learned[kBandedBattery];
  for (auto _ : state) {
    ZenBandedTimerEvent(&f);
    benchmark::DoNotOptimize(f.s.m_elapsedSeconds);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  if (f.s.m_banded.learned[kBandedBattery].slow != learned.slow || f.s.m_remainingSeconds <= 0)
    state.SkipWithError("the banded estimator learned or estimated nothing");
}
BENCHMARK(BM_TimerEventBanded);

void BM_InformationEvent(benchmark::State& state) {
  EventFixture f;
  simdev::ClearMessageBoxes();
  unsigned recorded = 0;
  for (auto _ : state) {
    ZenInformationEvent(&f);
    benchmark::DoNotOptimize(f.s.m_infoText);
    // The device keeps every box it was shown; clearing now and then keeps that list short.
    if (++recorded == 1024) {
      simdev::ClearMessageBoxes();
      recorded = 0;
    }
  }
  state.SetItemsProcessed(state.iterations());
  simdev::ClearMessageBoxes();
}
BENCHMARK(BM_InformationEvent);

void BM_InitializeLayout(benchmark::State& state) {
  simdev::XmlError error;
  IXMLDOMNode* root = simdev::ParseXmlText(g_layoutText, &error);
  if (!root) {
    state.SkipWithError(("the layout does not parse: " + error.ToString()).c_str());
    return;
  }
  PluginState s;
  for (auto _ : state) {
    InitializeFromLayout(s, 1, root);
    benchmark::DoNotOptimize(s.m_backgroundPath);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  root->Release();
}
BENCHMARK(BM_InitializeLayout);

// One event in the named function; the warm-up events before it go around that function, so
// that callgrind counts the one event only.
int RunOneEvent(const std::string& function) {
  EventFixture f;
  RefreshStatus(f.s);
  BuildStatusTexts(f.s);
  HandleEvent(f.s, &f.environment, f.background, &f.timer);
  HandleEvent(f.s, &f.environment, f.background, &f.information);
  EventFixture banded;
  banded.SwitchToBanded();
  HandleEvent(banded.s, &banded.environment, banded.background, &banded.timer);
  if (function == "ZenBandedTimerEvent") {
    ZenBandedTimerEvent(&banded);
  } else if (function == "ZenBareRefresh") {
    ZenBareRefresh(&f.s);
  } else if (function == "ZenTimerEvent") {
    ZenTimerEvent(&f);
  } else if (function == "ZenInformationEvent") {
    ZenInformationEvent(&f);
  } else if (function == "ZenLearningTimerEvent") {
    Learning learning(true);
    learning.Step(true);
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
  std::printf("layout for Initialize: %s\n", g_layoutSource.c_str());
  bench::FigureReporter reporter;
  if (!bench::RunBenchmarks(&argc, argv, &reporter)) return 1;

  const double bare = reporter.Of("BM_BareRefreshAndTexts").cpuTime;
  const double timer = reporter.Of("BM_TimerEvent").cpuTime;
  const double information = reporter.Of("BM_InformationEvent").cpuTime;
  const double bandedTimer = reporter.Of("BM_TimerEventBanded").cpuTime;
  const double initialize = reporter.Of("BM_InitializeLayout").cpuTime;
  std::printf("per event: bare refresh and texts %.1f ns, timer event %.1f ns, information event %.1f ns\n", bare,
              timer, information);
  std::printf("Initialize on the layout: %.2f us\n", initialize / 1000.0);
  if (bare > 0) {
    const double ratio = timer / bare;
    std::printf("timer event / bare refresh and texts: %.2f (target at most 1.50): %s\n", ratio,
                ratio <= 1.5 ? "met" : "NOT met");
    std::printf("information event / bare refresh and texts: %.2f\n", information / bare);
  }
  const double learning = reporter.Of("BM_TimerEventLearning/changes:1").cpuTime;
  const double confirming = reporter.Of("BM_TimerEventLearning/changes:0").cpuTime;
  std::printf("timer event that learns: %.0f ns when the rate changes (the file rewritten), %.0f ns when it is "
              "confirmed (the file read)\n",
              learning, confirming);
  target_line::AtMost("a timer event that learns a new rate against one that does not learn", learning, timer, "ns",
                      3.0);
  if (timer > 0) {
    const double ratio = bandedTimer / timer;
    std::printf("timer event, banded estimator %.1f ns / learned rates %.1f ns: %.2f (target at most 1.50): %s\n",
                bandedTimer, timer, ratio, ratio <= 1.5 ? "met" : "NOT met");
  }
  callgrind_count::Print("bare refresh and texts", "ZenBareRefresh");
  callgrind_count::Print("timer event", "ZenTimerEvent");
  callgrind_count::Print("timer event, banded estimator", "ZenBandedTimerEvent");
  callgrind_count::Print("information event", "ZenInformationEvent");
  callgrind_count::Print("timer event that learns a new rate", "ZenLearningTimerEvent");
  return 0;
}
