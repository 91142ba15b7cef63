// Cost of what a home screen does to start the plug-in: a class object, a new object, its site
// and Initialize on the example layout; and of a Save/Load pair through a memory stream. The
// baseline, measured in the same run, creates and releases a bare object.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "bench_support.h"
#include "device_control.h"
#include "module/module_entry.h"
#include "plugin/PluginZen.h"
#include "formats/plugin_class.h"
#include "support/plugin_node.h"
#include "support/quiet_site.h"

namespace {


testkit::QuietSite g_site;
// Set by SetUpDevice before any benchmark runs and shared by the benchmarks that call Initialize;
// main holds its one reference and releases it after the last run.
IXMLDOMNode* g_layout = nullptr;

// Prepares the simulated device and leaves the example's plug-in node in g_layout. It returns
// false, with a message printed, when the layout cannot be parsed or has no plug-in element, and
// main then stops before a benchmark can use a null node.
bool SetUpDevice() {
  bench::UseFreshDeviceRoot("module");
  simdev::SetPower(AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 64);
  const std::string path = std::string(ZEN_SOURCE_DIR) + "/examples/layout.xml";
  simdev::XmlError error;
  IXMLDOMNode* home = simdev::ParseXmlFile(path, &error);
  if (!home) {
    std::printf("cannot read the example layout: %s\n", error.ToString().c_str());
    return false;
  }
  g_layout = testkit::FindPluginNode(home);
  home->Release();
  if (!g_layout) std::printf("%s has no plugin element\n", path.c_str());
  return g_layout != nullptr;
}

void BM_BareObject(benchmark::State& state) {
  for (auto _ : state) {
    PluginZen* object = new PluginZen();
    benchmark::DoNotOptimize(object);
    object->Release();
  }
  // One item per iteration, so that main can turn the items-per-second figure into microseconds
  // per object.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareObject);

// Each iteration takes the whole path from class object to released plug-in, so the factory's own
// creation and release are part of the measured time.
void BM_CreateAndInitialize(benchmark::State& state) {
  for (auto _ : state) {
    IClassFactory* factory = nullptr;
    ModuleGetClassObject(CLSID_PluginZen, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    IHostPlugin* plugin = nullptr;
    factory->CreateInstance(nullptr, IID_IHostPlugin, reinterpret_cast<void**>(&plugin));
    factory->Release();
    plugin->SetSite(&g_site);
    plugin->Initialize(0x1234, g_layout, nullptr);
    benchmark::DoNotOptimize(plugin);
    plugin->Release();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CreateAndInitialize);

void BM_SaveLoad(benchmark::State& state) {
  PluginZen* saved = new PluginZen();
  PluginZen* restored = new PluginZen();
  saved->Initialize(0x1234, g_layout, nullptr);
  IStream* stream = nullptr;
  // TRUE makes the stream own its memory block, which goes with the stream's final Release.
  CreateStreamOnHGlobal(nullptr, TRUE, &stream);
  LARGE_INTEGER start;
  start.QuadPart = 0;
  for (auto _ : state) {
    // Without this rewind each Save would append after the last one and the stream would grow with
    // the iteration count.
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    static_cast<IPersistStream*>(saved)->Save(stream, TRUE);
    // Save leaves the position at the end of what it wrote; Load has to start where Save did.
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    static_cast<IPersistStream*>(restored)->Load(stream);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  // The restored object never saw the layout, so a matching height must have come through Load. A
  // height of 40 fails even when both objects agree.
  if (restored->State().m_height != saved->State().m_height || restored->State().m_height == 40) {
    state.SkipWithError("the layout's settings did not travel through the stream");
  }
  stream->Release();
  restored->Release();
  saved->Release();
}
BENCHMARK(BM_SaveLoad);

// Keeps each run's time per item for the summary.
}  // namespace

int main(int argc, char** argv) {
  if (!SetUpDevice()) return 1;
  bench::FigureReporter reporter;
  const bool ran = bench::RunBenchmarks(&argc, argv, &reporter);
  // Released ahead of the check on ran, so both ways out give the node back.
  g_layout->Release();
  if (!ran) return 1;

  auto microseconds = [&](const char* name) {
    // For example, 200000 items per second gives 1e6 / 200000 = 5 microseconds; a rate that is not
    // positive gives 0, which the code below treats as no figure.
    const double perSecond = reporter.Of(name).itemsPerSecond;
    return perSecond > 0 ? 1e6 / perSecond : 0;
  };
  const double bare = microseconds("BM_BareObject");
  const double created = microseconds("BM_CreateAndInitialize");
  const double saveLoad = microseconds("BM_SaveLoad");
  std::printf("microseconds each: bare object %.3f, created and initialised %.3f, Save/Load pair %.3f\n", bare,
              created, saveLoad);
  if (bare > 0) {
    std::printf("ratio to the bare object: created and initialised %.1f, Save/Load pair %.1f\n", created / bare,
                saveLoad / bare);
  }
  // A missing figure (0) prints as NOT met; the verdict does not change the exit code.
  std::printf("target: below 1000 microseconds per created and initialised object: %s\n",
              created > 0 && created < 1000 ? "met" : "NOT met");
  return 0;
}
