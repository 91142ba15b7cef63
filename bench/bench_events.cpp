// Cost of one host event through OnEvent, beside the bare status refresh and texts measured in
// the same run: a timer event (no learning) with the learned rates and with the banded estimator,
// a timer event that learns (a new rate, the same one, and the mix of the two that a whole
// discharge makes: each writes the rate file), beside the rate file's own calls made directly and
// the same file work done with plain system calls, an information event (the box recorded by the
// device, not shown), and Initialize on a layout.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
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
#include "battery/document_file.h"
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
    s.m_useBanded = 1;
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

// Sets the elapsed time before each learning event: alternating, the rate changes every time;
// fixed, it settles. Either way the step reads the rate file and replaces it.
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
  WriteRates(1100, 700);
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

// A learning timer event; range(0) 1: the rate changes every event, 0: it stays.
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
  ReadRates(charge, discharge);
  if (discharge != learning.f.s.m_dischargeRate) state.SkipWithError("the rate file does not hold the learned rate");
}
BENCHMARK(BM_TimerEventLearning)->ArgName("changes")->Arg(1)->Arg(0);

// A whole discharge as the host drives it: on battery from 100 to 1 percent, one percent every
// kMinutesPerPercent minutes (a day from full to empty), a timer event every minute, each followed
// by the event that repaints (whose refresh learns again with the same elapsed time; it is
// measured apart, as an event of another kind without the drawing). Every learning timer event is
// timed; the time reported is per learning timer event.
const int kMinutesPerPercent = 15;
void BM_DischargeLearningTimerEvents(benchmark::State& state) {
  uint64_t learningEvents = 0, writes = 0;
  for (auto _ : state) {
    simdev::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 100);
    EventFixture f;
    f.s.m_elapsedSeconds = 0;
    HostEvent repaint = {};
    repaint.kind = 3;
    std::chrono::duration<double> spent(0);
    uint64_t learned = 0;
    for (int percent = 100; percent >= 1; --percent) {
      simdev::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, (BYTE)percent);
      for (int minute = 0; minute < kMinutesPerPercent; ++minute) {
        const bool learns = (DWORD)percent < f.s.m_referencePercent && f.s.m_elapsedSeconds != 0;
        const uint64_t writesBefore = simdev::FilesOpenedForWriting();
        const auto start = std::chrono::steady_clock::now();
        ZenLearningTimerEvent(&f);
        if (learns) {
          spent += std::chrono::steady_clock::now() - start;
          ++learned;
          writes += simdev::FilesOpenedForWriting() - writesBefore;
        }
        HandleEvent(f.s, &f.environment, f.background, &repaint);
      }
    }
    learningEvents += learned;
    state.SetIterationTime(spent.count() / (double)(learned ? learned : 1));
  }
  simdev::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, kPercent);
  state.counters["learning"] = benchmark::Counter((double)learningEvents, benchmark::Counter::kAvgIterations);
  state.counters["writing"] = benchmark::Counter((double)writes, benchmark::Counter::kAvgIterations);
  WriteRates(1100, 700);
}
BENCHMARK(BM_DischargeLearningTimerEvents)->UseManualTime()->Iterations(3);

// The floor of a rate-file write: the file work the write must do (its successor created and
// written, the old file removed, the successor moved in) with plain system calls, on the same
// host folder as the device's documents folder.
void BM_RateFileWriteFloor(benchmark::State& state) {
  const std::string folder = simdev::HostPath(simdev::DocumentsFolder());
  const std::string path = folder + "/floor-" + simdev::ToUtf8(kRateFileName);
  const std::string pending = folder + "/floor-" + simdev::ToUtf8(kRatePendingFileName);
  BYTE bytes[kRateFileSize] = {};
  unsigned n = 0;
  for (auto _ : state) {
    bytes[0] = (BYTE)n++;
    int fd = open(pending.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, bytes, sizeof bytes) != (ssize_t)sizeof bytes || close(fd) != 0) {
      state.SkipWithError("cannot write beside the rate file");
      break;
    }
    unlink(path.c_str());
    rename(pending.c_str(), path.c_str());
  }
  unlink(path.c_str());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RateFileWriteFloor);

// The floor of a learning step's file work as the plug-in itself does it: the rate file's own
// calls made directly, with the paths built once: the 8 bytes read before the write, the new
// bytes written beside the file, and the move into place.
void BM_RateFileCallsFloor(benchmark::State& state) {
  WCHAR path[kDocumentPathCapacity], pending[kDocumentPathCapacity];
  if (!DocumentsFilePath(kRateFileName, path) || !DocumentsFilePath(kRatePendingFileName, pending)) {
    state.SkipWithError("no documents folder");
    return;
  }
  BYTE stored[kRateFileSize], bytes[kRateFileSize] = {};
  unsigned n = 0;
  for (auto _ : state) {
    DWORD length = 0;
    const DocumentRead found = ReadDocument(path, pending, stored, kRateFileSize, &length, false);
    bytes[kRateFileDischargeRate] = (BYTE)n++;
    if (found == kDocumentUnreadable || !ReplaceDocument(path, pending, bytes, kRateFileSize, false)) {
      state.SkipWithError("the rate file's calls failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  WriteRates(1100, 700);
}
BENCHMARK(BM_RateFileCallsFloor);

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
  const double writing = reporter.Of("BM_TimerEventLearning/changes:1").cpuTime;
  const double confirming = reporter.Of("BM_TimerEventLearning/changes:0").cpuTime;
  const double floor = reporter.Of("BM_RateFileWriteFloor").cpuTime;
  const bench::FigureReporter::Figures discharge = reporter.Of("BM_DischargeLearningTimerEvents/iterations:3/manual_time");
  std::printf("timer event that learns: %.0f ns when the rate stays, %.0f ns when it changes (both write the "
              "rate file)\n",
              confirming, writing);
  std::printf("in a discharge (100 to 1 percent, %d minutes a percent, a timer event a minute): %.0f learning timer "
              "events, %.0f of them writing the rate file (%.0f %%)\n",
              kMinutesPerPercent, discharge.counters.count("learning") ? discharge.counters.at("learning") : 0.0,
              discharge.counters.count("writing") ? discharge.counters.at("writing") : 0.0,
              discharge.counters.count("learning") && discharge.counters.at("learning") > 0
                  ? 100.0 * discharge.counters.at("writing") / discharge.counters.at("learning")
                  : 0.0);
  const double calls = reporter.Of("BM_RateFileCallsFloor").cpuTime;
  std::printf("a timer event that learns, as a discharge makes them: %.0f ns of wall-clock time (%.0f times one that "
              "does not learn)\n",
              discharge.realTime, timer > 0 ? discharge.realTime / timer : 0.0);
  target_line::AtMost("a learning timer event against the rate file's own calls made directly (the read before, "
                      "the write beside, the move; processor time)",
                      writing, calls, "ns", 1.2);
  std::printf("timer event that learns a new rate %.0f ns against the floor of its file work with plain system calls "
              "(create and write the successor, remove, move) %.0f ns: %.2f\n",
              writing, floor, floor > 0 ? writing / floor : 0.0);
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
